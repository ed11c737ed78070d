// How an extractor reads its archive's names, decided once before the run by
// the rule sfxtool's automatic choice follows: UTF-8 when every member name
// that is not plain ASCII is valid UTF-8 and at least one is not plain
// ASCII; else CP932 when every such name reads as CP932, component by
// component as the extractor finds them; else CP437. The message's text is
// not read for it (its name is plain ASCII): only the headers are, one after
// the other, their data passed over. A CP932 archive, whose two-byte
// characters are seldom valid UTF-8, keeps the rule that the byte behind a
// lead byte belongs to its character; UTF-8 names have every backslash and
// slash for a separator (RunOptions::namesAreUtf8).
//
// The rule needs nothing but the port and the core's header reader, so that
// the host extractors and the Windows one share it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/DosServices.h"

enum class NameEncoding : uint8_t { codePage437, codePage932, utf8 };

// Whether a stored name (length bytes, separators and all) reads as CP932
// without a fault, by the extractor's own converter.
typedef bool (*Cp932Judge)(const uint8_t *name, size_t length);

// Walks the member headers of the payload at the own patch block's offset in
// the file the run will read (the own file, else the fallback name), through
// dos and the core's own header reader, and closes the file again. A file
// that cannot be opened, a stub never filled in, or a header that cannot be
// read ends the walk: what was read before it decides. Without a judge
// (readsAsCp932 null) CP932 is never chosen.
NameEncoding archiveNameEncoding(DosServices &dos, Cp932Judge readsAsCp932);
