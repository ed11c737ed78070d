// sfxstub: the extractor as a program of the host.
#include <climits>
#include <cstdio>
#include <unistd.h>

#include "driver/Extractor.h"
#include "platform/host/HostDos.h"
#include "platform/host/StandardFiles.h"

static Extractor extractor;

int main(int argc, char **argv) {
  openClosedStandardFiles();
  std::string tail;
  if (!buildCommandTail(argc, argv, tail)) {
    std::fputs("Command line too long: DOS passes at most 126 bytes\n", stderr);
    return 1;
  }
  std::string own;
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0)
    own.assign(buffer, (size_t)n);
  else if (argc > 0)
    own = argv[0];
  HostDos dos(tail, own);
  runExtractor(extractor, dos);
}
