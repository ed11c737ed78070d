// A picture of the page with an archive open, for the README.
//
//   node web/screenshot.mjs BUILD/web ARCHIVE OUT.png
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { launchChromium } from './browser.mjs';

const [pageDir, archive, out] = process.argv.slice(2);
const browser = await launchChromium();
const page = await browser.newPage({ viewport: { width: 1100, height: 760 } });
await page.goto(pathToFileURL(path.resolve(pageDir, 'index.html')).href);
await page.waitForFunction(() => document.body.dataset.state === 'ready');
await page.setInputFiles('#pick', archive);
await page.waitForFunction(() => document.body.dataset.state === 'checked');
await page.screenshot({ path: out, fullPage: true });
await browser.close();
