// The layout of an archive as its own extractor reads it, for the commands
// that take what the extractor would: extract and payload.
#pragma once

#include <string>

#include "reader/ArchiveImage.h"

// What the archive's own extractor reads is taken; a reading that finds
// another payload is said on standard error, path naming the archive.
ArchiveLayout layoutOf(const ArchiveImage &image, const std::string &path);
