// sfxtool extract: the archive's own extractor, run on the host over any
// archive the tool recognises, or the chosen members' data alone.
#pragma once

#include <string>

#include "reader/MemberScan.h"

// What to do with a file that is already there.
enum class Overwrite {
  ask,    // the extractor's question
  always, // replaced without a question
  never,  // kept: the question is answered N
};

struct ExtractOptions {
  std::string archive;
  std::string directory; // empty: the current directory
  NameOptions names;
  bool keepPaths = false;
  bool restoreAttributes = false;
  bool toStdout = false; // the chosen members' data alone, to standard output
  Overwrite overwrite = Overwrite::ask;
  bool quiet = false;
};

// Runs the core extraction driver and returns its exit code; throws
// std::runtime_error before it starts when the archive is not one. A pattern
// that chooses nothing gives exit code 1 before anything is written. The
// working directory is the caller's again afterwards.
int extractArchive(const ExtractOptions &options);

// The chosen members' data, one after the other, to standard output, each
// decoded and checked as test does it; the message member is not among them.
// Returns the exit code: 1 when a member fails (what was written of it stays
// written) or a pattern chooses nothing.
int extractToStdout(const ExtractOptions &options);
