// sfxstub: the extractor as a program of the host.
#include <cstdio>

#include "archive/StubInfo.h"
#include "driver/Extractor.h"
#include "names/ControlEscapes.h"
#include "platform/host/HostDos.h"
#include "platform/host/OwnFile.h"
#include "platform/host/StandardFiles.h"

static Extractor extractor;

// The file the core will read, the own file or else the fallback name, must
// hold this extractor's archive: a file that ends where its members should
// start would otherwise read as an archive without members. A stub never
// filled in is left to the core, which reports it.
static bool ownFileHoldsTheArchive(const std::string &own) {
  if (payloadOffset() == 0)
    return true;
  uint8_t block[kStubInfoSize];
  for (uint8_t i = 0; i < kStubInfoSize; i++)
    block[i] = stubInfo[i];
  std::string problem;
  for (const std::string &path : {own, std::string(fallbackName())}) {
    if (path.empty() || !checkOwnFile(path, block, problem))
      continue;
    if (problem.empty())
      return true;
    std::fprintf(stderr, "%s: %s\n", escapeControls(path, false).c_str(),
                 problem.c_str());
    return false;
  }
  return true; // none can be opened: the core says so
}

int main(int argc, char **argv) {
  openClosedStandardFiles();
  std::string tail;
  if (!buildCommandTail(argc, argv, tail)) {
    std::fputs("Command line too long: DOS passes at most 126 bytes\n", stderr);
    return 1;
  }
  const std::string own = findOwnFile(argc > 0 ? argv[0] : nullptr);
  if (!ownFileHoldsTheArchive(own))
    return 1;
  HostDos dos(tail, own);
  runExtractor(extractor, dos);
}
