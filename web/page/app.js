// The page: reads an archive with the WebAssembly module (the C library of
// include/sfx/sfx.h: the reading code and the extractor's core), shows
// what `sfxtool list` shows, checks every member as `sfxtool test` does, and
// saves members one by one or all in one ZIP. Text from the archive goes
// into the page only as text (textContent), never as markup.
'use strict';

const $ = (id) => document.getElementById(id);

// (The module and its Reader: reader.js, put before this script.)

// ---------------------------------------------------------------------------
// What is shown.

// view: the members the table can show, page: which of its pages it shows,
// rows: the rows it shows, by member.
// sort: the column the table is ordered by (null: the archive's order) and
// which way.
const state = {
  reader: null, file: null, listing: null, checks: [], view: [], page: 0, rows: new Map(), generation: 0,
  sort: { key: null, descending: false }, endProblem: '',
};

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
  return crc === null ? '----' : crc;
}

function baseName(path) {
  return path.slice(path.lastIndexOf('/') + 1);
}

function problemText(check) {
  return check.problem || 'CRC Error';
}

function plural(count, word) {
  return count + ' ' + word + (count === 1 ? '' : 's');
}

// Lets the browser draw and take input. A timer would be held back to 4 ms
// or more each time; a message comes back at once.
const turns = new MessageChannel();
const waiting = [];
turns.port1.onmessage = () => waiting.shift()();
function nextTurn() {
  return new Promise((resolve) => {
    waiting.push(resolve);
    turns.port2.postMessage(null);
  });
}

// Runs step(i) for i from 0 to count - 1, in slices between which the
// browser draws (after shown(from, to) has put the slice on the page). A
// slice lasts at least four times as long as the drawing before it took, so
// that a large table, which takes long to draw, is drawn seldom: drawing
// stays a fifth of the time at most. False when cancelled() said to stop.
async function inSlices(count, step, shown, cancelled) {
  let budget = 30;
  for (let i = 0; i < count; ) {
    const from = i;
    const started = performance.now();
    do step(i++);
    while (i < count && performance.now() - started < budget);
    shown(from, i);
    const paused = performance.now();
    await nextTurn();
    if (cancelled()) return false;
    budget = Math.max(30, 4 * (performance.now() - paused));
  }
  return true;
}

// The warnings the listing carries, above the table, as text.
function showWarnings(warnings) {
  const list = $('warnings');
  list.replaceChildren(
    ...(Array.isArray(warnings) ? warnings : []).map((w) => {
      const item = document.createElement('li');
      item.textContent = String(w);
      return item;
    }),
  );
  list.classList.toggle('hidden', list.childElementCount === 0);
}

// The columns a narrow screen leaves out (index.html's classes): "wide"
// ones below 40em, "narrow-hide" ones below 30em.
const WIDE_COLUMNS = [1, 2, 3, 5, 6, 7];
const DATE_COLUMN = 4;

// A row of the table before its member is checked, its cells empty.
const rowTemplate = (() => {
  const row = document.createElement('tr');
  for (let c = 0; c < 11; c++) row.append(document.createElement('td'));
  for (const c of WIDE_COLUMNS) row.cells[c].className = 'wide';
  row.cells[DATE_COLUMN].className = 'narrow-hide';
  row.cells[8].className = 'name';
  row.cells[9].className = 'result note';
  return row;
})();

// Puts a name into a cell as text, with a place to break the line behind
// each separator, so that a long path breaks between its components rather
// than inside one.
function setName(td, name) {
  const parts = name.split(/(?<=[\\/])/);
  td.replaceChildren();
  parts.forEach((part, k) => {
    td.append(part);
    if (k < parts.length - 1) td.append(document.createElement('wbr'));
  });
}

function rowOf(i) {
  const m = state.listing.members[i];
  const row = rowTemplate.cloneNode(true);
  const c = row.cells;
  row.dataset.index = i;
  c[0].textContent = String(m.unpackedSize);
  c[1].textContent = String(m.packedSize);
  c[2].textContent = ratio(m.packedSize, m.unpackedSize);
  c[3].textContent = m.method;
  c[4].textContent = m.dateTime.slice(0, 10);
  c[5].textContent = m.dateTime.slice(11);
  c[6].textContent = crcText(m.crc);
  c[7].textContent = m.shownAttribute;
  setName(c[8], m.shownName + (m.message ? ' (message)' : m.autoRun ? ' (auto-run)' : ''));
  c[9].textContent = 'checking';
  return row;
}

