// The page: reads an archive with the WebAssembly module (the tool's reading
// code and the extractor's core, behind the C API of web/SfxWeb.h), shows
// what `sfxtool list` shows, checks every member as `sfxtool test` does, and
// saves members one by one or all in one ZIP. Text from the archive goes
// into the page only as text (textContent), never as markup.
'use strict';

const $ = (id) => document.getElementById(id);

// ---------------------------------------------------------------------------
// The module, with the little of WASI it asks for: standard output and
// standard error are kept as text, everything else is refused.

let compiled = null;

async function compileModule() {
  if (compiled) return compiled;
  if (location.protocol === 'http:' || location.protocol === 'https:') {
    try {
      compiled = await WebAssembly.compileStreaming(fetch('sfx.wasm'));
      return compiled;
    } catch (e) {
      // served without the right type, or not at all: the copy in the script
    }
  }
  const text = atob(SFX_WASM_BASE64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  compiled = await WebAssembly.compile(bytes);
  return compiled;
}

class Reader {
  static async start() {
    const module = await compileModule();
    const reader = new Reader();
    const wasi = reader.wasiImports();
    const imports = {};
    for (const imp of WebAssembly.Module.imports(module)) {
      imports[imp.module] ??= {};
      imports[imp.module][imp.name] = wasi[imp.name] ?? (() => 52); // ENOSYS
    }
    reader.instance = await WebAssembly.instantiate(module, imports);
    reader.exports = reader.instance.exports;
    reader.exports._initialize();
    return reader;
  }

  constructor() {
    this.errors = ''; // standard error
    this.decoder = new TextDecoder();
  }

  get memory() { return new Uint8Array(this.exports.memory.buffer); }

  wasiImports() {
    const view = () => new DataView(this.exports.memory.buffer);
    return {
      fd_write: (fd, iovs, count, written) => {
        let total = 0;
        for (let i = 0; i < count; i++) {
          const at = view().getUint32(iovs + 8 * i, true);
          const len = view().getUint32(iovs + 8 * i + 4, true);
          const text = this.decoder.decode(this.memory.slice(at, at + len));
          if (fd === 2) this.errors += text;
          total += len;
        }
        view().setUint32(written, total, true);
        return 0;
      },
      fd_fdstat_get: () => 8, // EBADF: no descriptor is a terminal
      fd_close: () => 0,
      fd_seek: () => 70, // ESPIPE
      environ_sizes_get: (count, size) => {
        view().setUint32(count, 0, true);
        view().setUint32(size, 0, true);
        return 0;
      },
      environ_get: () => 0,
      clock_time_get: (id, precision, time) => {
        view().setBigUint64(time, BigInt(Math.round(performance.now() * 1e6)), true);
        return 0;
      },
      proc_exit: (code) => { throw new Error('the module ended with ' + code); },
    };
  }

  // A C string of the module, as text.
  text(pointer) {
    const memory = this.memory;
    let end = pointer;
    while (memory[end]) end++;
    return this.decoder.decode(memory.subarray(pointer, end));
  }

  // Runs fn with C strings of the given texts in the module's memory.
  withStrings(texts, fn) {
    const pointers = texts.map((t) => {
      const bytes = new TextEncoder().encode(t + '\0');
      const p = this.exports.malloc(bytes.length);
      this.memory.set(bytes, p);
      return p;
    });
    try {
      return fn(...pointers);
    } finally {
      pointers.forEach((p) => this.exports.free(p));
    }
  }

  // Calls an export; a trap is turned into an Error saying why.
  call(name, ...args) {
    try {
      return this.exports[name](...args);
    } catch (e) {
      const why = e instanceof WebAssembly.RuntimeError ? this.text(this.exports.sfx_fault()) : '';
      this.broken = true;
      throw new Error(why || 'the reader stopped: ' + (e.message || e));
    }
  }

  result() { return JSON.parse(this.text(this.exports.sfx_result())); }

  codePages() {
    this.call('sfx_code_pages');
    return this.result();
  }

  // Copies the file into the module: once, a slice at a time.
  async load(file) {
    const size = file.size;
    if (size > 0xF0000000) throw new Error('the file is too large for the page (' + size + ' bytes)');
    const at = this.call('sfx_archive_buffer', size);
    if (!at) throw new Error('not enough memory for a file of ' + size + ' bytes');
    const slice = 16 << 20;
    for (let from = 0; from < size; from += slice) {
      const part = new Uint8Array(await file.slice(from, Math.min(size, from + slice)).arrayBuffer());
      this.memory.set(part, at + from);
    }
  }

  open(name, codePage) {
    this.errors = '';
    const code = this.withStrings([name, codePage], (n, c) => this.call('sfx_open', n, c));
    return { code, listing: this.result() };
  }

  // keep: 0 drop the bytes, 1 keep them, 2 as text in the archive's code page.
  decode(index, keep) {
    const code = this.call('sfx_decode', index, keep);
    const check = this.result();
    let data = null;
    if (keep) {
      const at = this.exports.sfx_data();
      data = this.memory.slice(at, at + this.exports.sfx_data_size());
    }
    return { sound: code === 0, check, data };
  }
}

// ---------------------------------------------------------------------------
// What is shown.

const state = { reader: null, file: null, listing: null, checks: [], generation: 0 };

function say(text) {
  $('messages').textContent += text.endsWith('\n') ? text : text + '\n';
}

function cell(row, text, className) {
  const td = row.insertCell();
  td.textContent = text;
  if (className) td.className = className;
  return td;
}

function ratio(packed, size) {
  return size === 0 ? '-' : Math.round((packed * 100) / size) + '%';
}

function crcText(crc) {
  return crc === null ? '----' : crc.toString(16).toUpperCase().padStart(4, '0');
}

function baseName(path) {
  return path.slice(path.lastIndexOf('/') + 1);
}

function problemText(check) {
  return check.problem || 'CRC Error';
}

function showListing(listing) {
  $('archive').classList.remove('hidden');
  $('fact-name').textContent = listing.path;
  $('fact-kind').textContent = listing.layout;
  const kw = listing.keyword;
  $('fact-keyword').textContent = !kw.present
    ? 'none'
    : '"' + kw.word + '"' + (kw.tooLong ? ' (too long: no word can match it)' : '') +
      ' (a word the extractor would take from its command line; never used here)';
  const batch = listing.members.find((m) => m.autoRun);
  $('fact-batch').textContent = batch
    ? batch.shownName + ' (the extractor would run it at the end; never run here)'
    : 'none';
  $('fact-codepage').textContent = 'read as ' + listing.codePage;

  const body = $('members').tBodies[0];
  body.replaceChildren();
  let size = 0, packed = 0;
  listing.members.forEach((m, i) => {
    const row = body.insertRow();
    row.dataset.index = i;
    cell(row, String(m.unpackedSize));
    cell(row, String(m.packedSize));
    cell(row, ratio(m.packedSize, m.unpackedSize));
    cell(row, m.method ? 'packed' : 'stored');
    cell(row, m.dateTime.slice(0, 10));
    cell(row, m.dateTime.slice(11));
    cell(row, crcText(m.crc));
    cell(row, m.shownAttribute);
    cell(row, m.shownName + (m.message ? ' (message)' : m.autoRun ? ' (auto-run)' : ''), 'name');
    cell(row, 'checking', 'result note');
    row.insertCell();
    size += m.unpackedSize;
    packed += m.packedSize;
  });
  const foot = $('members').tFoot;
  foot.replaceChildren();
  const total = foot.insertRow();
  cell(total, String(size));
  cell(total, String(packed));
  cell(total, ratio(packed, size));
  const rest = cell(total, listing.members.length + ' member' + (listing.members.length === 1 ? '' : 's'), 'name');
  rest.colSpan = 8;
}

function showCheck(i, check, sound) {
  const m = state.listing.members[i];
  const row = $('members').tBodies[0].rows[i];
  const result = row.cells[9];
  const action = row.cells[10];
  if (!sound) {
    result.textContent = 'FAILED: ' + problemText(check);
    result.className = 'result bad';
    action.textContent = 'not offered';
    action.className = 'note';
    return;
  }
  result.textContent = check.crcMatched === null ? 'OK (no CRC to check)' : 'OK';
  result.className = 'result ok';
  if (m.extractTo === null) {
    action.textContent = m.message ? '' : 'not extracted: ' + m.refusal;
    action.className = 'note';
    return;
  }
  const button = document.createElement('button');
  button.textContent = 'Save';
  button.title = 'Save ' + m.extractTo;
  button.addEventListener('click', () => saveMember(i));
  action.replaceChildren(button);
}

function offer(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}

function saveMember(i) {
  const m = state.listing.members[i];
  const { data } = state.reader.decode(i, 1);
  offer(new Blob([data], { type: 'application/octet-stream' }), baseName(m.extractTo));
}

// The DOS date and time as a local Date, as the ZIP stores it.
function dateOf(dateTime) {
  const [y, mo, d, h, mi, s] = dateTime.split(/[-T:]/).map(Number);
  return new Date(y, mo - 1, d, h, mi, s);
}

// Every sound member that extracting writes, at the path extracting gives
// it, with its directories; a later member of the same path takes the place
// of the earlier one, as answering "Y" at the question would.
async function saveAll() {
  const members = state.listing.members;
  const chosen = new Map();
  members.forEach((m, i) => {
    if (m.extractTo !== null && state.checks[i] && state.checks[i].sound) chosen.set(m.extractTo, i);
  });
  const left = members.filter((m, i) => m.extractTo !== null && !(state.checks[i] && state.checks[i].sound));
  const chunks = [];
  const zip = new fflate.Zip((error, chunk) => {
    if (error) throw error;
    chunks.push(chunk);
  });
  const directories = new Set();
  for (const [path, i] of chosen) {
    const parts = path.split('/');
    for (let n = 1; n < parts.length; n++) {
      const dir = parts.slice(0, n).join('/') + '/';
      if (directories.has(dir)) continue;
      directories.add(dir);
      const entry = new fflate.ZipPassThrough(dir);
      zip.add(entry);
      entry.push(new Uint8Array(0), true);
    }
    const { data } = state.reader.decode(i, 1);
    const entry = new fflate.ZipDeflate(path, { level: 6 });
    entry.mtime = dateOf(members[i].dateTime);
    zip.add(entry);
    entry.push(data, true);
    $('status').textContent = 'zipping ' + path;
    await new Promise((r) => setTimeout(r));
  }
  zip.end();
  const base = state.listing.path.replace(/\.[^.]*$/, '') || 'archive';
  offer(new Blob(chunks, { type: 'application/zip' }), base + '.zip');
  $('status').textContent = chosen.size + ' file' + (chosen.size === 1 ? '' : 's') + ' in the ZIP' +
    (left.length ? '; left out as damaged: ' + left.map((m) => m.shownName).join(', ') : '');
}

async function checkAll(generation) {
  const members = state.listing.members;
  let failed = 0, decoding = 0;
  for (let i = 0; i < members.length; i++) {
    if (generation !== state.generation) return;
    const message = members[i].message;
    const started = performance.now();
    const { sound, check, data } = state.reader.decode(i, message ? 2 : 0);
    decoding += performance.now() - started;
    state.checks[i] = { sound, check };
    if (!sound) failed++;
    if (message) {
      $('message-box').classList.remove('hidden');
      $('message').textContent = new TextDecoder().decode(data);
    }
    showCheck(i, check, sound);
    $('status').textContent = 'checked ' + (i + 1) + ' of ' + members.length;
    await new Promise((r) => setTimeout(r));
  }
  if (state.reader.errors) say(state.reader.errors);
  $('status').textContent = failed
    ? failed + ' of ' + members.length + ' member' + (members.length === 1 ? '' : 's') + ' failed'
    : 'No errors in ' + members.length + ' member' + (members.length === 1 ? '' : 's') + '.';
  $('save-all').disabled = false;
  // For the benchmark: the time spent decoding, in milliseconds.
  document.body.dataset.decodeMs = decoding.toFixed(1);
  document.body.dataset.state = 'checked';
}

function clear() {
  $('messages').textContent = '';
  $('status').textContent = '';
  $('save-all').disabled = true;
  $('message-box').classList.add('hidden');
  $('message').textContent = '';
  $('archive').classList.add('hidden');
  document.body.dataset.state = 'busy';
}

async function show(codePage) {
  const generation = ++state.generation;
  state.checks = [];
  const { code, listing } = state.reader.open(state.file.name, codePage);
  if (code === 2) {
    say(state.file.name + ': ' + listing.refusal);
    document.body.dataset.state = 'refused';
    return;
  }
  state.listing = listing;
  showListing(listing);
  if (state.reader.errors) say(state.reader.errors);
  state.reader.errors = '';
  await checkAll(generation);
}

// file: a File or a Blob with a name.
async function openFile(file) {
  clear();
  try {
    if (!state.reader || state.reader.broken) state.reader = await Reader.start();
    state.file = file;
    await state.reader.load(file);
    $('codepage').value = 'auto';
    await show('auto');
  } catch (e) {
    state.reader = null;
    say(file.name + ': ' + e.message);
    document.body.dataset.state = 'refused';
  }
}

async function start() {
  try {
    state.reader = await Reader.start();
  } catch (e) {
    say('The reader could not start: ' + e.message);
    return;
  }
  for (const page of state.reader.codePages()) {
    const option = document.createElement('option');
    option.value = option.textContent = page;
    $('codepage').append(option);
  }
  $('codepage').addEventListener('change', async () => {
    clear();
    try {
      await show($('codepage').value);
    } catch (e) {
      state.reader = null;
      say(state.file.name + ': ' + e.message);
    }
  });
  $('pick').addEventListener('change', () => {
    if ($('pick').files[0]) openFile($('pick').files[0]);
  });
  const drop = $('drop');
  drop.addEventListener('dragover', (e) => {
    e.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    if (e.dataTransfer.files[0]) openFile(e.dataTransfer.files[0]);
  });
  $('save-all').addEventListener('click', () => saveAll().catch((e) => say(e.message)));

  const url = new URLSearchParams(location.search).get('open');
  if (url) {
    try {
      const response = await fetch(url);
      if (!response.ok) throw new Error('HTTP ' + response.status);
      const blob = await response.blob();
      const name = decodeURIComponent(new URL(url, location.href).pathname.split('/').pop()) || 'archive';
      await openFile(new File([blob], name));
    } catch (e) {
      say('Cannot open ' + url + ': ' + e.message);
      document.body.dataset.state = 'refused';
    }
    return;
  }
  document.body.dataset.state = 'ready';
}

start();
