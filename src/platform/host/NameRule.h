// Whether the host extractor reads its archive's names as UTF-8, decided
// once before the run: by the rule sfxtool's automatic choice follows, every
// member name that is not plain ASCII is valid UTF-8 and at least one is not
// plain ASCII. The message's text is not read for it (its name is plain
// ASCII): only the headers are, one after the other, their data passed over.
// A CP932 archive, whose two-byte characters are seldom valid UTF-8, keeps
// the rule that the byte behind a lead byte belongs to its character.
#pragma once

#include "port/DosServices.h"

// Walks the member headers of the payload at the own patch block's offset in
// the file the run will read (the own file, else the fallback name), through
// dos and the core's own header reader, and closes the file again. A file
// that cannot be opened, a stub never filled in, or a header that cannot be
// read ends the walk: what was read before it decides.
bool archiveNamesAreUtf8(DosServices &dos);
