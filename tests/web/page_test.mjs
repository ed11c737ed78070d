// The page in headless Chromium, against sfxtool on the same archives: what
// it lists, the check of every member, the bytes it saves one by one and in
// its ZIP, names holding markup, damaged archives and files that are none.
//
//   node page_test.mjs --tool SFXTOOL --page BUILD/web --work DIR [--only PATTERN]
//
// Exit status: 0 every scenario passed, 1 one failed, 77 no Chromium here.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { chromiumPath, launchChromium, optionsOf } from '../../web/browser.mjs';

const require = createRequire(new URL('../../web/package.json', import.meta.url));
const fflate = require('fflate');

const args = optionsOf(process.argv.slice(2));
const tool = path.resolve(args.tool);
const pageDir = path.resolve(args.page);
const work = path.resolve(args.work);
if (!fs.existsSync(chromiumPath)) {
  console.log('no Chromium at ' + chromiumPath);
  process.exit(77);
}
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });

// ---------------------------------------------------------------------------
// Archives, made by sfxtool from files written here.

// Runs sfxtool in work; its questions are answered "Y", from a file, so
// that a run that asks nothing leaves no pipe unread.
function sfxtool(...argv) {
  const answers = path.join(work, 'answers.txt');
  fs.writeFileSync(answers, 'y\n');
  const input = fs.openSync(answers, 'r');
  try {
    return execFileSync(tool, argv, { cwd: work, stdio: [input, 'pipe', 'pipe'], env: { ...process.env, TZ: 'UTC' } });
  } finally {
    fs.closeSync(input);
  }
}

function listing(archive, ...options) {
  const r = spawnSync(tool, ['list', '--json', '--show-keyword', ...options, archive], {
    cwd: work,
    maxBuffer: 1 << 30,
  });
  return JSON.parse(r.stdout.toString()).archives[0];
}

// Bytes that compress, but not to nothing: words drawn by a fixed sequence.
function textBytes(size, seed) {
  const words = ['archive', 'member', 'window', 'match', 'literal', 'DOS', 'the', 'of', '\r\n', 'stream'];
  let s = seed, out = '';
  while (out.length < size) {
    s = (s * 1103515245 + 12345) % 2147483648;
    out += words[s % words.length] + ' ';
  }
  return Buffer.from(out.slice(0, size));
}

// name: a path, or a Buffer of a name's bytes in some code page (a file
// straight in dir).
function writeTree(dir, files) {
  for (const [name, bytes] of files) {
    fs.mkdirSync(Buffer.isBuffer(name) ? dir : path.dirname(path.join(dir, name)), { recursive: true });
    fs.writeFileSync(Buffer.concat([Buffer.from(dir + '/'), Buffer.isBuffer(name) ? name : Buffer.from(name)]), bytes);
  }
}

// A bare payload of stored members with a CRC each, names given as they are
// stored (a string of byte values, or a Buffer of the bytes): no keyword, the
// members, the end byte.
function payloadOf(members) {
  const crc16 = (bytes) => {
    let crc = 0;
    for (const b of bytes) {
      crc ^= b;
      for (let k = 0; k < 8; k++) crc = crc & 1 ? (crc >>> 1) ^ 0xa001 : crc >>> 1;
    }
    return crc;
  };
  const parts = [Buffer.from([0])];
  for (const [name, data] of members) {
    const stored = Buffer.isBuffer(name) ? name : Buffer.from(name, 'latin1');
    const body = Buffer.alloc(20 + stored.length + 2); // from the method on
    body.write('-zq0-', 0, 'latin1');
    body.writeUInt32LE(data.length, 5);
    body.writeUInt32LE(data.length, 9);
    body.writeUInt16LE(0x6000, 13); // 12:00:00
    body.writeUInt16LE((45 << 9) | (1 << 5) | 1, 15); // 2025-01-01
    body[17] = 0x20;
    body[19] = stored.length;
    stored.copy(body, 20);
    body.writeUInt16LE(crc16(data), 20 + stored.length);
    const sum = body.reduce((a, b) => (a + b) & 0xff, 0);
    parts.push(Buffer.from([body.length, sum]), body, data);
  }
  parts.push(Buffer.from([0]));
  return Buffer.concat(parts);
}

// Every file under dir, by its path relative to dir with "/" between.
function treeOf(dir, prefix = '') {
  const files = new Map();
  for (const entry of fs.readdirSync(path.join(dir, prefix), { withFileTypes: true })) {
    const rel = prefix ? prefix + '/' + entry.name : entry.name;
    if (entry.isDirectory()) for (const [k, v] of treeOf(dir, rel)) files.set(k, v);
    else files.set(rel, fs.readFileSync(path.join(dir, rel)));
  }
  return files;
}

// ---------------------------------------------------------------------------
// The page, served with the archives beside it.

