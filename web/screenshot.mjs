// A picture of the page with an archive open, for the README.
//
//   node web/screenshot.mjs BUILD/web ARCHIVE OUT.png
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');
const [pageDir, archive, out] = process.argv.slice(2);
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'],
});
const page = await browser.newPage({ viewport: { width: 1100, height: 760 } });
await page.goto(pathToFileURL(path.resolve(pageDir, 'index.html')).href);
await page.waitForFunction(() => document.body.dataset.state === 'ready');
await page.setInputFiles('#pick', archive);
await page.waitForFunction(() => document.body.dataset.state === 'checked');
await page.screenshot({ path: out, fullPage: true });
await browser.close();
