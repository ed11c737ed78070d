// The page's door to the archive reader: the tool's reading code and the
// extractor's core, in one WebAssembly module. One archive is open at a time;
// texts handed back stay valid until the next call.
//
// The page calls, in this order:
//   sfx_archive_buffer(size)   room for the file, which the page fills
//   sfx_open(name, codePage)   the listing, as JSON in sfx_result()
//   sfx_decode(i, keep)        each member in turn, as often as wanted
//
// What goes wrong in an archive is said as sfxtool says it: in the result,
// and on standard error (file descriptor 2), which the page shows.
#pragma once

#include <stdint.h>

extern "C" {

// Room for an archive of size bytes, in place of the one before; the page
// writes the file's bytes there. Null when the memory cannot be had.
uint8_t *sfx_archive_buffer(uint32_t size);

// Finds the payload in the archive the buffer holds and lists its members,
// their names read in codePage: "auto", "raw" or one of sfx_code_pages().
// name is what the archive is called in the listing and in messages.
//
// Returns 0 when the archive was listed and its walk ended well, 1 when it
// was listed but is damaged, 2 when it was not listed. sfx_result() is then
// one archive of `sfxtool list --json --show-keyword` (its "path" being name)
// with "layout", the kind line as list shows it, and for each member
// "shownName", the name as list shows it (control characters escaped),
// "shownAttribute", the attribute letters as list shows them ("---A"), and
// "extractTo": the path under the output directory where extracting with
// directories puts it, "/" between its components, or null when extracting
// writes no file for it (the message, a name that leaves nothing, or a path
// too long), with "refusal" saying why. For 2 the result is
// {"refusal": why}.
int sfx_open(const char *name, const char *codePage);

// Decodes member index (as listed) and checks it as `sfxtool test` does.
// keep: 0 to drop the bytes, 1 to keep them at sfx_data(), 2 to keep them
// converted to text in the archive's code page (the message). Returns 0 when
// the member is sound, 1 when not; sfx_result() is {"crcMatched",
// "problem"} as list --json --check gives them for a member.
int sfx_decode(uint32_t index, int keep);

const char *sfx_result(void);
const uint8_t *sfx_data(void);
uint32_t sfx_data_size(void);

// The code pages names can be read in, as a JSON array, "auto" first.
const char *sfx_code_pages(void);

// Why the last call stopped short, when the module trapped; the page then
// starts the module afresh.
const char *sfx_fault(void);
}