function serve() {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    const name = decodeURIComponent(url.pathname.slice(1)) || 'index.html';
    const file = name.startsWith('archives/') ? path.join(work, name.slice(9)) : path.join(pageDir, name);
    if (!fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    const type = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' }[path.extname(file)];
    res.writeHead(200, { 'Content-Type': type || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function settled(page) {
  await page.waitForFunction(() => ['checked', 'refused'].includes(document.body.dataset.state), null, { timeout: 60000 });
}

// The table as the page shows it: one object a row.
function rowsOf(page) {
  return page.$$eval('#members tbody tr', (rows) =>
    rows.map((r) => {
      const c = [...r.cells].map((td) => td.textContent);
      return { size: +c[0], packed: +c[1], crc: c[6], attr: c[7], name: c[8], result: c[9], action: c[10] };
    }),
  );
}

async function download(page, click) {
  const [d] = await Promise.all([page.waitForEvent('download'), click()]);
  return { name: d.suggestedFilename(), bytes: fs.readFileSync(await d.path()) };
}

function expectListedAsTool(rows, listed) {
  assert.equal(rows.length, listed.members.length);
  listed.members.forEach((m, i) => {
    const suffix = m.message ? ' (message)' : m.autoRun ? ' (auto-run)' : '';
    assert.equal(rows[i].name, m.name + suffix);
    assert.equal(rows[i].size, m.unpackedSize);
    assert.equal(rows[i].packed, m.packedSize);
    assert.equal(rows[i].crc, m.crc === null ? '----' : m.crc);
  });
}

// ---------------------------------------------------------------------------
// The scenarios.

const scenarios = [];
const scenario = (name, fn) => scenarios.push({ name, fn });

scenario('a host archive with every kind of member, opened from its address', async ({ page, base }) => {
  const htmlName = '<img src=x onerror="document.title=1">&amp;.TXT';
  writeTree(work + '/one', [
    ['README.TXT', textBytes(3000, 1)],
    ['DOCS/GUIDE.TXT', textBytes(70000, 2)],
    ['DATA/BIG.BIN', Buffer.concat([textBytes(200000, 3), Buffer.alloc(5000, 7)])],
    ['EMPTY.DAT', Buffer.alloc(0)],
    [htmlName, Buffer.from('markup')],
  ]);
  fs.writeFileSync(work + '/message.txt', 'Read me first.\r\nThen say yes.\r\n');
  fs.writeFileSync(work + '/go.bat', '@echo off\r\necho done\r\n');
  sfxtool('make', '-o', 'ONE.EXE', '--message', 'message.txt', '--autorun', 'go.bat', '--keyword', 'GO', 'one');
  const listed = listing('ONE.EXE');

  await page.goto(base + '/index.html?open=archives/ONE.EXE');
  await settled(page);
  const rows = await rowsOf(page);
  expectListedAsTool(rows, listed);
  assert.ok(rows.every((r) => r.result.startsWith('OK')), JSON.stringify(rows));
  assert.ok(rows.every((r) => r.attr === '---A'), JSON.stringify(rows)); // as make stores them
  const kind = /^Kind: +(.*)$/m.exec(sfxtool('list', 'ONE.EXE').toString())[1];
  assert.equal(await page.textContent('#fact-kind'), kind);
  assert.match(await page.textContent('#fact-keyword'), /^"GO"/);
  assert.match(await page.textContent('#fact-batch'), /^AUTOVOXT\.BAT .*never run here/);
  assert.equal(await page.textContent('#message'), 'Read me first.\r\nThen say yes.\r\n');
  // Markup in a name is text: no element made of it, no script run.
  assert.equal(await page.$$eval('img', (all) => all.length), 0);
  assert.notEqual(await page.title(), '1');
  assert.ok(rows.some((r) => r.name === htmlName));

  const guide = rows.findIndex((r) => r.name === 'DOCS\\GUIDE.TXT' || r.name === 'DOCS/GUIDE.TXT');
  const one = await download(page, () => page.click(`#members tbody tr:nth-child(${guide + 1}) button`));
  assert.equal(one.name, 'GUIDE.TXT');
  assert.ok(one.bytes.equals(fs.readFileSync(work + '/one/DOCS/GUIDE.TXT')));

  // The ZIP holds what extracting with directories writes, byte for byte.
  sfxtool('extract', 'ONE.EXE', '-x', '-d', 'one.out');
  const extracted = treeOf(work + '/one.out');
  const zip = await download(page, () => page.click('#save-all'));
  assert.equal(zip.name, 'ONE.zip');
  const entries = fflate.unzipSync(new Uint8Array(zip.bytes));
  const files = Object.keys(entries).filter((k) => !k.endsWith('/'));
  assert.deepEqual(files.sort(), [...extracted.keys()].sort());
  for (const [name, bytes] of extracted) assert.ok(Buffer.from(entries[name]).equals(bytes), name);
  assert.ok('DOCS/' in entries && 'DATA/' in entries);
});

scenario('Shift-JIS and CP437 names, DOS stub, every level, picked from the disk', async ({ page, base }) => {
  const sjis = (...bytes) => Buffer.from(bytes);
  writeTree(work + '/jp', [
    [Buffer.concat([sjis(0x93, 0xfa, 0x96, 0x7b), Buffer.from('.TXT')]), textBytes(5000, 4)], // 日本
    [Buffer.concat([sjis(0xc3, 0xbd, 0xc4), Buffer.from('.DOC')]), textBytes(9000, 5)], // ﾃｽﾄ
  ]);
  // make converts the host's UTF-8 names into the DOS code page asked for.
  writeTree(work + '/jp8', [
    ['日本.TXT', textBytes(5000, 4)],
    ['ﾃｽﾄ.DOC', textBytes(9000, 5)],
  ]);
  writeTree(work + '/dos', [['CAFÉ.TXT', textBytes(4000, 6)]]);
  const made = [
    ['JP.EXE', ['--stub', 'dos', '--codepage', 'CP932', '--level', 'best', 'jp8'], 'CP932'],
    ['DOS.EXE', ['--stub', 'dos', '--level', 'fast', 'dos'], 'CP437'],
    ['STORED.EXE', ['--store', 'jp'], 'CP932'],
  ];
  await page.goto(base + '/index.html');
  for (const [archive, options, codePage] of made) {
    sfxtool('make', '-o', archive, ...options);
    const listed = listing(archive);
    assert.equal(listed.codePage, codePage);
    await page.setInputFiles('#pick', work + '/' + archive);
    await settled(page);
    const rows = await rowsOf(page);
    expectListedAsTool(rows, listed);
    assert.ok(rows.every((r) => r.result === 'OK'), archive + ' ' + JSON.stringify(rows));
    assert.equal(await page.textContent('#fact-codepage'), 'read as ' + codePage);
  }
  // Another code page reads the same names as the tool reads them.
  await page.setInputFiles('#pick', work + '/JP.EXE');
  await settled(page);
  await page.selectOption('#codepage', 'CP437');
  await settled(page);
  expectListedAsTool(await rowsOf(page), listing('JP.EXE', '--codepage', 'CP437'));
});

scenario('UTF-8 names from the host: read as UTF-8, every backslash a separator', async ({ page, base }) => {
  // Directories whose names end in bytes a DOS code page takes for lead
  // bytes: 0x8B of "ы", 0x88 of "ト".
  const files = [
    ['café.txt', textBytes(1000, 30)],
    ['Документы/отчёт.txt', textBytes(2000, 31)],
    ['ドキュメント/説明.txt', textBytes(3000, 32)],
    ['テスト/b.txt', Buffer.from('b\r\n')],
  ];
  const names = files.map(([name]) => name);
  writeTree(work + '/utf8', files);
  // The names as make stores them for the host stub: the host's bytes, a
  // backslash between directories.
  const stored = files.map(([name, bytes]) => [Buffer.from(name.replaceAll('/', '\\')), bytes]);
  fs.writeFileSync(work + '/UTF8.PAY', payloadOf(stored));
  sfxtool('wrap', 'UTF8.PAY', '--stub', 'host', '-o', 'UTF8.EXE');
  const listed = listing('UTF8.EXE');
  assert.equal(listed.codePage, 'UTF-8');
  assert.deepEqual(listed.members.map((m) => m.name), names);

  await page.goto(base + '/index.html?open=archives/UTF8.EXE');
  await settled(page);
  const rows = await rowsOf(page);
  expectListedAsTool(rows, listed);
  assert.deepEqual(rows.map((r) => r.name), names);
  assert.ok(rows.every((r) => r.result === 'OK'), JSON.stringify(rows));
  assert.equal(await page.textContent('#fact-codepage'), 'read as UTF-8');
  // Where each is saved: the tree as it was made.
  const titles = await page.$$eval('#members tbody tr button', (all) => all.map((b) => b.title));
  assert.deepEqual(titles, names.map((n) => 'Save ' + n));
  const one = await download(page, () => page.click('#members tbody tr:nth-child(3) button'));
  assert.equal(one.name, '説明.txt');
  assert.ok(one.bytes.equals(files[2][1]));

  // sfxtool extract -x writes the tree as it was made, and the ZIP holds it.
  sfxtool('extract', 'UTF8.EXE', '-x', '-d', 'utf8.out');
  const extracted = treeOf(work + '/utf8.out');
  assert.deepEqual([...extracted.keys()].sort(), [...names].sort());
  for (const [name, bytes] of files) assert.ok(extracted.get(name).equals(bytes), name);
  const zip = await download(page, () => page.click('#save-all'));
  const entries = fflate.unzipSync(new Uint8Array(zip.bytes));
  assert.deepEqual(Object.keys(entries).filter((k) => !k.endsWith('/')).sort(), [...names].sort());
  for (const [name, bytes] of files) assert.ok(Buffer.from(entries[name]).equals(bytes), name);

  // UTF-8 is among the choices; CP932 keeps 0x88 0x5C together, as the tool
  // does.
  for (const codePage of ['UTF-8', 'CP932']) {
    await page.selectOption('#codepage', codePage);
    await settled(page);
    expectListedAsTool(await rowsOf(page), listing('UTF8.EXE', '--codepage', codePage));
  }
  assert.doesNotMatch((await rowsOf(page))[2].name, /\//);
});

scenario('damaged, cut short and no archive at all', async ({ page, base }) => {
  writeTree(work + '/two', [
    ['A.TXT', textBytes(2000, 7)],
    ['BIG.BIN', textBytes(300000, 8)],
  ]);
  sfxtool('make', '-o', 'TWO.EXE', 'two');
  const good = fs.readFileSync(work + '/TWO.EXE');
  const bad = Buffer.from(good);
  bad[bad.length - 5000] ^= 0x55; // inside BIG.BIN's packed data
  fs.writeFileSync(work + '/BAD.EXE', bad);
  const test = spawnSync(tool, ['test', 'BAD.EXE'], { cwd: work }).stdout.toString();
  const failed = /FAILED  BIG\.BIN: (.*)/.exec(test)[1];

  await page.goto(base + '/index.html?open=archives/BAD.EXE');
  await settled(page);
  const rows = await rowsOf(page);
  assert.equal(rows[0].result, 'OK');
  assert.equal(rows[1].result, 'FAILED: ' + failed);
  assert.equal(rows[1].action, 'not offered');
  const zip = await download(page, () => page.click('#save-all'));
  assert.deepEqual(Object.keys(fflate.unzipSync(new Uint8Array(zip.bytes))), ['A.TXT']);
  assert.match(await page.textContent('#status'), /left out as damaged: BIG\.BIN/);

  // Cut short or damaged: the page says it above the table in the words
  // sfxtool list says it in, of the name it was given, and ends its status
  // as sfxtool test ends its report.
  const second = listing('TWO.EXE').payloadStart + 1 + 2 + good[listing('TWO.EXE').payloadStart + 1] +
    listing('TWO.EXE').members[0].packedSize; // BIG.BIN's header
  const damaged = Buffer.from(good);
  damaged[second + 3] ^= 0x01; // its method, which its checksum no longer fits
  const broken = [
    ['CUT.EXE', good.subarray(0, good.length - 100000), /cut short in the data of BIG\.BIN/],
    ['CUTHEAD.EXE', good.subarray(0, second + 10), /cut short at byte/],
    ['DAMAGED.EXE', damaged, /damaged member header at byte/],
  ];
  for (const [name, bytes, words] of broken) {
    fs.writeFileSync(work + '/' + name, bytes);
    const said = spawnSync(tool, ['list', name], { cwd: work }).stderr.toString().trim();
    assert.match(said, words);
    const tested = spawnSync(tool, ['test', name], { cwd: work }).stdout.toString().trim().split('\n').pop();
    await page.goto(base + '/index.html?open=archives/' + name);
    await settled(page);
    assert.equal(await page.textContent('#problem'), said.replace(/^sfxtool: /, ''));
    assert.ok(await page.isVisible('#problem'));
    assert.equal((await page.textContent('#status')) + '.', tested);
    expectListedAsTool(await rowsOf(page), listing(name));
  }
  // A sound archive has no such line.
  await page.goto(base + '/index.html?open=archives/TWO.EXE');
  await settled(page);
  assert.ok(!(await page.isVisible('#problem')));

  fs.writeFileSync(work + '/NOISE.BIN', textBytes(5000, 9));
  await page.goto(base + '/index.html?open=archives/NOISE.BIN');
  await settled(page);
  assert.equal((await page.textContent('#messages')).trim(), 'NOISE.BIN: not a self-extracting archive or payload');
});

// Gives each file of a tree written by writeTree its own modification time
// ("YYYY-MM-DD HH:MM:SS", read on UTC's clock, as sfxtool runs here).
function dateTree(dir, dates) {
  for (const [name, when] of dates) {
    const moment = new Date(when.replace(' ', 'T') + 'Z');
    fs.utimesSync(path.join(dir, name), moment, moment);
  }
}

// The names in the table, in its order.
async function shownNames(page) {
  return (await rowsOf(page)).map((r) => r.name);
}

scenario('a filter by name and columns that sort, a second click the other way round', async ({ page, base }) => {
  // name, size, modification time: each column orders them differently.
  const files = [
    ['readme.txt', 5000, '2021-03-04 10:00:00'],
    ['DOCS/Guide10.TXT', 300, '2019-01-02 08:30:00'],
    ['DOCS/guide9.txt', 12000, '2024-11-30 23:00:00'],
    ['DATA/TABLE.BIN', 80, '2020-06-15 12:00:00'],
    ['data.cfg', 700, '2018-02-01 09:15:00'],
  ];
  writeTree(work + '/sorted', files.map(([name, size], i) => [name, textBytes(size, 40 + i)]));
  dateTree(work + '/sorted', files.map(([name, , when]) => [name, when]));
  sfxtool('make', '-o', 'SORTED.EXE', 'sorted');
  const listed = listing('SORTED.EXE');
  const byName = (name) => listed.members.find((m) => m.name === name);

  await page.goto(base + '/index.html?open=archives/SORTED.EXE');
  await settled(page);
  const archiveOrder = listed.members.map((m) => m.name);
  assert.deepEqual(await shownNames(page), archiveOrder);

  // The filter holds the rows whose name holds its text, in any case, as it
  // is typed; the rows keep their cells.
  await page.fill('#filter', 'guide');
  assert.deepEqual(await shownNames(page), ['DOCS/Guide10.TXT', 'DOCS/guide9.txt']);
  const guide = (await rowsOf(page))[0];
  assert.equal(guide.size, byName('DOCS/Guide10.TXT').unpackedSize);
  assert.equal(guide.action, 'Save');
  await page.fill('#filter', 'DaTa');
  assert.deepEqual(await shownNames(page), ['DATA/TABLE.BIN', 'data.cfg']);
  await page.fill('#filter', 'nothing like it');
  assert.deepEqual(await shownNames(page), []);
  assert.equal(await pageInfo(page), 'no members whose name holds "nothing like it"');
  // A row saved from a filtered table is its own member.
  await page.fill('#filter', 'TABLE');
  const saved = await download(page, () => page.click('#members tbody tr:nth-child(1) button'));
  assert.equal(saved.name, 'TABLE.BIN');
  assert.ok(saved.bytes.equals(fs.readFileSync(work + '/sorted/DATA/TABLE.BIN')));
  await page.fill('#filter', '');
  assert.deepEqual(await shownNames(page), archiveOrder);

  // column, the names in ascending order.
  const crcValue = (m) => (m.crc === null ? -1 : parseInt(m.crc, 16));
  const sorted = (key) => [...listed.members].sort(key).map((m) => m.name);
  const cases = [
    ['size', sorted((a, b) => a.unpackedSize - b.unpackedSize)],
    ['packed', sorted((a, b) => a.packedSize - b.packedSize)],
    ['ratio', sorted((a, b) => a.packedSize / a.unpackedSize - b.packedSize / b.unpackedSize)],
    // The CRC as its four hex digits; none first.
    ['crc', sorted((a, b) => crcValue(a) - crcValue(b))],
    ['date', sorted((a, b) => (a.dateTime < b.dateTime ? -1 : 1))],
    ['time', sorted((a, b) => (a.dateTime.slice(11) < b.dateTime.slice(11) ? -1 : 1))],
    // Numbers in names by their value, letters in any case alike.
    ['name', ['data.cfg', 'DATA/TABLE.BIN', 'DOCS/guide9.txt', 'DOCS/Guide10.TXT', 'readme.txt']],
  ];
  for (const [key, ascending] of cases) {
    const header = `#members th[data-sort=${key}]`;
    await page.click(header + ' button');
    assert.deepEqual(await shownNames(page), ascending, key);
    assert.equal(await page.getAttribute(header, 'aria-sort'), 'ascending');
    await page.click(header + ' button');
    assert.deepEqual(await shownNames(page), [...ascending].reverse(), key + ' again');
    assert.equal(await page.getAttribute(header, 'aria-sort'), 'descending');
    assert.equal(await page.$$eval('#members th[aria-sort]', (all) => all.length), 1);
  }
  // The filter keeps the order chosen.
  await page.click('#members th[data-sort=name] button');
  await page.fill('#filter', 'guide');
  assert.deepEqual(await shownNames(page), ['DOCS/guide9.txt', 'DOCS/Guide10.TXT']);
});

scenario('360 pixels wide: the names break between their directories, Save in sight', async ({ page, base }) => {
  const deep = 'Documentation/Installation/Windows-and-DOS/Appendix/Troubleshooting-the-setup.txt';
  const files = [[deep, textBytes(900, 50)], ['Short.txt', textBytes(90, 51)], ['Отчёты/Квартал/итоги.txt', textBytes(400, 52)]];
  writeTree(work + '/narrow', files);
  sfxtool('make', '-o', 'NARROW.EXE', 'narrow');
  await page.setViewportSize({ width: 360, height: 740 });
  await page.goto(base + '/index.html?open=archives/NARROW.EXE');
  await settled(page);
  const rows = await rowsOf(page);
  assert.deepEqual(rows.map((r) => r.name).sort(), files.map(([n]) => n).sort());

  // Nothing runs past the screen's edge: no scrolling sideways.
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 360),
    'the page is ' + (await page.evaluate(() => document.documentElement.scrollWidth)) + ' pixels wide');
  const inside = async (selector) => {
    const boxes = await page.$$eval(selector, (all) => all.map((e) => e.getBoundingClientRect().toJSON()));
    assert.ok(boxes.length > 0, selector);
    for (const b of boxes) assert.ok(b.width > 0 && b.left >= 0 && b.right <= 360, selector + ' ' + JSON.stringify(b));
  };
  await inside('#members th.name');
  await inside('#members td.name');
  await inside('#members tbody button');
  await inside('#filter');
  assert.ok(await page.isVisible('#members th[data-sort=name] button'));

  // Lines break behind a separator, or where a name has a blank or a
  // hyphen, never inside a word; the deep path takes several lines, broken
  // behind its separators.
  const breaks = await page.$$eval('#members td.name', (cells) =>
    cells.map((td) => {
      const range = document.createRange();
      const found = [];
      let top = null, before = '';
      for (const node of td.childNodes) {
        if (node.nodeType !== Node.TEXT_NODE) continue;
        for (let i = 0; i < node.length; i++) {
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          const rect = range.getClientRects()[0];
          if (!rect) continue;
          if (top !== null && Math.abs(rect.top - top) > 2) found.push(before + '|' + node.data[i]);
          top = rect.top;
          before = node.data[i];
        }
      }
      return { name: td.textContent, found };
    }),
  );
  for (const { name, found } of breaks) {
    for (const at of found) assert.match(at, /^[\/\\ -]\|/, 'broken inside a word of ' + name + ': ' + at);
  }
  assert.ok(breaks.find((b) => b.name === deep).found.filter((at) => at.startsWith('/')).length >= 2, JSON.stringify(breaks));

  // The columns that gave up their room there are back on a wide screen.
  assert.ok(!(await page.isVisible('#members th[data-sort=crc]')));
  await page.setViewportSize({ width: 1200, height: 740 });
  assert.ok(await page.isVisible('#members th[data-sort=crc]'));
});

// What `unzip -Z -v` (zipinfo) says of each entry of a ZIP, by name: the
// system of origin, the method, the date as "YYYY-MM-DD HH:MM:SS" and the
// Unix mode in octal.
function zipinfoOf(file) {
  const text = execFileSync('unzip', ['-Z', '-v', file], { env: { ...process.env, LC_ALL: 'C.UTF-8' } }).toString();
  const months = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  const entries = {};
  for (const block of text.split(/^Central directory entry #\d+:\n-+\n/m).slice(1)) {
    const field = (label) => new RegExp('^  ' + label + ':? +(.*)$', 'm').exec(block)?.[1];
    const [y, mon, d, time] = field('file last modified on \\(DOS date/time\\)').split(' ');
    const month = String(months.indexOf(mon) + 1).padStart(2, '0');
    // The name stands alone on the first line, or behind a note on the
    // data descriptor of the entry before (16 bytes, which zipinfo counts
    // as extra).
    const name = block.trim().split('\n').filter((l) => l && !/^ *There are an extra/.test(l))[0].trim();
    entries[name] = {
      origin: field('file system or operating system of origin'),
      method: field('compression method'),
      date: `${y}-${month}-${d.padStart(2, '0')} ${time}`,
      mode: /^  Unix file attributes \((\d+) octal\)/m.exec(block)?.[1],
    };
  }
  return entries;
}

// Bytes that do not compress.
function noiseBytes(size, seed) {
  const bytes = Buffer.alloc(size);
  let s = seed;
  for (let i = 0; i < size; i++) {
    s = (Math.imul(s, 1103515245) + 12345) >>> 0;
    bytes[i] = s >>> 24;
  }
  return bytes;
}

const hasTool = (name) => spawnSync('sh', ['-c', 'command -v ' + name]).status === 0;

scenario('the ZIP as unzip, bsdtar and 7z read it: UTF-8 names, made on Unix, dated directories', async ({ page, base }) => {
  // name, bytes, modification time
  const files = [
    ['café.txt', textBytes(3000, 60), '2021-08-09 10:11:12'],
    ['noise.bin', noiseBytes(3000, 61), '2020-01-02 03:04:06'],
    ['DOCS/OLD.TXT', textBytes(2000, 62), '2001-01-01 00:00:00'],
    ['DOCS/new/NEW.TXT', textBytes(2000, 63), '2024-05-06 07:08:10'],
    ['Документы/отчёт.txt', textBytes(4000, 64), '2023-07-04 10:00:00'],
    ['Документы/Архив/старый.txt', textBytes(1500, 65), '2019-02-03 04:05:06'],
  ];
  writeTree(work + '/zipped', files.map(([name, bytes]) => [name, bytes]));
  dateTree(work + '/zipped', files.map(([name, , when]) => [name, when]));
  sfxtool('make', '-o', 'ZIPPED.EXE', 'zipped');
  const listed = listing('ZIPPED.EXE');
  assert.deepEqual(listed.members.map((m) => m.dateTime.replace('T', ' ')).sort(), files.map(([, , w]) => w).sort());

  await page.goto(base + '/index.html?open=archives/ZIPPED.EXE');
  await settled(page);
  const zip = await download(page, () => page.click('#save-all'));
  const zipFile = work + '/zipped.zip';
  fs.writeFileSync(zipFile, zip.bytes);

  // Each directory is dated as its newest member, at any depth below it.
  const directories = {
    'DOCS/': '2024-05-06 07:08:10',
    'DOCS/new/': '2024-05-06 07:08:10',
    'Документы/': '2023-07-04 10:00:00',
    'Документы/Архив/': '2019-02-03 04:05:06',
  };
  const info = zipinfoOf(zipFile);
  assert.deepEqual(Object.keys(info).sort(), [...files.map(([n]) => n), ...Object.keys(directories)].sort());
  for (const [name, , when] of files) {
    assert.equal(info[name].origin, 'Unix', name);
    assert.equal(info[name].mode, '100644', name);
    assert.equal(info[name].date, when, name);
  }
  for (const [name, when] of Object.entries(directories)) {
    assert.equal(info[name].origin, 'Unix', name);
    assert.equal(info[name].mode, '040755', name);
    assert.equal(info[name].date, when, name);
  }
  // Deflated where that makes a member smaller, stored where it would not.
  assert.equal(info['noise.bin'].method, 'none (stored)');
  for (const name of ['café.txt', 'DOCS/OLD.TXT', 'Документы/отчёт.txt']) assert.match(info[name].method, /^deflated/, name);
  // The UTF-8 flag (bit 11) on the names beyond ASCII, in the central
  // directory as in the local headers.
  const flags = {};
  const end = zip.bytes.lastIndexOf(Buffer.from('PK\x05\x06'));
  for (let n = zip.bytes.readUInt16LE(end + 10), p = zip.bytes.readUInt32LE(end + 16); n > 0; n--) {
    const nameLength = zip.bytes.readUInt16LE(p + 28);
    const local = zip.bytes.readUInt32LE(p + 42);
    flags[zip.bytes.toString('utf8', p + 46, p + 46 + nameLength)] =
      [zip.bytes.readUInt16LE(p + 8) & 0x800, zip.bytes.readUInt16LE(local + 6) & 0x800];
    p += 46 + nameLength + zip.bytes.readUInt16LE(p + 30) + zip.bytes.readUInt16LE(p + 32);
  }
  for (const [name, [central, local]] of Object.entries(flags)) {
    const beyondAscii = /[^\x00-\x7f]/.test(name);
    assert.equal(central !== 0, beyondAscii, name);
    assert.equal(local !== 0, beyondAscii, name);
  }

  // bsdtar lists the same names and modes, and takes out the same bytes.
  if (hasTool('bsdtar')) {
    const env = { ...process.env, LC_ALL: 'C.UTF-8' };
    const listedByTar = execFileSync('bsdtar', ['-tvf', zipFile], { env }).toString().trim().split('\n');
    const modes = Object.fromEntries(listedByTar.map((line) => [line.split(/ +/).slice(8).join(' '), line.slice(0, 10)]));
    assert.deepEqual(Object.keys(modes).sort(), Object.keys(info).sort());
    for (const [name, mode] of Object.entries(modes)) assert.equal(mode, name.endsWith('/') ? 'drwxr-xr-x' : '-rw-r--r--', name);
    fs.mkdirSync(work + '/zipped.tar');
    execFileSync('bsdtar', ['-xf', zipFile, '-C', work + '/zipped.tar'], { env });
    for (const [name, bytes] of files) assert.ok(fs.readFileSync(work + '/zipped.tar/' + name).equals(bytes), name);
  } else {
    console.log('        (no bsdtar here)');
  }
  // 7-Zip reads the names as UTF-8 and the entries as made on Unix.
  if (hasTool('7z')) {
    const text = execFileSync('7z', ['l', '-slt', zipFile], { env: { ...process.env, LC_ALL: 'C.UTF-8' } }).toString();
    const entries = text.split('\n\n').filter((b) => /^Path = /m.test(b) && /^Host OS = /m.test(b));
    const field = (block, name) => new RegExp('^' + name + ' = (.*)$', 'm').exec(block)[1];
    assert.deepEqual(entries.map((b) => field(b, 'Path')).sort(), Object.keys(info).map((n) => n.replace(/\/$/, '')).sort());
    for (const b of entries) assert.equal(field(b, 'Host OS'), 'Unix', b);
    assert.equal(field(entries.find((b) => field(b, 'Path') === 'noise.bin'), 'Method'), 'Store');
  } else {
    console.log('        (no 7z here)');
  }
});

scenario("another extractor's layouts", async ({ page, base }) => {
  // Behind a program of 1869 bytes, and where an MZ header says its image
  // ends (3 pages, 100 bytes used of the last).
  sfxtool('payload', 'TWO.EXE', '-o', 'TWO.PAY');
  const payload = fs.readFileSync(work + '/TWO.PAY');
  const program = (size, fill) => {
    const bytes = Buffer.alloc(size, fill);
    bytes.write('MZ', 0, 'latin1');
    bytes.writeUInt16LE(100, 2);
    bytes.writeUInt16LE(3, 4);
    return bytes;
  };
  fs.writeFileSync(work + '/OLD.EXE', Buffer.concat([program(1869, 0x90), payload]));
  fs.writeFileSync(work + '/MZ.EXE', Buffer.concat([program(2 * 512 + 100, 0x90), payload]));
  for (const archive of ['OLD.EXE', 'MZ.EXE']) {
    const kind = /^Kind: +(.*)$/m.exec(sfxtool('list', archive).toString())[1];
    await page.goto(base + '/index.html?open=archives/' + archive);
    await settled(page);
    assert.equal(await page.textContent('#fact-kind'), kind);
    expectListedAsTool(await rowsOf(page), listing(archive));
    assert.deepEqual((await rowsOf(page)).map((r) => r.result), ['OK', 'OK']);
  }
});

scenario('a decoy payload in front of the one the extractor reads', async ({ page, base }) => {
  // The host stub's patch block points past a first payload, one of whose
  // members holds the block's magic, to the second.
  const stub = fs.readFileSync(path.join(path.dirname(tool), 'sfxstub'));
  const magic = Buffer.from('SFXSTUB\x1a', 'latin1');
  const block = stub.indexOf(magic);
  const decoy = payloadOf([['DECOY.TXT', Buffer.concat([magic, Buffer.alloc(27)])]]);
  const real = payloadOf([['REAL.TXT', Buffer.from('real\r\n')]]);
  const file = Buffer.concat([stub, decoy, real]);
  file.writeUInt32LE(stub.length + decoy.length, block + 8);
  fs.writeFileSync(work + '/DECOY.EXE', file);
  const listed = listing('DECOY.EXE');
  assert.equal(listed.payloadStart, stub.length + decoy.length);
  assert.equal(listed.warnings.length, 1);
  await page.goto(base + '/index.html?open=archives/DECOY.EXE');
  await settled(page);
  expectListedAsTool(await rowsOf(page), listed);
  assert.deepEqual(await page.$$eval('#warnings li', (items) => items.map((li) => li.textContent)), listed.warnings);
});

scenario('names that would lead out of the folder', async ({ page, base }) => {
  const members = [
    ['..\\..\\EVIL.TXT', 'up and out'],
    ['C:\\DOS\\DRIVE.TXT', 'a drive'],
    ['\\\\ROOT.TXT', 'from the root'],
    ['A\\.\\..\\B.TXT', 'dots between'],
    ['/ETC/SLASH.TXT', 'a slash'],
    ['DIR\\\x95\x5c', 'ends in a second byte that is no separator'], // DIR\表
  ];
  fs.writeFileSync(work + '/HOSTILE.PAY', payloadOf(members.map(([n, d]) => [n, Buffer.from(d)])));
  sfxtool('extract', 'HOSTILE.PAY', '-x', '-d', 'hostile.out');
  const extracted = treeOf(work + '/hostile.out');
  assert.equal(extracted.size, members.length);

  await page.goto(base + '/index.html?open=archives/HOSTILE.PAY');
  await settled(page);
  const zip = await download(page, () => page.click('#save-all'));
  const entries = fflate.unzipSync(new Uint8Array(zip.bytes));
  const files = Object.keys(entries).filter((k) => !k.endsWith('/'));
  assert.deepEqual(files.sort(), [...extracted.keys()].sort());
  for (const [name, bytes] of extracted) assert.ok(Buffer.from(entries[name]).equals(bytes), name);
  for (const name of Object.keys(entries)) assert.doesNotMatch(name, /^\/|^[A-Za-z]:|(^|\/)\.\.?(\/|$)/);
});

scenario('opened from a local folder, with the module the script carries, by a drop', async ({ page }) => {
  await page.goto(pathToFileURL(path.join(pageDir, 'index.html')).href);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  const bytes = [...fs.readFileSync(work + '/TWO.EXE')];
  const dropped = await page.evaluateHandle((b) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(b)], 'TWO.EXE'));
    return transfer;
  }, bytes);
  await page.dispatchEvent('#drop', 'drop', { dataTransfer: dropped });
  await settled(page);
  assert.deepEqual((await rowsOf(page)).map((r) => r.result), ['OK', 'OK']);
});

