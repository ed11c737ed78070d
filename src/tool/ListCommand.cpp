// sfxtool list: the members of each archive as a table, or as one JSON
// document for programs.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "names/ControlEscapes.h"
#include "reader/JsonListing.h"
#include "tool/Command.h"
#include "tool/EachArchive.h"
#include "tool/ExitStatus.h"
#include "tool/NameFlags.h"
#include "tool/Reports.h"
#include "tool/StandardOutput.h"

namespace {

int listArchive(const std::string &path, sfx_archive *archive,
                const ListOptions &options) {
  const std::string printed = printablePath(path);
  Listing listing = *handleListing(archive);
  listing.path = path;
  const NamePatterns patterns = patternsOf(options.names, listing);
  if (!membersChosen(listing, patterns, printed))
    return exitNoMatch;
  const std::string table =
      listingTable(listing, options.showKeyword, chosenBy(patterns));
  std::fwrite(table.data(), 1, table.size(), stdout);
  flushStandardOutput();
  return reportEnd(printed, listing.endProblem()) ? 0 : 1;
}

// Each archive's table in turn: 0 when every one is sound, else 1, each
// failure reported with its file's name.
int listArchives(const std::vector<std::string> &paths,
                 const ListOptions &options) {
  return eachArchive(paths, options.names.codePage, false,
                     [&](const std::string &path, sfx_archive *archive) {
                       return listArchive(path, archive, options);
                     });
}

// The listing as one JSON document (reader/JsonListing.h): exitNoMatch when
// a pattern chooses nothing, which prints no document. A file that is no
// archive ends the command with std::runtime_error.
int listArchivesJson(const std::vector<std::string> &paths,
                     const ListOptions &options) {
  nlohmann::ordered_json archives = nlohmann::ordered_json::array();
  bool sound = true, matched = true;
  for (const std::string &path : paths) {
    const Handle archive = openArchive(path, options.names.codePage, false);
    Listing listing = *handleListing(archive.get());
    listing.path = path;
    const NamePatterns patterns = patternsOf(options.names, listing);
    if (!membersChosen(listing, patterns, printablePath(path))) {
      matched = false;
      continue;
    }
    const MemberFilter chosen = chosenBy(patterns);
    if (options.check)
      for (size_t i = 0; i < listing.members.size(); i++)
        if (chosen(listing.members[i])) {
          listing.members[i].check = checkMember(archive.get(), i, nullptr);
          listing.members[i].checked = true;
        }
    JsonOptions json;
    json.check = options.check;
    json.keyword = options.showKeyword;
    archives.push_back(listingJson(listing, json, chosen));
    reportEnd(path, listing.endProblem());
    sound = sound && listingSound(listing, options.check);
  }
  if (!matched)
    return exitNoMatch;
  const std::string document = jsonDocument(archives);
  std::fwrite(document.data(), 1, document.size(), stdout);
  return sound ? 0 : 1;
}

} // namespace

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
