// The extractor's own file on the host. Started through the dynamic loader
// (the way round a file system mounted without exec rights), the process's
// executable is the loader, not the archive: the own file is the one mapped
// where the program's patch block lies.
#pragma once

#include <stdint.h>

#include "platform/host/FixedText.h"

// The path of the file mapped at address, as /proc/self/maps names it; false
// (path empty) when no file is mapped there or /proc cannot be read.
bool fileMappedAt(const volatile void *address, PathText &path);

// The path of the file the running program was loaded from: the file mapped
// at its patch block, else /proc/self/exe, else argv0 (null for none).
void findOwnFile(const char *argv0, PathText &path);

// Why a file cannot hold the archive, or empty.
typedef FixedText<160> OwnFileProblem;

// Whether the file at path can hold the archive that the patch block `block`
// heads: it must be longer than the block's payload offset and hold the
// block, byte for byte, as the first in front of that offset. False when the
// file cannot be opened as a regular file; otherwise true, with `problem`
// empty when it can hold the archive and saying why not when it cannot.
bool checkOwnFile(const char *path, const uint8_t *block,
                  OwnFileProblem &problem);