// A table of many members: the page shows it a page at a time.
const PAGE_ROWS = 250;

function pageInfo(page) {
  return page.textContent('#page-info');
}

const manyName = '20,000 empty members, checked in the time sfxtool test takes and a second for each 10,000';
scenario(manyName, async ({ page, base }) => {
  const count = 20000;
  fs.mkdirSync(work + '/many');
  for (let i = 0; i < count; i++) fs.writeFileSync(work + '/many/F' + i + '.DAT', '');
  sfxtool('make', '-o', 'MANY.EXE', 'many');
  const listed = listing('MANY.EXE');
  assert.equal(listed.members.length, count);

  // The faster of two runs each, against the noise of a shared machine.
  const clock = () => Number(process.hrtime.bigint()) / 1e6;
  let native = Infinity, inPage = Infinity;
  for (let round = 0; round < 2; round++) {
    const started = clock();
    const r = spawnSync(tool, ['test', '-q', 'MANY.EXE'], { cwd: work });
    native = Math.min(native, clock() - started);
    assert.equal(r.status, 0, r.stderr.toString());
  }
  for (let round = 0; round < 2; round++) {
    await page.goto(base + '/index.html');
    await page.waitForFunction(() => document.body.dataset.state === 'ready');
    const started = clock();
    await page.setInputFiles('#pick', work + '/MANY.EXE');
    await page.waitForFunction(() => document.body.dataset.state === 'checked', null, { timeout: 300000, polling: 50 });
    inPage = Math.min(inPage, clock() - started);
  }
  const bound = native + (1000 * count) / 10000;
  const ms = (t) => t.toFixed(0) + ' ms';
  console.log(`        sfxtool test ${ms(native)}, the page ${ms(inPage)} (bound ${ms(bound)})`);
  assert.ok(inPage <= bound, `the page took ${inPage.toFixed(0)} ms, sfxtool test ${native.toFixed(0)} ms`);
  assert.equal(await page.textContent('#status'), 'No errors in 20000 members.');

  // The page holds one page of rows, whatever the number of members.
  assert.ok((await page.$$eval('*', (all) => all.length)) < 20 * PAGE_ROWS);
  const first = await rowsOf(page);
  expectListedAsTool(first, { members: listed.members.slice(0, PAGE_ROWS) });
  assert.ok(first.every((r) => r.result === 'OK' && r.action === 'Save'));
  assert.equal(await pageInfo(page), 'members 1\u2013250 of 20000');
  assert.ok(await page.isDisabled('#page-previous'));

  await page.click('#page-next');
  expectListedAsTool(await rowsOf(page), { members: listed.members.slice(PAGE_ROWS, 2 * PAGE_ROWS) });
  await page.click('#page-last');
  const last = await rowsOf(page);
  expectListedAsTool(last, { members: listed.members.slice(count - PAGE_ROWS) });
  assert.ok(last.every((r) => r.result === 'OK'));
  assert.equal(await pageInfo(page), 'members 19751\u201320000 of 20000');
  assert.ok(await page.isDisabled('#page-next'));
  // A row of a later page saves its own member.
  const saved = await download(page, () => page.click(`#members tbody tr:nth-child(${PAGE_ROWS}) button`));
  assert.equal(saved.name, listed.members[count - 1].name);
  assert.equal(saved.bytes.length, 0);

  await page.check('#failed-only');
  assert.equal((await rowsOf(page)).length, 0);
  assert.equal(await pageInfo(page), 'no failed members');

  const zip = await download(page, () => page.click('#save-all'));
  const entries = fflate.unzipSync(new Uint8Array(zip.bytes));
  assert.deepEqual(Object.keys(entries).sort(), listed.members.map((m) => m.name).sort());
  assert.ok(Object.values(entries).every((bytes) => bytes.length === 0));
});

