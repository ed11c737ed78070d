#include "tool/ExtractorLayout.h"

#include <cstdio>

#include "names/ControlEscapes.h"

// What the archive's own extractor reads is taken; a reading that finds
// another payload is said, as list says it.
ArchiveLayout layoutOf(const ArchiveImage &image, const std::string &path) {
  ArchiveLayout layout = recogniseArchive(image.data(), image.size());
  if (!layout.disagreement.empty())
    std::fprintf(stderr, "sfxtool: %s: warning: %s\n",
                 printablePath(path).c_str(), layout.disagreement.c_str());
  return layout;
}
