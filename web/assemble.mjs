// Puts the page together: index.html as it is, one script (the ZIP writer
// from npm, the module in base64 for a page opened from a local folder,
// where it cannot fetch files beside it, then the page's reader and its own
// script), the script of the workers that check members (the reader and
// theirs: a served page starts them, and hands them the module it compiled)
// and the module itself, which a served page fetches.
//
//   node assemble.mjs MODULE.wasm OUTPUT_DIR
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const [wasmPath, out] = process.argv.slice(2);
const page = path.join(here, 'page');
const fflate = path.join(here, 'node_modules', 'fflate');

fs.mkdirSync(out, { recursive: true });
const wasm = fs.readFileSync(wasmPath);
fs.writeFileSync(path.join(out, 'sfx.wasm'), wasm);
fs.copyFileSync(path.join(page, 'index.html'), path.join(out, 'index.html'));
const license = fs.readFileSync(path.join(fflate, 'LICENSE'), 'utf8');
const script = [
  '/* fflate ' + JSON.parse(fs.readFileSync(path.join(fflate, 'package.json'))).version +
    ', MIT License:\n' + license.replace(/\*\//g, '* /') + '*/',
  fs.readFileSync(path.join(fflate, 'umd', 'index.js'), 'utf8'),
  'const SFX_WASM_BASE64 = "' + wasm.toString('base64') + '";',
  fs.readFileSync(path.join(page, 'reader.js'), 'utf8'),
  fs.readFileSync(path.join(page, 'app.js'), 'utf8'),
].join('\n');
fs.writeFileSync(path.join(out, 'app.js'), script);
const worker = ['reader.js', 'worker.js'].map((name) => fs.readFileSync(path.join(page, name), 'utf8')).join('\n');
fs.writeFileSync(path.join(out, 'worker.js'), worker);
