// sfxstub: the extractor as a program of the host, with the C library alone
// (the static extractors are this program linked against musl).
#include <string.h>
#include <unistd.h>

#include "archive/StubInfo.h"
#include "driver/Extractor.h"
#include "names/NameBytes.h"
#include "platform/host/HostDos.h"
#include "platform/host/NameRule.h"
#include "platform/host/OwnFile.h"
#include "platform/host/StandardFiles.h"

static Extractor extractor;

static void say(const char *text, size_t length) {
  while (length > 0) {
    const ssize_t n = write(STDERR_FILENO, text, length);
    if (n <= 0)
      return;
    text += n;
    length -= (size_t)n;
  }
}

// The file the core will read, the own file or else the fallback name, must
// hold this extractor's archive: a file that ends where its members should
// start would otherwise read as an archive without members. A stub never
// filled in is left to the core, which reports it.
static bool ownFileHoldsTheArchive(const char *own) {
  if (payloadOffset() == 0)
    return true;
  uint8_t block[kStubInfoSize];
  for (uint8_t i = 0; i < kStubInfoSize; i++)
    block[i] = stubInfo[i];
  const char *paths[] = {own, fallbackName()};
  for (const char *path : paths) {
    OwnFileProblem problem;
    if (!*path || !checkOwnFile(path, block, problem))
      continue;
    if (problem.empty())
      return true;
    char shown[4 * PATH_MAX];
    const size_t made =
        escapeControlsTo(path, strlen(path), false, shown, sizeof shown);
    say(shown, made < sizeof shown ? made : sizeof shown);
    say(": ", 2);
    say(problem.c_str(), problem.size());
    say("\n", 1);
    return false;
  }
  return true; // none can be opened: the core says so
}

int main(int argc, char **argv) {
  openClosedStandardFiles();
  CommandTail tail;
  if (!buildCommandTail(argc, argv, tail)) {
    static const char text[] =
        "Command line too long: DOS passes at most 126 bytes\n";
    say(text, sizeof text - 1);
    return 1;
  }
  PathText own;
  findOwnFile(argc > 0 ? argv[0] : nullptr, own);
  if (!ownFileHoldsTheArchive(own.c_str()))
    return 1;
  HostDos dos(tail.c_str(), own.c_str());
  // Names in UTF-8 are written as their bytes, which are the host's own;
  // only their separators are found by another rule.
  if (archiveNamesAreUtf8(dos)) {
    dos.readNamesAsUtf8();
    extractor.run.options.namesAreUtf8 = true;
  }
  runExtractor(extractor, dos);
}