scenario('one damaged member among 600, on the second page and alone among the failed', async ({ page, base }) => {
  const files = [];
  for (let i = 0; i < 600; i++) {
    files.push(['M' + String(i).padStart(3, '0') + '.TXT', Buffer.from(`member ${i} `.repeat(20))]);
  }
  writeTree(work + '/six', files);
  sfxtool('make', '--store', '-o', 'SIX.EXE', 'six');
  const bytes = fs.readFileSync(work + '/SIX.EXE');
  bytes[bytes.indexOf('member 400 ') + 3] ^= 0x20; // stored, so this is M400's data
  fs.writeFileSync(work + '/SIX.EXE', bytes);
  const test = spawnSync(tool, ['test', 'SIX.EXE'], { cwd: work }).stdout.toString();
  const failed = /FAILED  M400\.TXT: (.*)/.exec(test)[1];

  await page.goto(base + '/index.html?open=archives/SIX.EXE');
  await settled(page);
  assert.equal(await page.textContent('#status'), '1 of 600 members failed');
  assert.ok((await rowsOf(page)).every((r) => r.result === 'OK'));
  await page.click('#page-next');
  const second = await rowsOf(page);
  assert.equal(second[400 - PAGE_ROWS].name, 'M400.TXT');
  assert.equal(second[400 - PAGE_ROWS].result, 'FAILED: ' + failed);
  assert.equal(second.filter((r) => r.result !== 'OK').length, 1);

  await page.check('#failed-only');
  assert.deepEqual((await rowsOf(page)).map((r) => [r.name, r.result, r.action]), [
    ['M400.TXT', 'FAILED: ' + failed, 'not offered'],
  ]);
  assert.equal(await pageInfo(page), 'failed members 1\u20131 of 1');
  await page.uncheck('#failed-only');
  assert.equal(await pageInfo(page), 'members 1\u2013250 of 600');

  const zip = await download(page, () => page.click('#save-all'));
  const entries = fflate.unzipSync(new Uint8Array(zip.bytes));
  assert.equal(Object.keys(entries).length, 599);
  assert.ok(!('M400.TXT' in entries));
  assert.ok(Buffer.from(entries['M599.TXT']).equals(files[599][1]));
});

