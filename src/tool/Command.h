// One sfxtool command: its options, their flags and its run function live in
// the command's own file, which adds it to the command line; main does
// nothing but add the commands, parse and run the one chosen.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <string>

// What every command is given besides its own flags.
struct GlobalOptions {
  bool quiet = false; // -q: nothing but errors and questions
};

struct Command {
  CLI::App *app = nullptr;  // the subcommand, owned by the parser
  std::function<int()> run; // run once parsing chose it: the exit status
};

// Each adds its subcommand to app. The options live in the returned run
// function's closure; global is read only when the command runs.
Command addMakeCommand(CLI::App &app, const GlobalOptions &global);
Command addListCommand(CLI::App &app, const GlobalOptions &global);
Command addTestCommand(CLI::App &app, const GlobalOptions &global);
Command addExtractCommand(CLI::App &app, const GlobalOptions &global);
Command addPayloadCommand(CLI::App &app, const GlobalOptions &global);
Command addWrapCommand(CLI::App &app, const GlobalOptions &global);
Command addStubsCommand(CLI::App &app, const GlobalOptions &global);

// A command whose output is standard output has nowhere to write it when
// standard output was closed at start-up: it is refused before any work
// (std::runtime_error).
void needStandardOutput();
