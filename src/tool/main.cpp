// sfxtool: makes, lists, tests and extracts self-extracting archives.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/host/StandardFiles.h"
#include "tool/Command.h"
#include "tool/StandardOutput.h"

static int runCommand(int argc, char **argv) {
  CLI::App app{"sfxtool: make, list, test and extract self-extracting "
               "archives"};
  app.name("sfxtool");
  app.require_subcommand(1);
  app.fallthrough();
  GlobalOptions global;
  app.add_flag("-q,--quiet", global.quiet,
               "print nothing but errors and questions");
  app.set_version_flag("--version", "sfxtool " SFX_VERSION);

  // Shown in --help in this order.
  const std::vector<Command> commands = {
      addMakeCommand(app, global),    addListCommand(app, global),
      addTestCommand(app, global),    addExtractCommand(app, global),
      addPayloadCommand(app, global), addWrapCommand(app, global),
      addStubsCommand(app, global),
  };

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  try {
    for (const Command &command : commands)
      if (*command.app)
        return command.run();
  } catch (const std::exception &e) {
    flushStandardOutput();
    std::fprintf(stderr, "sfxtool: %s\n", e.what());
    return 1;
  }
  return 0;
}

int main(int argc, char **argv) {
  // Writes to a standard output that was closed fail, as they would have.
  openClosedStandardFiles(ClosedOutputs::refused);
  const int code = runCommand(argc, argv);
  // What stdio still holds, and the close, are part of the command's work:
  // an answer that never arrived is a failure.
  const std::string fault = closeStandardOutput();
  if (fault.empty())
    return code;
  std::fprintf(stderr, "sfxtool: cannot write standard output: %s\n",
               fault.c_str());
  return code == 0 ? 1 : code;
}