// The table shows at most this many members at a time, a page of them: a
// browser takes about a fifth of a millisecond to lay out each row of it,
// every time anything in the table changes.
const PAGE_ROWS = 250;

// The members the table shows (state.view, indices into the listing: all of
// them, or the failed ones), page state.page of them. The rows are made
// apart from the page and put in at once.
function showPage() {
  const view = state.view;
  const pages = Math.max(1, Math.ceil(view.length / PAGE_ROWS));
  state.page = Math.min(Math.max(0, state.page), pages - 1);
  const from = state.page * PAGE_ROWS;
  const to = Math.min(view.length, from + PAGE_ROWS);
  const rows = document.createDocumentFragment();
  state.rows = new Map();
  for (let k = from; k < to; k++) {
    const i = view[k];
    const row = rowOf(i);
    state.rows.set(i, row);
    rows.append(row);
    if (state.checks[i]) showCheck(i);
  }
  $('members').tBodies[0].replaceChildren(rows);

  const filter = $('filter').value;
  const paged = state.listing.members.length > PAGE_ROWS || $('failed-only').checked || filter !== '';
  $('pager').classList.toggle('hidden', !paged);
  const what = ($('failed-only').checked ? 'failed members' : 'members') +
    (filter ? ' whose name holds "' + filter + '"' : '');
  $('page-info').textContent = view.length === 0
    ? 'no ' + what
    : what + ' ' + (from + 1) + '\u2013' + to + ' of ' + view.length;
  $('page-first').disabled = $('page-previous').disabled = state.page === 0;
  $('page-next').disabled = $('page-last').disabled = state.page === pages - 1;
}

function turnPage(page) {
  state.page = page;
  showPage();
}

const names = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

// How two members compare in each column the table can be sorted by; equal
// ones keep the archive's order.
const orders = {
  size: (a, b) => a.unpackedSize - b.unpackedSize,
  packed: (a, b) => a.packedSize - b.packedSize,
  ratio: (a, b) => ratioOf(a) - ratioOf(b),
  method: (a, b) => compareText(String(a.method), String(b.method)),
  date: (a, b) => compareText(a.dateTime, b.dateTime),
  time: (a, b) => compareText(a.dateTime.slice(11), b.dateTime.slice(11)),
  crc: (a, b) => compareText(crcText(a.crc), crcText(b.crc)), // none first
  attr: (a, b) => compareText(a.shownAttribute, b.shownAttribute),
  name: (a, b) => names.compare(a.shownName, b.shownName),
};

function ratioOf(m) {
  return m.unpackedSize === 0 ? -1 : m.packedSize / m.unpackedSize;
}

