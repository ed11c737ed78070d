// Debian's Chromium, headless, driven by playwright-core from web/node_modules
// (which downloads no browser), for the page's test, its benchmark and its
// screenshot; and the --name value options those scripts take.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
export const chromiumPath = '/usr/bin/chromium';

// Without the background services, Chromium makes no connections of its own:
// this machine's network is closed to them.
export function launchChromium() {
  const { chromium } = require('playwright-core');
  return chromium.launch({
    executablePath: chromiumPath,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

// { name: value } of "--name value" pairs.
export function optionsOf(argv) {
  const options = {};
  for (let i = 0; i + 1 < argv.length; i++) if (argv[i].startsWith('--')) options[argv[i].slice(2)] = argv[++i];
  return options;
}
