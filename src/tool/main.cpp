// sfxtool: makes, lists, tests and extracts self-extracting archives.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "names/ControlEscapes.h"
#include "platform/host/StandardFiles.h"
#include "tool/Command.h"
#include "tool/ExitStatus.h"
#include "tool/Failure.h"
#include "tool/HelpFormat.h"
#include "tool/StandardOutput.h"

namespace {

// The short names a command also answers to.
const struct {
  const char *command, *alias;
} kAliases[] = {{"list", "l"}, {"test", "t"}, {"extract", "x"}};

// The command the line names: its first word that is no option (the
// tool's own options take no value), or empty.
std::string commandWord(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    const std::string word = argv[i];
    if (word == "--")
      return i + 1 < argc ? argv[i + 1] : std::string();
    if (word.size() < 2 || word[0] != '-')
      return word;
  }
  return std::string();
}

bool isCommand(const std::vector<Command> &commands, const std::string &name) {
  for (const Command &command : commands)
    if (command.app->check_name(name))
      return true;
  return false;
}

int runCommand(int argc, char **argv) {
  CLI::App app{"sfxtool: make, list, test and extract self-extracting "
               "archives"};
  app.name("sfxtool");
  // Set before the commands are added, which take them over.
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,--help", "print this help and exit");
  app.require_subcommand(1);
  app.fallthrough();
  GlobalOptions global;
  app.add_flag("-q,--quiet", global.quiet,
               "print nothing but errors and questions");
  app.set_version_flag("--version", "sfxtool " SFX_VERSION,
                       "print the version and exit");

  // Shown in --help in this order.
  const std::vector<Command> commands = {
      addMakeCommand(app, global),    addListCommand(app, global),
      addTestCommand(app, global),    addExtractCommand(app, global),
      addPayloadCommand(app, global), addWrapCommand(app, global),
      addStubsCommand(app, global),
  };
  for (const Command &command : commands)
    command.app->group("Commands");
  for (const auto &a : kAliases)
    app.get_subcommand(a.command)->alias(a.alias);
  app.footer("sfxtool COMMAND --help tells more of each command.");
  addExamples(app, {"sfxtool make -o SETUP files", "sfxtool list SETUP",
                    "sfxtool x SETUP -d out"});

  // Nothing asked (no word, or -q alone): what can be asked, where a
  // script's output does not take it for an answer.
  bool nothingAsked = true;
  for (int i = 1; i < argc; i++)
    nothingAsked = nothingAsked && (std::string(argv[i]) == "-q" ||
                                    std::string(argv[i]) == "--quiet");
  if (nothingAsked) {
    std::fputs(app.help().c_str(), stderr);
    return exitUsage;
  }
  const std::string word = commandWord(argc, argv);
  if (!word.empty() && !isCommand(commands, word)) {
    std::fprintf(stderr,
                 "sfxtool: unknown command '%s'\n"
                 "Run sfxtool --help for the commands.\n",
                 printablePath(word).c_str());
    return exitUsage;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    return app.exit(e) == 0 ? exitSuccess : exitUsage;
  }
  try {
    for (const Command &command : commands)
      if (*command.app)
        return command.run();
  } catch (const std::exception &e) {
    flushStandardOutput();
    std::fprintf(stderr, "sfxtool: %s\n", e.what());
    return statusOf(e);
  }
  return exitSuccess;
}

} // namespace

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
  return code == exitSuccess ? exitFailure : code;
}
