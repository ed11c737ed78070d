/*
 * Registers the member-choosing options shared by list, test and extract on a CLI11 subcommand.
 * Each option writes into the given NameOptions through references that the callbacks keep, so
 * names must outlive parsing.
 */
#include "tool/NameFlags.h"

#include <string>

#include "names/NameCodec.h"

void addNameFlags(CLI::App &cmd, NameOptions &names, bool positional) {
  const char *patternHelp = "members to take: shell patterns (*, ?, [...]) "
                            "over the names list shows";
  // extract takes its patterns as positional NAME arguments. The other commands use -n/--name, one
  // value per flag, which leaves the positional arguments to the archive paths.
  if (positional)
    cmd.add_option("NAME", names.patterns, patternHelp);
  else
    cmd.add_option("-n,--name", names.patterns,
                   std::string(patternHelp) + "; may be repeated")
        ->type_name("PATTERN")
        ->allow_extra_args(false);
  cmd.add_option("--exclude", names.excludes,
                 "leave out the members this pattern matches, of those "
                 "chosen; may be repeated")
      ->type_name("PATTERN")
      ->allow_extra_args(false);
  // Case: ignored in a DOS code page, kept in UTF-8, unless one of these
  // (the last one given).
  cmd.add_flag_callback(
      "--ignore-case", [&names] { names.patternCase = PatternCase::ignored; },
      "patterns ignore the case of ASCII letters (the default in a DOS "
      "code page)");
  // Both case flags set the same field, so whichever flag comes last on the command line wins.
  cmd.add_flag_callback(
      "--case-sensitive", [&names] { names.patternCase = PatternCase::kept; },
      "patterns tell upper from lower case (the default in UTF-8)");
  cmd.add_option("--codepage", names.codePage,
                 "the names' code page: CP437, CP932, UTF-8, any other "
                 "iconv knows, raw (bytes as stored) or auto (UTF-8, CP932 "
                 "or CP437, from the names and the message)")
      ->type_name("NAME")
      ->capture_default_str()
      ->check([](const std::string &codePage) {
        // Runs at parse time. An empty string accepts the value; any other string is the error
        // CLI11 reports. raw and auto pass without opening a charset.
        return NameCodec::known(codePage)
                   ? std::string()
                   : "iconv knows no code page " + codePage;
      });
}
