// sfxtool list: its flags and its run; the listings are ListCommands'.
#include <memory>
#include <string>
#include <vector>

#include "tool/Command.h"
#include "tool/ListCommands.h"
#include "tool/NameFlags.h"

Command addListCommand(CLI::App &app, const GlobalOptions &) {
  struct Flags {
    std::vector<std::string> archives;
    ListOptions list;
    bool json = false;
  };
  const auto flags = std::make_shared<Flags>();
  ListOptions &list = flags->list;
  CLI::App *cmd =
      app.add_subcommand("list", "List the members of each archive");
  cmd->add_option("FILE", flags->archives, "archives or bare payloads")
      ->required();
  addNameFlags(*cmd, list.names, false);
  cmd->add_flag("--show-keyword", list.showKeyword,
                "print the auto-run keyword itself");
  CLI::Option *json = cmd->add_flag("--json", flags->json,
                                    "print the listing as one JSON document");
  cmd->add_flag("--check", list.check,
                "decode every member and say whether its CRC matched")
      ->needs(json);

  return {cmd, [flags] {
            needStandardOutput();
            return flags->json ? listArchivesJson(flags->archives, flags->list)
                               : listArchives(flags->archives, flags->list);
          }};
}
