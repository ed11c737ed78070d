// sfxtool test: its flags and its run; the testing is ListCommands'.
#include <memory>
#include <string>
#include <vector>

#include "tool/Command.h"
#include "tool/ListCommands.h"
#include "tool/NameFlags.h"

Command addTestCommand(CLI::App &app, const GlobalOptions &global) {
  struct Flags {
    std::vector<std::string> archives;
    NameOptions names;
  };
  const auto flags = std::make_shared<Flags>();
  CLI::App *cmd = app.add_subcommand(
      "test", "Decode every member of each archive and check its CRC, "
              "writing nothing");
  cmd->add_option("FILE", flags->archives, "archives or bare payloads")
      ->required();
  addNameFlags(*cmd, flags->names, false);

  return {cmd, [flags, &global] {
            return testArchives(flags->archives, flags->names, global.quiet);
          }};
}
