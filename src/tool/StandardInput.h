// An archive named "-" is read from standard input. The extractor's core and
// the library open an archive by its path and seek in it, so standard input
// is copied once to a private temporary file (in $TMPDIR, else /tmp: made
// new with O_EXCL, mode 0600), which every "-" then names. The copy is
// removed when the process exits, and when SIGINT, SIGTERM, SIGQUIT, SIGHUP
// or SIGPIPE ends it.
#pragma once

#include <string>

// The path to open for an archive named name: name itself, or the copy of
// standard input for "-", made the first time (std::runtime_error when it
// cannot be).
std::string archivePath(const std::string &name);
