// sfxtool extract and sfxtool payload: the archive's own extractor, run on
// the host over any archive the tool recognises, and the raw payload.
#pragma once

#include <string>

struct ExtractOptions {
  std::string archive;
  std::string directory; // empty: the current directory
  bool keepPaths = false;
  bool restoreAttributes = false;
  bool quiet = false;
};

// Runs the core extraction driver and ends the process with its exit code;
// throws std::runtime_error before it starts when the archive is not one.
[[noreturn]] void extractArchive(const ExtractOptions &options);

// Writes the payload of an archive, from its keyword to its end, to out.
void writePayload(const std::string &archive, const std::string &out);