// Each member's name and what its check found, as the page keeps them, and
// how many workers checked (0: the page alone).
function checksOf(page) {
  return page.evaluate(() => ({
    workers: +document.body.dataset.checkWorkers,
    status: document.getElementById('status').textContent,
    message: document.getElementById('message').textContent,
    results: state.checks.map((c, i) => state.listing.members[i].shownName + ': ' +
      (c.sound ? (c.check.crcMatched === null ? 'OK (no CRC)' : 'OK') : 'FAILED ' + problemText(c.check))),
  }));
}

scenario('checked in workers, one a core up to 8: what the page alone finds, sound or damaged', async ({ page, base }) => {
  // 8 MB unpacked and more: the page checks in workers.
  const files = [];
  for (let i = 0; i < 300; i++) files.push(['P' + String(i).padStart(3, '0') + '.TXT', textBytes(1000 + 37 * i, 100 + i)]);
  files.push(['ZZ.BIN', textBytes(9 << 20, 99)]);
  writeTree(work + '/par', files);
  fs.writeFileSync(work + '/par.msg', 'Checked in parallel.\r\n');
  sfxtool('make', '-o', 'PAR.EXE', '--message', 'par.msg', 'par');
  const bad = fs.readFileSync(work + '/PAR.EXE');
  bad[bad.length - 5000] ^= 0x55; // inside ZZ.BIN's packed data
  fs.writeFileSync(work + '/PARBAD.EXE', bad);
  const failedByTool = [...spawnSync(tool, ['test', 'PARBAD.EXE'], { cwd: work }).stdout.toString()
    .matchAll(/FAILED  (\S+): (.*)/g)].map((m) => m[1] + ': FAILED ' + m[2]);
  assert.equal(failedByTool.length, 1);

  // The browser reports as many cores as the address asks.
  await page.addInitScript(() => {
    const cores = new URLSearchParams(location.search).get('cores');
    if (cores) Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', { get: () => +cores });
  });
  // From a local folder, no worker starts: the page checks alone.
  await page.goto(pathToFileURL(path.join(pageDir, 'index.html')).href);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  await page.setInputFiles('#pick', work + '/PARBAD.EXE');
  await settled(page);
  const alone = await checksOf(page);
  assert.equal(alone.workers, 0);
  assert.equal(alone.results.length, 302);
  assert.deepEqual(alone.results.filter((r) => !/: OK$/.test(r)), failedByTool);
  assert.equal(alone.status, '1 of 302 members failed');
  assert.equal(alone.message, 'Checked in parallel.\r\n');

  for (const [cores, workers] of [[3, 3], [16, 8]]) {
    await page.goto(base + '/index.html?cores=' + cores + '&open=archives/PARBAD.EXE');
    await settled(page);
    assert.deepEqual(await checksOf(page), { ...alone, workers });
    // The row of the damaged member, on the second page, says so.
    await page.click('#page-next');
    const rows = await rowsOf(page);
    assert.equal(rows.find((r) => r.name === 'ZZ.BIN').result, 'FAILED: ' + failedByTool[0].replace(/^ZZ\.BIN: FAILED /, ''));
  }
  await page.goto(base + '/index.html?cores=2&open=archives/PAR.EXE');
  await settled(page);
  const sound = await checksOf(page);
  assert.equal(sound.workers, 2);
  assert.equal(sound.status, 'No errors in 302 members.');
  assert.deepEqual(sound.results, alone.results.map((r) => r.replace(/FAILED .*/, 'OK')));

  // Less than 8 MB in all: the page checks on its own, served or not.
  sfxtool('make', '-o', 'PARSMALL.EXE', 'par/P000.TXT', 'par/P001.TXT');
  await page.goto(base + '/index.html?cores=4&open=archives/PARSMALL.EXE');
  await settled(page);
  const small = await checksOf(page);
  assert.equal(small.workers, 0);
  assert.equal(small.status, 'No errors in 2 members.');
});

