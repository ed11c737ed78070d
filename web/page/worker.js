// A worker of the page: its own module over its own copy of the archive,
// opened as the page opened it, checks the runs of members the page hands
// it, one run at a time, and answers each with what it found.
//
//   { module, file, name, codePage }  answered { ready: true }
//   { from, to }                      answered { from, results, decoding }
//
// A failure is answered { error } once; the worker does nothing more then.
'use strict';

let reader = null;
let failed = false;
let work = Promise.resolve();

async function begin({ module, file, name, codePage }) {
  reader = await Reader.start(module);
  await reader.load(file);
  const { code, listing } = reader.open(name, codePage);
  if (code === 2) throw new Error(listing.refusal);
}

// Members from to to - 1, checked as the page checks them; a message's text
// comes back with it. decoding: the milliseconds spent in the module.
function check({ from, to }) {
  const results = [];
  let decoding = 0;
  for (let i = from; i < to; i++) {
    const message = reader.listing.members[i].message;
    const started = performance.now();
    const { sound, check, data } = reader.decode(i, message ? 2 : 0);
    decoding += performance.now() - started;
    results.push({ sound, check, text: message ? new TextDecoder().decode(data) : null });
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
