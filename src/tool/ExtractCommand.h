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
  std::string archive;   // "-": standard input
  std::string directory; // empty: the current directory
  NameOptions names;
  bool keepPaths = true; // false: every file in the output directory
  bool restoreAttributes = false;
  bool toStdout = false; // the chosen members' data alone, to standard output
  Overwrite overwrite = Overwrite::ask;
  bool yes = false;       // the message's question answered Y
  bool keepGoing = false; // past a damaged member, to the archive's end
  bool verbose = false;   // each member's line beside the progress line
  bool quiet = false;
};

// Runs the core extraction driver and returns its exit status (ExitStatus.h):
// exitNoArchive when the archive cannot be opened or is none, exitNoMatch
// when a pattern chooses nothing (both before anything is written),
// exitDamaged when a member or a header was damaged, exitIncomplete when the
// message's question was answered N, exitFailure for the rest (a file that
// cannot be written). Throws std::runtime_error when the output directory
// cannot be made or entered. The working directory is the caller's again
// afterwards.
int extractArchive(const ExtractOptions &options);

// The chosen members' data, one after the other, to standard output, each
// decoded and checked as test does it; the message member is not among them.
// Returns the exit status as extractArchive does: exitDamaged when a member
// fails (what was written of it stays written; the next ones are written
// when going on).
int extractToStdout(const ExtractOptions &options);