scenario('a ZIP of more than 16 MB, gathered in parts, comes whole and in order', async ({ page, base }) => {
  // Bytes that do not compress, so that the ZIP is as large as the files.
  const noise = (size, seed) => {
    const bytes = Buffer.alloc(size);
    let s = seed;
    for (let i = 0; i < size; i++) {
      s = (Math.imul(s, 1103515245) + 12345) >>> 0;
      bytes[i] = s >>> 24;
    }
    return bytes;
  };
  const files = [['A.BIN', noise(9 << 20, 1)], ['B.BIN', noise(9 << 20, 2)], ['C.TXT', textBytes(1000, 3)]];
  writeTree(work + '/large', files);
  sfxtool('make', '--store', '-o', 'LARGE.EXE', 'large');
  await page.goto(base + '/index.html?open=archives/LARGE.EXE');
  await settled(page);
  const zip = await download(page, () => page.click('#save-all'));
  assert.ok(zip.bytes.length > 18 << 20);
  const entries = fflate.unzipSync(new Uint8Array(zip.bytes));
  assert.deepEqual(Object.keys(entries), files.map(([name]) => name));
  for (const [name, bytes] of files) assert.ok(Buffer.from(entries[name]).equals(bytes), name);
});

// The members' headers in an archive, with a new date and time each, their
// checksums made again.
function redate(archive, payloadStart, dates) {
  let at = payloadStart;
  while (archive[at] !== 0) at++; // the keyword
  at++;
  for (const [date, time] of dates) {
    const size = archive[at];
    assert.notEqual(size, 0, 'fewer members than dates');
    archive.writeUInt16LE(time, at + 15);
    archive.writeUInt16LE(date, at + 17);
    archive[at + 1] = archive.subarray(at + 2, at + 2 + size).reduce((a, b) => (a + b) & 0xff, 0);
    at += 2 + size + archive.readUInt32LE(at + 7);
  }
}

