// sfxtool test: every chosen member of each archive decoded and checked
// against its CRC, nothing written.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "names/ControlEscapes.h"
#include "tool/CheckInOrder.h"
#include "tool/Command.h"
#include "tool/EachArchive.h"
#include "tool/ExitStatus.h"
#include "tool/HelpFormat.h"
#include "tool/NameFlags.h"
#include "tool/Progress.h"
#include "tool/Reports.h"
#include "tool/StandardOutput.h"

namespace {

// Returns exitNoMatch when the name patterns choose no member. It returns exitDamaged when a
// member fails its check, the data is cut short, reportEnd finds a problem at the end, or the
// listing carries any warning. Otherwise it returns exitSuccess.
int testArchive(const std::string &path, sfx_archive *archive,
                const NameOptions &names, unsigned jobs, bool quiet) {
  const std::string printed = printablePath(path);
  const Listing &listing = *handleListing(archive);
  const NamePatterns patterns = patternsOf(names, listing);
  if (!membersChosen(listing, patterns, printed))
    return exitNoMatch;
  const MemberFilter chosen = chosenBy(patterns);

  // The walk over the headers gives the progress its total.
  uint64_t total = 0;
  // The total counts only the unpacked sizes of the chosen members, so the progress reaches its
  // end when the last of them is checked. For example, chosen members of 100 and 50 bytes give a
  // total of 150.
  for (const ListedMember &m : listing.members)
    if (chosen(m))
      total += m.entry.unpackedSize;

  if (!quiet)
    std::printf("Testing %s (%s)\n", printed.c_str(), listing.kind.c_str());
  // The heading is flushed before the progress display starts, so buffered output does not come
  // out after it.
  flushStandardOutput();
  Progress progress("testing", total, quiet);
  progress.advance(0); // shown from the start

  // These are positions in listing.members. checkInOrder hands each one back to the callback as i,
  // so the callback can find the member's entry and shown name.
  std::vector<size_t> indexes;
  for (size_t i = 0; i < listing.members.size(); i++)
    if (chosen(listing.members[i]))
      indexes.push_back(i);

  // The members are checked on several threads, and said in their order, as
  // one thread says them; a member cut short ends the test.
  size_t count = 0, failed = 0;
  bool cutShort = false;
  checkInOrder(path, names.codePage, archive, indexes, jobs, &progress,
               [&](size_t i, const MemberCheck &check) {
                 const ListedMember &m = listing.members[i];
                 count++;
                 progress.setItem(m.shown);
                 // cutShort is overwritten for each member, so it describes the latest one. Once
                 // it is true, the callback returns false and no later member is checked, so it
                 // stays true after the walk.
                 cutShort = check.fault == MemberFault::dataCutShort;
                 if (!check.sound()) {
                   failed++;
                   // The progress line is cleared before each report, so the report does not land
                   // in the middle of it.
                   progress.clear();
                   std::printf("FAILED  %s: %s\n", m.shown.c_str(),
                               checkText(check).c_str());
                 } else if (!quiet) {
                   progress.clear();
                   std::printf("OK      %s%s\n", m.shown.c_str(),
                               m.entry.carriesCrc ? "" : " (no CRC to check)");
                 }
                 flushStandardOutput();
                 return !cutShort;
               });
  progress.finish();
  // The end of the archive is checked only when no member was cut short. A problem there, shown by
  // reportEnd returning false, is reported in the same way as a cut-short archive.
  if (!cutShort)
    cutShort = !reportEnd(printed, listing.endProblem());
  if (failed || cutShort) {
    // For example, one failure among three members prints "1 of 3 members failed."
    std::printf("%zu of %zu member%s failed%s.\n", failed, count,
                count == 1 ? "" : "s",
                cutShort ? "; the archive is damaged or cut short" : "");
    return exitDamaged;
  }
  // Another reading of the file finds another payload: a decoy, or damage.
  if (!listing.warnings.empty()) {
    std::printf("Failed: %s.\n", listing.warnings.front().c_str());
    return exitDamaged;
  }
  if (!quiet)
    std::printf("No errors in %zu member%s.\n", count, count == 1 ? "" : "s");
  return exitSuccess;
}

// Each archive tested in turn, each failure reported with its file's name.
int testArchives(const std::vector<std::string> &paths,
                 const NameOptions &names, unsigned jobs, bool quiet) {
  // eachArchive opens each path in turn and calls testArchive on it. How the per-archive statuses
  // combine into one exit status is decided by eachArchive.
  return eachArchive(paths, names.codePage, quiet,
                     [&](const std::string &path, sfx_archive *archive) {
                       return testArchive(path, archive, names, jobs, quiet);
                     });
}

} // namespace

// The flags live in a shared_ptr, so the run closure still reaches them after this function
// returns, and CLI11 writes the parsed values into them. global is captured by reference and must
// outlive the returned Command.
Command addTestCommand(CLI::App &app, const GlobalOptions &global) {
  struct Flags {
    std::vector<std::string> archives;
    NameOptions names;
    unsigned jobs = defaultJobs();
  };
  const auto flags = std::make_shared<Flags>();
  CLI::App *cmd = app.add_subcommand(
      "test", "Decode every member of each archive and check its CRC, "
              "writing nothing");
  cmd->add_option("FILE", flags->archives, "archives or bare payloads")
      ->required();
  addNameFlags(*cmd, flags->names, false);
  // CLI::Range rejects a job count outside 1 to 1024 before the run starts.
  cmd->add_option("-j,--jobs", flags->jobs,
                  "members decoded at once, each on a thread of its own; "
                  "the report is the same whatever the number")
      ->type_name("N")
      ->default_str("one per core")
      ->check(CLI::Range(1u, 1024u));
  addExamples(*cmd, {"sfxtool test SETUP.EXE",
                     "sfxtool test -q -n '*.TXT' SETUP.EXE OTHER.EXE"});

  return {cmd, [flags, &global] {
            return testArchives(flags->archives, flags->names, flags->jobs,
                                global.quiet);
          }};
}
