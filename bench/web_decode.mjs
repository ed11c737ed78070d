// Decoding in the page beside `sfxtool test` on the same archive: each round
// runs the native test once and opens the archive in the page once (in
// headless Chromium), taking turns. The page's figure is the time its calls
// into the module spent decoding and checking every member; the native one
// is the whole `sfxtool test -q` process, by wall clock.
//
//   node web_decode.mjs --tool SFXTOOL --page BUILD/web --archive FILE [--runs N]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { launchChromium, optionsOf } from '../web/browser.mjs';

const args = optionsOf(process.argv.slice(2));
const runs = +(args.runs || 5);
const archive = path.resolve(args.archive);
const size = fs.statSync(archive).size;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const browser = await launchChromium();
const page = await browser.newPage();
const native = [], inPage = [];
let unpacked = 0;
for (let round = 0; round < runs; round++) {
  const started = process.hrtime.bigint();
  const r = spawnSync(args.tool, ['test', '-q', archive]);
  native.push(Number(process.hrtime.bigint() - started) / 1e6);
  if (r.status !== 0) throw new Error('sfxtool test failed: ' + r.stderr);

  await page.goto(pathToFileURL(path.join(path.resolve(args.page), 'index.html')).href);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  await page.setInputFiles('#pick', archive);
  await page.waitForFunction(() => document.body.dataset.state === 'checked', null, { timeout: 300000 });
  if ((await page.textContent('#status')).indexOf('No errors') !== 0) throw new Error('the page found errors');
  inPage.push(+(await page.evaluate(() => document.body.dataset.decodeMs)));
  unpacked = +(await page.evaluate(() => document.querySelector('#members tfoot td').textContent));
}
await browser.close();

const mbps = (ms) => (unpacked / 1e6 / (ms / 1000)).toFixed(1);
console.log(`archive: ${path.basename(archive)}, ${size} bytes, ${unpacked} bytes unpacked; ${runs} rounds, medians`);
console.log(`sfxtool test (native)    ${median(native).toFixed(0).padStart(6)} ms  ${mbps(median(native)).padStart(6)} MB/s`);
console.log(`the page (WebAssembly)   ${median(inPage).toFixed(0).padStart(6)} ms  ${mbps(median(inPage)).padStart(6)} MB/s`);
console.log(`page speed / native speed: ${(median(native) / median(inPage)).toFixed(2)}`);