// The dates and times of a ZIP's entries as its central directory holds
// them, by name: "YYYY-MM-DD HH:MM:SS".
function zipDates(zip) {
  const dates = {};
  const two = (n) => String(n).padStart(2, '0');
  const end = zip.lastIndexOf(Buffer.from('PK\x05\x06'));
  for (let n = zip.readUInt16LE(end + 10), p = zip.readUInt32LE(end + 16); n > 0; n--) {
    const time = zip.readUInt16LE(p + 12), date = zip.readUInt16LE(p + 14);
    const nameLength = zip.readUInt16LE(p + 28);
    dates[zip.toString('latin1', p + 46, p + 46 + nameLength)] =
      `${1980 + (date >> 9)}-${two((date >> 5) & 15)}-${two(date & 31)} ` +
      `${two(time >> 11)}:${two((time >> 5) & 63)}:${two((time & 31) * 2)}`;
    p += 46 + nameLength + zip.readUInt16LE(p + 30) + zip.readUInt16LE(p + 32);
  }
  return dates;
}

scenario('dates a ZIP cannot hold: the nearest it can, and the page says which', async ({ page, base }) => {
  // name, the date and time the header holds, the date the ZIP is to give
  // (null: the same).
  const cases = [
    ['A_PLAIN.TXT', '2025-01-01 12:00:00', null],
    ['B_ZERO.TXT', '1980-00-00 00:00:00', '1980-01-01 00:00:00'],
    ['C_FIRST.TXT', '1980-01-01 00:00:00', null],
    ['D_LAST.TXT', '2107-12-31 23:58:58', '2099-12-31 23:59:58'],
    ['E_2100.TXT', '2100-01-01 00:00:00', '2099-12-31 23:59:58'],
    ['F_2099.TXT', '2099-12-31 23:59:58', null],
    ['G_MONTH13.TXT', '1995-13-05 10:00:00', '1995-12-31 23:59:58'],
    ['H_FEB30.TXT', '2001-02-30 10:00:00', '2001-02-28 23:59:58'],
    ['I_LEAP.TXT', '2000-02-29 10:00:00', null],
    ['J_DAY0.TXT', '2001-03-00 10:00:00', '2001-03-01 00:00:00'],
    ['K_MONTH0.TXT', '2003-00-17 10:00:00', '2003-01-01 00:00:00'],
    ['L_HOUR25.TXT', '2010-06-15 25:00:00', '2010-06-15 23:59:58'],
    ['M_MINUTE60.TXT', '2010-06-15 10:60:00', '2010-06-15 10:59:58'],
    ['N_SECOND62.TXT', '2010-06-15 10:20:62', '2010-06-15 10:20:58'],
  ];
  const files = cases.map(([name], i) => [name, textBytes(500 + i, 20 + i)]);
  writeTree(work + '/dates', files);
  sfxtool('make', '-o', 'DATES.EXE', '--mtime', '2025-01-01 12:00:00', 'dates');
  const archive = fs.readFileSync(work + '/DATES.EXE');
  const dos = cases.map(([, when]) => {
    const [y, mo, d, h, mi, s] = when.split(/[- :]/).map(Number);
    return [((y - 1980) << 9) | (mo << 5) | d, (h << 11) | (mi << 5) | (s >> 1)];
  });
  redate(archive, listing('DATES.EXE').payloadStart, dos);
  fs.writeFileSync(work + '/DATES.EXE', archive);
  const listed = listing('DATES.EXE');
  assert.deepEqual(listed.members.map((m) => [m.name, m.dateTime.replace('T', ' ')]), cases.map(([n, w]) => [n, w]));

  await page.goto(base + '/index.html?open=archives/DATES.EXE');
  await settled(page);
  assert.equal(await page.textContent('#status'), 'No errors in 14 members.');
  const shown = await page.$$eval('#members tbody tr', (rows) =>
    rows.map((r) => r.cells[4].textContent + ' ' + r.cells[5].textContent),
  );
  assert.deepEqual(shown, cases.map(([, when]) => when));

  const zip = await download(page, () => page.click('#save-all'));
  const entries = fflate.unzipSync(new Uint8Array(zip.bytes));
  for (const [name, bytes] of files) assert.ok(Buffer.from(entries[name]).equals(bytes), name);
  const dates = zipDates(zip.bytes);
  assert.deepEqual(cases.map(([name]) => dates[name]), cases.map(([, when, given]) => given || when));
  const moved = cases.filter(([, , given]) => given);
  assert.equal(
    await page.textContent('#zip-notes'),
    `Dates a ZIP cannot hold, given the nearest it can (${moved.length}):\n` +
      moved.map(([name, when, given]) => `${name}: ${when} given as ${given}`).join('\n'),
  );
  assert.ok(await page.isVisible('#zip-notes'));
  assert.equal(await page.textContent('#status'), '14 files in the ZIP');
});

// ---------------------------------------------------------------------------

const server = await serve();
const base = 'http://127.0.0.1:' + server.address().port;
const browser = await launchChromium();
let failures = 0;
// --only PATTERN runs the scenarios whose names it matches (some use the
// archives of one before them).
const only = args.only ? new RegExp(args.only) : null;
for (const { name, fn } of scenarios) {
  if (only && !only.test(name)) continue;
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  try {
    await fn({ page, base });
    assert.deepEqual(errors, [], 'errors in the page');
    console.log('ok      ' + name);
  } catch (e) {
    failures++;
    console.log('FAILED  ' + name + '\n' + (e.stack || e));
  }
  await context.close();
}
await browser.close();
server.close();
process.exit(failures ? 1 : 0);
