// Decoding in the page beside `sfxtool test` on the same archive: each round
// runs the native test once and opens the archive in the page once (in
// headless Chromium), taking turns. The page's figure is the time its calls
// into the module spent decoding and checking every member, on the main
// thread of a page opened from its folder; the native one is the whole
// `sfxtool test -q` process, by wall clock. Each round also serves the page
// and picks the archive there, where the page checks in its workers (one a
// core, at most 8): that figure is the check's own time from its start to
// its end, workers started and files copied into them included, beside the
// same of the page alone.
//
//   node web_decode.mjs --tool SFXTOOL --page BUILD/web --archive FILE [--runs N]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { launchChromium, optionsOf } from '../web/browser.mjs';

const args = optionsOf(process.argv.slice(2));
const runs = +(args.runs || 5);
const archive = path.resolve(args.archive);
const size = fs.statSync(archive).size;

// The page's folder, served.
const pageDir = path.resolve(args.page);
const server = http.createServer((req, res) => {
  const file = path.join(pageDir, path.basename(decodeURIComponent(new URL(req.url, 'http://x').pathname)));
  if (!fs.existsSync(file)) return res.writeHead(404).end();
  const type = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' }[path.extname(file)];
  res.writeHead(200, { 'Content-Type': type || 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const served = 'http://127.0.0.1:' + server.address().port + '/index.html';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const browser = await launchChromium();
const page = await browser.newPage();
const native = [], inPage = [], alone = [], inWorkers = [];
let workers = 0;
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
  alone.push(+(await page.evaluate(() => document.body.dataset.checkMs)));
  unpacked = +(await page.evaluate(() => document.querySelector('#members tfoot td').textContent));

  await page.goto(served);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  await page.setInputFiles('#pick', archive);
  await page.waitForFunction(() => document.body.dataset.state === 'checked', null, { timeout: 300000 });
  if ((await page.textContent('#status')).indexOf('No errors') !== 0) throw new Error('the page found errors');
  inWorkers.push(+(await page.evaluate(() => document.body.dataset.checkMs)));
  workers = +(await page.evaluate(() => document.body.dataset.checkWorkers));
}
await browser.close();
server.close();

const mbps = (ms) => (unpacked / 1e6 / (ms / 1000)).toFixed(1);
console.log(`archive: ${path.basename(archive)}, ${size} bytes, ${unpacked} bytes unpacked; ${runs} rounds, medians`);
console.log(`sfxtool test (native)    ${median(native).toFixed(0).padStart(6)} ms  ${mbps(median(native)).padStart(6)} MB/s`);
console.log(`the page (WebAssembly)   ${median(inPage).toFixed(0).padStart(6)} ms  ${mbps(median(inPage)).padStart(6)} MB/s`);
console.log(`the page alone, its check ${median(alone).toFixed(0).padStart(6)} ms  ${mbps(median(alone)).padStart(6)} MB/s`);
console.log(`${('the page, ' + workers + ' workers').padEnd(25)}${median(inWorkers).toFixed(0).padStart(6)} ms  ${mbps(median(inWorkers)).padStart(6)} MB/s`);
console.log(`page speed / native speed: ${(median(native) / median(inPage)).toFixed(2)}`);
