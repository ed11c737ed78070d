// A worker of the page: its own module over its own copy of the archive,
// opened as the page opened it (its headers walked, no listing made), checks
// the runs of members the page hands it, one run at a time, and answers each
// with what it found. messages: the indices of the members that are the
// archive's message, whose text comes back with their check.
//
//   { module, file, codePage, messages }  answered { ready: true }
//   { from, to }                          answered { from, results, decoding }
//
// A failure is answered { error } once; the worker does nothing more then.
'use strict';

let reader = null;
let messages = new Set();
let failed = false;
let work = Promise.resolve();

async function begin({ module, file, codePage, messages: given }) {
  messages = new Set(given);
  reader = await Reader.start(module);
  await reader.load(file);
  const code = reader.openArchive(codePage);
  if (code !== SFX_OK) throw new Error(reader.problem(code));
}

// Members from to to - 1, checked as the page checks them: { sound,
// problem, text }. decoding: the milliseconds spent in the module.
function check({ from, to }) {
  const results = [];
  let decoding = 0;
  for (let i = from; i < to; i++) {
    const message = messages.has(i);
    const started = performance.now();
    const { sound, problem, data } = reader.read(i, message ? 2 : 0);
    decoding += performance.now() - started;
    results.push({ sound, problem, text: message ? new TextDecoder().decode(data) : null });
  }
  return { from, results, decoding };
}

onmessage = ({ data }) => {
  work = work.then(async () => {
    if (failed) return;
    try {
      if (data.module) {
        await begin(data);
        postMessage({ ready: true });
      } else {
        postMessage(check(data));
      }
    } catch (e) {
      failed = true;
      postMessage({ error: e.message || String(e) });
    }
  });
};
