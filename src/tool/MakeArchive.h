// sfxtool make: files and directory trees become the members of a new
// self-extracting file (or of a bare payload behind any stub).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encode/Method1Encoder.h"

struct MakeOptions {
  std::string output;        // "-": standard output
  std::string stub = "host"; // host, dos or the path of a stub
  std::string keyword;
  std::string messageFile; // empty: no message member
  std::string autorunFile; // empty: no auto-run batch
  bool store = false;      // method 0 for every member
  int level = kDefaultLevel;
  bool quiet = false;
  bool followLinks = false; // symbolic links among the paths: else skipped
  std::string mtime;        // every member's time; empty: each file's own
  unsigned threads = 0;     // at work at once; 0: one per core
  std::vector<std::string> paths;
  // For a DOS stub only: the code page names and the message are converted
  // to (empty: CP437), whether names DOS cannot take get short ones, where
  // the list of short names goes (a file, - for standard output; empty:
  // nowhere) and whether it becomes the member NAMES.TXT.
  std::string codePage;
  bool shortNames = false;
  std::string nameMap;
  bool nameMapMember = false;
};

// The member that lists the short names given (--name-map-member).
const char kNameMapMember[] = "NAMES.TXT";

// Checks every input first and reports in one std::runtime_error, before
// anything is written, all that the archive cannot hold, and an output that
// is one of the inputs or lies inside an input directory; the output appears
// only once it is complete (see AtomicFile).
void makeArchive(const MakeOptions &options);
