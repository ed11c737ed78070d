// Where a member is written: its stored name, stripped of its directories
// unless they are kept, behind the output directory given on the command
// line.
//
// Stored names come from the archive and are not trusted: whatever they hold,
// a member lands under the output directory (the prefix, or the current
// directory without one).
//   - A kept name loses a drive (a letter and a colon) and the separators at
//     its front, and every "." and ".." component; a run of separators counts
//     as one, the first of them kept as stored.
//   - A stripped name that is "." or ".." is empty, and one that starts with
//     a drive loses it when no prefix stands in front (behind a prefix the
//     colon is just a byte of the file name, and DOS refuses it).
//   - A name ends at its first NUL byte, as DOS would read it.
// A name left empty gives the prefix alone, a path that ends with a separator
// or is empty, which no file can be created under: the driver reports that as
// a write error rather than writing somewhere else.
//
// Separators are found as RunOptions::namesAreUtf8 says: the byte behind a
// lead byte belongs to its two-byte character, unless the names are UTF-8.
#pragma once

#include <stdint.h>

#include "archive/MemberHeader.h"
#include "output/RunOptions.h"
#include "port/DosServices.h"

// The longest output path, NUL not counted.
const uint8_t kMaxPathLength = kPathBufferSize - 2;

// The output path for a member, NUL-terminated, in options.pathBuffer behind
// the prefix; a null pointer when it would be longer than kMaxPathLength. No
// byte past that limit is written.
const char *buildOutputPath(RunOptions &options, const MemberHeader &header);

// The auto-run batch's output path: its stored name in place in the header
// area, ended at its first separator (or NUL) so that the batch always lands
// in the current directory, where the command interpreter looks for it.
char *batchOutputPath(const RunOptions &options, MemberHeader &header);

// Makes every directory along path, from its second character on, and turns
// each separator into a backslash on the way, every one of them when
// namesAreUtf8 (RunOptions). Failures are passed over.
void makeDirectories(DosServices &dos, char *path, bool namesAreUtf8);