function compareText(a, b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// A member's result as an order: failed first, then sound, then not yet
// checked.
function resultRank(i) {
  const check = state.checks[i];
  return !check ? 2 : check.sound ? 1 : 0;
}

// The members the table shows: those whose name holds the filter's text
// (in any case), the failed alone when asked, in the order chosen.
function chooseView() {
  const members = state.listing.members;
  const filter = $('filter').value.toLocaleLowerCase();
  let view = members.map((m, i) => i);
  if ($('failed-only').checked) view = view.filter((i) => state.checks[i] && !state.checks[i].sound);
  if (filter) view = view.filter((i) => members[i].shownName.toLocaleLowerCase().includes(filter));
  const { key, descending } = state.sort;
  if (key) {
    const order = key === 'result' ? (i, j) => resultRank(i) - resultRank(j) : (i, j) => orders[key](members[i], members[j]);
    const sign = descending ? -1 : 1;
    view.sort((i, j) => sign * order(i, j) || i - j);
  }
  state.view = view;
  turnPage(0);
}

// A click on a column's header orders the table by it; a second click on
// the same header turns the order round.
function sortBy(key) {
  const sort = state.sort;
  sort.descending = sort.key === key ? !sort.descending : false;
  sort.key = key;
  for (const th of $('members').tHead.rows[0].cells) {
    if (th.dataset.sort === key) th.setAttribute('aria-sort', sort.descending ? 'descending' : 'ascending');
    else th.removeAttribute('aria-sort');
  }
  if (state.listing) chooseView();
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
  showWarnings(listing.warnings);

  $('failed-only').checked = false;
  $('failed-only').disabled = true;
  chooseView();

  let size = 0, packed = 0;
  for (const m of listing.members) {
    size += m.unpackedSize;
    packed += m.packedSize;
  }
  const foot = $('members').tFoot;
  foot.replaceChildren();
  const total = foot.insertRow();
  cell(total, String(size));
  cell(total, String(packed));
  cell(total, ratio(packed, size));
  total.cells[1].className = total.cells[2].className = 'wide';
  const rest = cell(total, plural(listing.members.length, 'member'), 'name');
  rest.colSpan = 8;
}

// Shows the check of member i in its row, when the page shows it.
function showCheck(i) {
  const row = state.rows.get(i);
  if (!row) return;
  const m = state.listing.members[i];
  const { check, sound } = state.checks[i];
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
  // One listener on the table answers every button (start()).
  const button = document.createElement('button');
  button.textContent = 'Save';
  button.title = 'Save ' + m.extractTo;
  button.dataset.save = i;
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

const pad = (n) => String(n).padStart(2, '0');

// The moment a ZIP entry is given for a member's DOS date and time
// ("YYYY-MM-DDTHH:MM:SS" as the header holds it, local time). The archive's
// dates run to 2107 and may hold a month or day 0 (date 0 is common), a
// month past 12, a day past its month's end or a time past 23:59:59; the
// ZIP writer takes 1980 to 2099 only. A date it cannot take is given the
// nearest moment it can: the first moment of the month, day, ... that the
// date falls before, the last (two-second steps, 23:59:58) of the one it
// runs past, and 2099-12-31 23:59:58 for a later year. { date, exact,
// shown }: shown is the moment given, as the table shows dates.
function zipDateOf(dateTime) {
  let [y, mo, d, h, mi, s] = dateTime.split(/[-T:]/).map(Number);
  const first = () => { h = mi = s = 0; };
  const last = () => { h = 23; mi = 59; s = 58; };
  const exact = y <= 2099 && mo >= 1 && mo <= 12 && d >= 1 && d <= new Date(y, mo, 0).getDate() &&
    h <= 23 && mi <= 59 && s <= 59;
  if (y > 2099) {
    y = 2099; mo = 12; d = 31; last();
  } else if (mo < 1) {
    mo = d = 1; first();
  } else if (mo > 12) {
    mo = 12; d = 31; last();
  } else if (d < 1) {
    d = 1; first();
  } else if (d > new Date(y, mo, 0).getDate()) {
    d = new Date(y, mo, 0).getDate(); last();
  } else if (h > 23) {
    last();
  } else if (mi > 59) {
    mi = 59; s = 58;
  } else if (s > 59) {
    s = 58;
  }
  return {
    date: new Date(y, mo - 1, d, h, mi, s),
    exact,
    shown: y + '-' + pad(mo) + '-' + pad(d) + ' ' + pad(h) + ':' + pad(mi) + ':' + pad(s),
  };
}

// A ZIP entry's external attributes as made on Unix: the mode in the high
// 16 bits (a regular file rw-r--r--, a directory rwxr-xr-x), the DOS
// directory bit in the low ones for readers that look there.
const FILE_ATTRIBUTES = (0o100644 << 16) >>> 0;
const DIRECTORY_ATTRIBUTES = ((0o040755 << 16) | 0x10) >>> 0;

// Marks an entry as made on Unix (version made by: 3, Unix, in the high
// byte), so that unzip, bsdtar and 7-Zip give the files the modes above
// rather than guessing from DOS attributes. The writer sets the UTF-8 flag
// (bit 11) itself for a name beyond ASCII.
function madeOnUnix(entry, attributes) {
  entry.os = 3;
  entry.attrs = attributes;
}

// The entry for a member's data: deflated, unless deflating makes it no
// smaller (an empty file, packed or random bytes), when it is stored as it
// is. The member is held whole anyway, so it is deflated at once and the
// result weighed before anything of it is written.
function zipEntry(path, data) {
  const packed = data.length ? fflate.deflateSync(data, { level: 6 }) : null;
  const entry = new fflate.ZipPassThrough(path);
  if (packed && packed.length < data.length) {
    // The entry's CRC and size are taken from the data pushed; what goes
    // into the ZIP is the deflated stream, with its method.
    entry.compression = 8;
    entry.process = function (chunk, final) {
      this.ondata(null, packed, final);
    };
  }
  return entry;
}

// Every sound member that extracting writes, at the path extracting gives
// it, with its directories; a later member of the same path takes the place
// of the earlier one, as answering "Y" at the question would. One member's
// bytes are held at a time, besides the ZIP made so far.
async function saveAll() {
  const generation = state.generation;
  const members = state.listing.members;
  const chosen = new Map();
  members.forEach((m, i) => {
    if (m.extractTo !== null && state.checks[i] && state.checks[i].sound) chosen.set(m.extractTo, i);
  });
  const left = members.filter((m, i) => m.extractTo !== null && !(state.checks[i] && state.checks[i].sound));
  // The ZIP so far: its chunks gathered into a Blob every 16 MB, which the
  // browser may keep on its disk.
  const parts = [];
  let chunks = [], pending = 0;
  let failure = null;
  const zip = new fflate.Zip((error, chunk) => {
    if (error) {
      failure = error;
      return;
    }
    chunks.push(chunk);
    pending += chunk.length;
    if (pending >= 16 << 20) {
      parts.push(new Blob(chunks));
      chunks = [];
      pending = 0;
    }
  });
  const files = [...chosen];
  // Each directory dated as its newest member, which it holds at any depth.
  const directoryDates = new Map();
  for (const [path, i] of files) {
    const { date } = zipDateOf(members[i].dateTime);
    const components = path.split('/');
    for (let k = 1; k < components.length; k++) {
      const dir = components.slice(0, k).join('/') + '/';
      const newest = directoryDates.get(dir);
      if (!newest || date > newest) directoryDates.set(dir, date);
    }
  }
  const directories = new Set();
  const moved = [];
  $('zip-notes').replaceChildren();
  $('zip-notes').classList.add('hidden');
  const finished = await inSlices(
    files.length,
    (n) => {
      const [path, i] = files[n];
      const components = path.split('/');
      for (let k = 1; k < components.length; k++) {
        const dir = components.slice(0, k).join('/') + '/';
        if (directories.has(dir)) continue;
        directories.add(dir);
        const entry = new fflate.ZipPassThrough(dir);
        madeOnUnix(entry, DIRECTORY_ATTRIBUTES);
        entry.mtime = directoryDates.get(dir);
        zip.add(entry);
        entry.push(new Uint8Array(0), true);
      }
      const { data } = state.reader.decode(i, 1);
      const entry = zipEntry(path, data);
      const when = zipDateOf(members[i].dateTime);
      if (!when.exact) moved.push(path + ': ' + members[i].dateTime.replace('T', ' ') + ' given as ' + when.shown);
      entry.mtime = when.date;
      madeOnUnix(entry, FILE_ATTRIBUTES);
      zip.add(entry);
      entry.push(data, true);
      if (failure) throw failure;
    },
    (from, to) => {
      $('status').textContent = 'zipping ' + files[to - 1][0] + ' (' + to + ' of ' + files.length + ')';
    },
    () => generation !== state.generation,
  );
  if (!finished) return;
  zip.end();
  if (failure) throw failure;
  const base = state.listing.path.replace(/\.[^.]*$/, '') || 'archive';
  offer(new Blob([...parts, ...chunks], { type: 'application/zip' }), base + '.zip');
  $('status').textContent = plural(chosen.size, 'file') + ' in the ZIP' +
    (left.length ? '; left out as damaged: ' + left.map((m) => m.shownName).join(', ') : '');
  if (moved.length) {
    $('zip-notes').textContent =
      'Dates a ZIP cannot hold, given the nearest it can (' + moved.length + '):\n' + moved.join('\n');
    $('zip-notes').classList.remove('hidden');
  }
}

// What member i's check found, kept and shown; text: a message's, read.
function record(i, sound, check, text) {
  state.checks[i] = { sound, check };
  if (text !== null) {
    $('message-box').classList.remove('hidden');
    $('message').textContent = text;
  }
  showCheck(i);
}

// Checks every member here, between the browser's turns: a page opened from
// a local folder, where no worker can start. { failed, decoding } (the
// milliseconds spent in the module), or null when stopped.
async function checkHere(generation) {
  const members = state.listing.members;
  let failed = 0, decoding = 0;
  const finished = await inSlices(
    members.length,
    (i) => {
      const message = members[i].message;
      const started = performance.now();
      const { sound, check, data } = state.reader.decode(i, message ? 2 : 0);
      decoding += performance.now() - started;
      if (!sound) failed++;
      record(i, sound, check, message ? new TextDecoder().decode(data) : null);
    },
    (from, to) => {
      $('status').textContent = 'checked ' + to + ' of ' + members.length;
    },
    () => generation !== state.generation,
  );
  return finished ? { failed, decoding } : null;
}

// The workers checking the archive shown, which clear() stops, and what
// waits for them (stop, called when they are stopped).
const idle = () => ({ workers: [], stop: () => {} });
let checking = idle();

function stopWorkers(pool = checking) {
  for (const worker of pool.workers) worker.terminate();
  pool.workers = [];
  if (checking === pool) checking = idle();
  const { stop } = pool;
  pool.stop = () => {};
  stop();
}

// How many workers check: one a core the browser reports, at most 8, no
// more than there are members, and no more copies of the file than fit in
// 2 GB (one at least).
function workerCount() {
  const cores = Math.min(8, navigator.hardwareConcurrency || 1);
  const copies = Math.floor(2 ** 31 / Math.max(1, state.file.size));
  return Math.max(1, Math.min(cores, copies, state.listing.members.length));
}

// Starts the workers, each with its own module (the page's, compiled once)
// over its own copy of the file, the archive opened as the page opened it.
// The pool of them; null when none can start here: a page opened from a
// local folder, a browser that refuses them, or one that fails to start.
async function startWorkers(codePage) {
  if (!/^https?:$/.test(location.protocol) || typeof Worker !== 'function') return null;
  const pool = idle();
  checking = pool;
  const module = await compileModule();
  const messages = [];
  state.listing.members.forEach((m, i) => {
    if (m.message) messages.push(i);
  });
  try {
    for (let k = workerCount(); k > 0; k--) pool.workers.push(new Worker('worker.js'));
  } catch (e) {
    stopWorkers(pool);
    return null;
  }
  const started = await new Promise((resolve) => {
    pool.stop = () => resolve(false);
    let waiting = pool.workers.length;
    for (const worker of pool.workers) {
      worker.onmessage = ({ data }) => {
        if (!data.ready) resolve(false);
        else if (--waiting === 0) resolve(true);
      };
      worker.onerror = (e) => {
        e.preventDefault();
        resolve(false);
      };
      worker.postMessage({ module, file: state.file, codePage, messages });
    }
  });
  if (!started) {
    stopWorkers(pool);
    return null;
  }
  return pool;
}

// Checks every member in the workers: each is handed a run of members at a
// time, the next when it answers, and each result is shown as it comes. A
// run holds up to a quarter of a worker's share of the members and 512 at
// most, fewer when they come to 1 MB packed, so that the workers end
// together. { failed, decoding } (the milliseconds the workers spent in
// their modules), or null when stopped.
function checkInWorkers(pool) {
  const members = state.listing.members;
  let next = 0, done = 0, failed = 0, decoding = 0;
  const most = Math.min(512, Math.ceil(members.length / (4 * pool.workers.length)));
  const run = () => {
    const from = next;
    let packed = 0;
    while (next < members.length && next - from < most && packed < 1 << 20) packed += members[next++].packedSize;
    return { from, to: next };
  };
  return new Promise((resolve, reject) => {
    pool.stop = () => resolve(null);
    const fail = (error) => {
      pool.stop = () => reject(error);
      stopWorkers(pool);
    };
    for (const worker of pool.workers) {
      worker.onmessage = ({ data }) => {
        if (pool.workers.length === 0) return; // stopped already
        if (data.error) return fail(new Error(data.error));
        data.results.forEach(({ sound, problem, text }, k) => {
          const i = data.from + k;
          if (!sound) failed++;
          record(i, sound, checkOf(members[i], sound, problem), text);
        });
        done += data.results.length;
        decoding += data.decoding;
        $('status').textContent = 'checked ' + done + ' of ' + members.length;
        if (next < members.length) worker.postMessage(run());
        else if (done === members.length) {
          pool.stop = () => resolve({ failed, decoding });
          stopWorkers(pool);
        }
      };
      worker.onerror = (e) => {
        e.preventDefault();
        fail(new Error('a worker checking the members stopped: ' + (e.message || 'no reason given')));
      };
      if (next < members.length) worker.postMessage(run());
    }
  });
}

// Members that hold less than this in all, unpacked, the page checks on its
// own: it takes about a tenth of a second at most, less than workers take
// to start, copy the file and walk its headers (20,000 empty members took
// 0.7 s in two workers, 0.25 s on the page's own thread).
const WORKERS_FROM = 8 << 20;

async function checkAll(generation, codePage) {
  const members = state.listing.members;
  const began = performance.now();
  const unpacked = members.reduce((sum, m) => sum + m.unpackedSize, 0);
  const pool = unpacked >= WORKERS_FROM ? await startWorkers(codePage) : null;
  if (generation !== state.generation) {
    if (pool) stopWorkers(pool);
    return;
  }
  const workers = pool ? pool.workers.length : 0;
  const outcome = pool ? await checkInWorkers(pool) : await checkHere(generation);
  if (!outcome || generation !== state.generation) return;
  const { failed, decoding } = outcome;
  // As sfxtool test ends its report.
  $('status').textContent = failed || state.endProblem
    ? failed + ' of ' + plural(members.length, 'member') + ' failed' +
      (state.endProblem ? '; the archive is damaged or cut short' : '')
    : 'No errors in ' + plural(members.length, 'member') + '.';
  $('save-all').disabled = false;
  $('failed-only').disabled = false;
  // For the benchmark and the test: the time spent decoding in the modules
  // (all the workers' together), the check's time from its start to its
  // end, in milliseconds, and how many workers checked (0: the page alone).
  document.body.dataset.decodeMs = decoding.toFixed(1);
  document.body.dataset.checkMs = (performance.now() - began).toFixed(1);
  document.body.dataset.checkWorkers = workers;
  document.body.dataset.state = 'checked';
}

function clear() {
  state.generation++; // what was under way for the archive before stops
  stopWorkers();
  $('messages').textContent = '';
  $('status').textContent = '';
  $('save-all').disabled = true;
  $('message-box').classList.add('hidden');
  $('message').textContent = '';
  $('zip-notes').textContent = '';
  $('zip-notes').classList.add('hidden');
  $('problem').textContent = '';
  $('problem').classList.add('hidden');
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
  // How the walk over the headers ended, when the archive is damaged or cut
  // short: in the words sfxtool list says it in, of the file's name.
  state.endProblem = state.reader.errors;
  if (state.endProblem) {
    $('problem').textContent = state.file.name + ': ' + state.endProblem;
    $('problem').classList.remove('hidden');
  }
  await checkAll(generation, codePage);
}

// The module as the page starts it (start), which a file picked or dropped
// before it has started waits for.
let starting = null;

// file: a File or a Blob with a name.
async function openFile(file) {
  clear();
  try {
    if (starting) await starting;
    if (!state.reader || state.reader.broken) state.reader = await Reader.start();
    state.file = file;
    $('filter').value = '';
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
  // A file may be picked or dropped at once: it waits for the module.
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
  $('members').tBodies[0].addEventListener('click', (e) => {
    const button = e.target.closest('button[data-save]');
    if (button) saveMember(+button.dataset.save);
  });
  $('page-first').addEventListener('click', () => turnPage(0));
  $('page-previous').addEventListener('click', () => turnPage(state.page - 1));
  $('page-next').addEventListener('click', () => turnPage(state.page + 1));
  $('page-last').addEventListener('click', () => turnPage(Infinity));
  $('failed-only').addEventListener('change', chooseView);
  $('filter').addEventListener('input', () => {
    if (state.listing) chooseView();
  });
  for (const th of $('members').tHead.rows[0].cells) {
    if (th.dataset.sort) th.querySelector('button').addEventListener('click', () => sortBy(th.dataset.sort));
  }
  $('save-all').addEventListener('click', () => saveAll().catch((e) => say(e.message)));

  starting = Reader.start().then(
    (reader) => { state.reader = reader; },
    (e) => say('The reader could not start: ' + e.message),
  );
  await starting;
  if (!state.reader) return;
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
  // Unless a file picked meanwhile is being read already.
  if (document.body.dataset.state !== 'busy') document.body.dataset.state = 'ready';
}

start();
