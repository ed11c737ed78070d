// The module the page and its workers read archives with: libsfx
// (include/sfx/sfx.h) built for the page, with the little of WASI it asks
// for. Nothing of it writes to a descriptor; everything else is refused.
'use strict';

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

// sfx_archive_listing_json's flags.
const LISTING_KEYWORD = 2, LISTING_SHOWN = 4;
// sfx_error's codes the page tells apart.
const SFX_OK = 0, SFX_ERROR_DAMAGED = -6;

// What list --json --check says of a member of the listing, sound or not
// (problem: why).
function checkOf(member, sound, problem) {
  return sound ? { crcMatched: member.crc === null ? null : true } : { crcMatched: false, problem };
}

class Reader {
  // module: the compiled module, when it is at hand (a worker is handed the
  // page's).
  static async start(given) {
    const module = given || (await compileModule());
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
    this.errors = ''; // what the last listing found wrong with the archive
    this.decoder = new TextDecoder();
    this.archive = 0; // the sfx_archive handle
    this.buffer = 0; // the file's bytes, which the handle reads
    this.size = 0;
  }

  get memory() { return new Uint8Array(this.exports.memory.buffer); }

  wasiImports() {
    const view = () => new DataView(this.exports.memory.buffer);
    return {
      fd_write: () => 8, // EBADF: the library writes to no descriptor
      fd_fdstat_get: () => 8,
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
      const why = e instanceof WebAssembly.RuntimeError ? this.text(this.exports.page_fault()) : '';
      this.broken = true;
      throw new Error(why || 'the reader stopped: ' + (e.message || e));
    }
  }

  // What went wrong in the handle's last failed call.
  problem(code) {
    const said = this.text(this.call('sfx_archive_problem', this.archive));
    return said || this.text(this.call('sfx_strerror', code));
  }

  codePages() {
    const pages = ['auto'];
    for (let i = 0; ; i++) {
      const name = this.call('sfx_code_page_name', i);
      if (!name) break;
      pages.push(this.text(name));
    }
    pages.push('raw');
    return pages;
  }

  // Copies the file into the module: once, a slice at a time, in place of
  // the one before.
  async load(file) {
    const size = file.size;
    if (size > 0xF0000000) throw new Error('the file is too large for the page (' + size + ' bytes)');
    this.close();
    this.archive = this.call('sfx_archive_new');
    if (!this.archive) throw new Error('not enough memory');
    const at = this.call('malloc', size || 1);
    if (!at) throw new Error('not enough memory for a file of ' + size + ' bytes');
    this.buffer = at;
    this.size = size;
    const slice = 16 << 20;
    for (let from = 0; from < size; from += slice) {
      const part = new Uint8Array(await file.slice(from, Math.min(size, from + slice)).arrayBuffer());
      this.memory.set(part, at + from);
    }
  }

  close() {
    if (this.archive) this.call('sfx_archive_free', this.archive);
    if (this.buffer) this.call('free', this.buffer);
    this.archive = this.buffer = this.size = 0;
  }

  // Opens the archive in the file loaded, its headers walked, without a
  // listing: SFX_OK, or a code problem() tells of.
  openArchive(codePage) {
    return this.withStrings([codePage], (c) =>
      this.call('sfx_archive_open_memory', this.archive, this.buffer, this.size, c));
  }

  // code 0: listed, and its walk ended well; 1: listed, but damaged (errors
  // says how); 2: not listed (listing.refusal says why).
  open(name, codePage) {
    this.errors = '';
    let code = this.openArchive(codePage);
    if (code !== SFX_OK) return { code: 2, listing: { refusal: this.problem(code) } };
    const cell = this.call('malloc', 4);
    try {
      code = this.withStrings([name], (n) =>
        this.call('sfx_archive_listing_json', this.archive, n, LISTING_KEYWORD | LISTING_SHOWN, cell));
      if (code !== SFX_OK && code !== SFX_ERROR_DAMAGED) return { code: 2, listing: { refusal: this.problem(code) } };
      if (code === SFX_ERROR_DAMAGED) this.errors = this.problem(code);
      const json = new DataView(this.exports.memory.buffer).getUint32(cell, true);
      const listing = JSON.parse(this.text(json)).archives[0];
      this.call('sfx_free', json);
      this.listing = listing;
      return { code: code === SFX_OK ? 0 : 1, listing };
    } finally {
      this.call('free', cell);
    }
  }

  // Decodes member index and checks it as sfxtool test does; keep: 0 drop
  // the bytes, 1 keep them, 2 keep them as text read in the archive's code
  // page. problem: what went wrong when not sound.
  read(index, keep) {
    const code = this.call('page_read_member', this.archive, index, keep);
    const sound = code === SFX_OK;
    const problem = sound ? '' : this.problem(code);
    let data = null;
    if (keep) {
      const at = this.exports.page_data();
      data = this.memory.slice(at, at + this.exports.page_data_size());
    }
    return { sound, problem, data };
  }

  // As read, of a member of the listing; check is what list --json --check
  // says of it.
  decode(index, keep) {
    const { sound, problem, data } = this.read(index, keep);
    return { sound, check: checkOf(this.listing.members[index], sound, problem), data };
  }
}
