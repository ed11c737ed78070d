// sfxtool list: the members of each archive as a table, their names alone,
// or one JSON document for programs.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "names/ControlEscapes.h"
#include "reader/JsonListing.h"
#include "tool/Command.h"
#include "tool/EachArchive.h"
#include "tool/ExitStatus.h"
#include "tool/HelpFormat.h"
#include "tool/NameFlags.h"
#include "tool/Reports.h"
#include "tool/StandardOutput.h"

namespace {

// The chosen members' names as the table shows them, one a line.
std::string namesOnly(const Listing &listing, const MemberFilter &chosen) {
  // Each chosen member's shown name ends in a newline, so the text is empty when no member is
  // chosen.
  std::string names;
  for (const ListedMember &m : listing.members)
    if (chosen(m))
      names += m.shown + "\n";
  return names;
}

int listArchive(const std::string &path, sfx_archive *archive,
                const ListOptions &options, bool names) {
  const std::string printed = printablePath(path);
  // The listing is copied so its path can be set without touching the handle's own listing.
  Listing listing = *handleListing(archive);
  listing.path = path;
  const NamePatterns patterns = patternsOf(options.names, listing);
  // A pattern that chooses nothing ends this archive before any of it is printed.
  if (!membersChosen(listing, patterns, printed))
    return exitNoMatch;
  const MemberFilter chosen = chosenBy(patterns);
  const std::string text =
      names ? namesOnly(listing, chosen)
            : listingTable(listing, options.showKeyword, chosen);
  // The whole text goes out in one write and is flushed before the end report, so the report on
  // standard error comes after it.
  std::fwrite(text.data(), 1, text.size(), stdout);
  flushStandardOutput();
  // The table is printed even when the header walk ended badly; that only changes the status to
  // exitDamaged.
  return reportEnd(printed, listing.endProblem()) ? exitSuccess : exitDamaged;
}

// Each archive's table, or its names, in turn; each failure reported with
// its file's name.
int listArchives(const std::vector<std::string> &paths,
                 const ListOptions &options, bool names) {
  return eachArchive(paths, options.names.codePage, names,
                     [&](const std::string &path, sfx_archive *archive) {
                       return listArchive(path, archive, options, names);
                     });
}

// The listing as one JSON document (reader/JsonListing.h): exitNoMatch when
// a pattern chooses nothing, which prints no document. A file that cannot be
// opened or is no archive ends the command with FileRefused.
int listArchivesJson(const std::vector<std::string> &paths,
                     const ListOptions &options) {
  nlohmann::ordered_json archives = nlohmann::ordered_json::array();
  bool sound = true, matched = true;
  for (const std::string &path : paths) {
    // namedRefusal is off: a file that cannot be opened throws out of the loop, and because the
    // document is printed only after every archive has been read, nothing is printed.
    const Handle archive = openArchive(path, options.names.codePage, false);
    Listing listing = *handleListing(archive.get());
    listing.path = path;
    const NamePatterns patterns = patternsOf(options.names, listing);
    if (!membersChosen(listing, patterns, printablePath(path))) {
      // An archive whose patterns miss is left out, but the rest are still read, so every miss is
      // reported before exitNoMatch.
      matched = false;
      continue;
    }
    const MemberFilter chosen = chosenBy(patterns);
    // With --check, only the chosen members are decoded, with no progress shown.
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
    // reportEnd only reports here; the status comes from listingSound.
    reportEnd(path, listing.endProblem());
    sound = sound && listingSound(listing, options.check);
  }
  if (!matched)
    return exitNoMatch;
  const std::string document = jsonDocument(archives);
  std::fwrite(document.data(), 1, document.size(), stdout);
  return sound ? exitSuccess : exitDamaged;
}

} // namespace

Command addListCommand(CLI::App &app, const GlobalOptions &) {
  // The flags live in a shared struct because the parser holds references into it, and the run
  // callback reads them after addListCommand has returned.
  struct Flags {
    std::vector<std::string> archives;
    ListOptions list;
    bool json = false;
    bool names = false;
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
                "with --json: decode every member and say whether its CRC "
                "matched")
      ->needs(json);
  cmd->add_flag("-1,--names", flags->names,
                "print only the names, one a line, as the table shows them")
      ->excludes(json)
      ->excludes("--show-keyword");
  addExamples(*cmd,
              {"sfxtool list SETUP.EXE", "sfxtool list -1 -n '*.TXT' SETUP.EXE",
               "sfxtool list --json --check SETUP.EXE"});

  // The Command pairs the subcommand with the work that runs once parsing has filled in the flags.
  return {cmd, [flags] {
            needStandardOutput();
            return flags->json ? listArchivesJson(flags->archives, flags->list)
                               : listArchives(flags->archives, flags->list,
                                              flags->names);
          }};
}
