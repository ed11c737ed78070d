// sfxtool stubs: the extractor stubs the tool finds, with their sizes and
// the systems they run on.
#include <cstdio>
#include <sys/stat.h>

#include "names/ControlEscapes.h"
#include "tool/Command.h"
#include "tool/HelpFormat.h"
#include "writer/StubTable.h"

namespace {

// Prints one table row for each entry of kStubKinds and then a line naming the host stub. A kind
// is shown as not installed, with the file name it would have, when findStubFile returns an empty
// path or stat fails on the path it returns. Otherwise the row gives the file's size from stat and
// its printable path. The function always returns 0.
int listStubs() {
  needStandardOutput();
  std::printf("%-14s %7s  %-50s %s\n", "Name", "Size", "Target", "File");
  for (size_t i = 0; i < kStubKindCount; i++) {
    const StubKind &kind = kStubKinds[i];
    const std::string path = findStubFile(kind);
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
      std::printf("%-14s %7s  %-50s not installed (%s)\n", kind.name, "-",
                  kind.target, kind.fileName);
    else
      std::printf("%-14s %7lld  %-50s %s\n", kind.name, (long long)st.st_size,
                  kind.target, printablePath(path).c_str());
  }
  // The closing line depends only on whether the "host" kind has a file. When it has none, or no
  // such kind is listed, the line says host means sfxstub.
  const StubKind *host = findStubKind("host");
  if (host && !findStubFile(*host).empty())
    std::printf("host is %s\n", host->name);
  else
    std::printf("host is sfxstub, the host program: this machine has no "
                "static stub\n");
  return 0;
}

} // namespace

Command addStubsCommand(CLI::App &app, const GlobalOptions &) {
  Command command;
  command.app = app.add_subcommand(
      "stubs", "List the extractor stubs that --stub takes by name, with "
               "their sizes and the systems they run on");
  command.app->footer(
      "Each stub is looked for beside sfxtool, then where an installation "
      "puts it. host is this machine's stub.");
  addExamples(*command.app, {"sfxtool stubs"});
  command.run = listStubs;
  return command;
}
