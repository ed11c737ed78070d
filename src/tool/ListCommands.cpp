/*
 * Lists and tests archives opened through the C library's sfx_archive handles. eachArchive opens
 * each path in turn, runs a list or test step on the handle and collects the ones that failed, so
 * one bad file does not stop the rest; the JSON listing instead reads every archive first and
 * prints a single document. Members are chosen by chosenBy's name patterns and decoded by
 * checkMember, which leaves damage in the returned check and throws other library errors. The exit
 * codes here are 0 or 1.
 */
#include "tool/ListCommands.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "library/Handle.h"
#include "names/ControlEscapes.h"
#include "reader/JsonListing.h"
#include "tool/Progress.h"
#include "tool/Reports.h"
#include "tool/StandardOutput.h"

namespace {

using Handle = std::unique_ptr<sfx_archive, decltype(&sfx_archive_free)>;

// The archive at path opened through the C library, its names read in
// codePage. What fails is thrown as std::runtime_error in the tool's words:
// a file that is no archive named by its path when namedRefusal is set.
Handle openArchive(const std::string &path, const std::string &codePage,
                   bool namedRefusal) {
  // The handle frees itself through sfx_archive_free; a null from sfx_archive_new is taken as lack
  // of memory.
  Handle archive(sfx_archive_new(), &sfx_archive_free);
  if (!archive)
    throw std::bad_alloc();
  const int result =
      sfx_archive_open_path(archive.get(), path.c_str(), codePage.c_str());
  // Lack of memory is thrown as std::bad_alloc, which eachArchive's catch of std::runtime_error
  // does not take, so it ends the whole command.
  if (result == SFX_ERROR_MEMORY)
    throw std::bad_alloc();
  if (result != SFX_OK) {
    const std::string problem = sfx_archive_problem(archive.get());
    // Only a file that is not an archive gets its path in front, and only when namedRefusal asks
    // for it; other problems carry the library's text alone.
    throw std::runtime_error(result == SFX_ERROR_NOT_ARCHIVE && namedRefusal
                                 ? printablePath(path) + ": " + problem
                                 : problem);
  }
  return archive;
}

// The members patterns choose, and the patterns that choose none of
// listing's members.
MemberFilter chosenBy(const std::vector<std::string> &patterns) {
  // The filter holds patterns by reference, so the vector must outlive it.
  return [&patterns](const ListedMember &m) {
    return patternsChoose(patterns, m.shown);
  };
}

std::vector<std::string> unmatchedIn(const Listing &listing,
                                     const std::vector<std::string> &patterns) {
  std::vector<std::string> names;
  for (const ListedMember &m : listing.members)
    names.push_back(m.shown);
  return unmatchedPatterns(patterns, names);
}

// Decodes and checks member index of archive, its data counted to progress.
MemberCheck checkMember(sfx_archive *archive, size_t index,
                        ProgressSink *progress) {
  MemberCheck check;
  const int result =
      handleReadMember(archive, index, nullptr, progress, &check);
  if (result == SFX_ERROR_MEMORY)
    throw std::bad_alloc();
  // A damaged member is not thrown: its fault stays in the returned check for the caller to
  // report.
  if (result != SFX_OK && result != SFX_ERROR_DAMAGED)
    throw std::runtime_error(sfx_archive_problem(archive));
  return check;
}

int listArchive(const std::string &path, sfx_archive *archive,
                const ListOptions &options) {
  const std::string printed = printablePath(path);
  const Listing &listing = *handleListing(archive);
  // A pattern that chooses none of this archive's members fails it before the table is printed.
  if (!everyPatternMatched(unmatchedIn(listing, options.names.patterns),
                           printed))
    return 1;
  const std::string table = listingTable(listing, printed, options.showKeyword,
                                         chosenBy(options.names.patterns));
  std::fwrite(table.data(), 1, table.size(), stdout);
  flushStandardOutput();
  return reportEnd(printed, listing.endProblem()) ? 0 : 1;
}

int testArchive(const std::string &path, sfx_archive *archive,
                const NameOptions &names, bool quiet) {
  const std::string printed = printablePath(path);
  const Listing &listing = *handleListing(archive);
  if (!everyPatternMatched(unmatchedIn(listing, names.patterns), printed))
    return 1;
  const MemberFilter chosen = chosenBy(names.patterns);

  // The walk over the headers gives the progress its total.
  uint64_t total = 0;
  // The total is the sum of the chosen members' unpacked sizes, read from the headers before any
  // data is decoded.
  for (const ListedMember &m : listing.members)
    if (chosen(m))
      total += m.entry.unpackedSize;

  if (!quiet)
    std::printf("Testing %s (%s)\n", printed.c_str(), listing.kind.c_str());
  flushStandardOutput();
  Progress progress("testing", total, quiet);
  progress.advance(0); // shown from the start

  size_t count = 0, failed = 0;
  bool cutShort = false;
  for (size_t i = 0; i < listing.members.size(); i++) {
    const ListedMember &m = listing.members[i];
    if (!chosen(m))
      continue;
    count++;
    const MemberCheck check = checkMember(archive, i, &progress);
    // Only the member just tested sets cutShort, since the loop stops at the first member whose
    // data is cut short.
    cutShort = check.fault == MemberFault::dataCutShort;
    if (!check.sound()) {
      failed++;
      // The progress line is cleared before a member's line is printed so the two do not run
      // together.
      progress.clear();
      std::printf("FAILED  %s: %s\n", m.shown.c_str(),
                  checkText(check).c_str());
    } else if (!quiet) {
      progress.clear();
      std::printf("OK      %s%s\n", m.shown.c_str(),
                  m.entry.carriesCrc ? "" : " (no CRC to check)");
    }
    flushStandardOutput();
    if (cutShort)
      break;
  }
  progress.finish();
  // The header walk's own ending is reported only when no member was already cut short.
  if (!cutShort)
    cutShort = !reportEnd(printed, listing.endProblem());
  if (failed || cutShort) {
    // Example: one bad member among three prints "1 of 3 members failed.".
    std::printf("%zu of %zu member%s failed%s.\n", failed, count,
                count == 1 ? "" : "s",
                cutShort ? "; the archive is damaged or cut short" : "");
    return 1;
  }
  // A listing warning fails the test even when every member passed; only the first warning is
  // printed.
  if (!listing.warnings.empty()) {
    std::printf("Failed: %s.\n", listing.warnings.front().c_str());
    return 1;
  }
  if (!quiet)
    std::printf("No errors in %zu member%s.\n", count, count == 1 ? "" : "s");
  return 0;
}

// Runs one command over each archive in turn, a blank line between their
// reports unless quiet. A file that is no archive, or cannot be read, is
// reported and the next one taken. With several archives, those that failed
// are named together at the end.
using ArchiveCommand =
    std::function<int(const std::string &path, sfx_archive *archive)>;

int eachArchive(const std::vector<std::string> &paths,
                const std::string &codePage, bool quiet,
                const ArchiveCommand &run) {
  std::vector<std::string> failed;
  bool reported = false;
  for (const std::string &path : paths) {
    // code starts at 1 so a file that throws while opening or running counts as failed.
    int code = 1;
    try {
      const Handle archive = openArchive(path, codePage, true);
      // The blank line goes only between archives that opened, since reported is set just after
      // the first one opens.
      if (reported && !quiet)
        std::printf("\n");
      reported = true;
      code = run(path, archive.get());
    } catch (const std::runtime_error &e) {
      // Standard output is flushed before the message goes to standard error, so the two appear in
      // order.
      flushStandardOutput();
      std::fprintf(stderr, "sfxtool: %s\n", e.what());
    }
    flushStandardOutput();
    if (code != 0)
      failed.push_back(path);
  }
  if (failed.empty())
    return 0;
  // The summary is printed only when more than one path was given: three files with two failing
  // give "2 of 3 archives failed: A.EXE, C.EXE".
  if (paths.size() > 1) {
    std::string names;
    for (const std::string &path : failed)
      names += (names.empty() ? "" : ", ") + printablePath(path);
    std::fprintf(stderr, "sfxtool: %zu of %zu archives failed: %s\n",
                 failed.size(), paths.size(), names.c_str());
  }
  return 1;
}

} // namespace

int listArchives(const std::vector<std::string> &paths,
                 const ListOptions &options) {
  return eachArchive(paths, options.names.codePage, false,
                     [&](const std::string &path, sfx_archive *archive) {
                       return listArchive(path, archive, options);
                     });
}

int testArchives(const std::vector<std::string> &paths,
                 const NameOptions &names, bool quiet) {
  return eachArchive(paths, names.codePage, quiet,
                     [&](const std::string &path, sfx_archive *archive) {
                       return testArchive(path, archive, names, quiet);
                     });
}

int listArchivesJson(const std::vector<std::string> &paths,
                     const ListOptions &options) {
  nlohmann::ordered_json archives = nlohmann::ordered_json::array();
  bool sound = true, matched = true;
  // One filter serves every archive, since the patterns are the same for all.
  const MemberFilter chosen = chosenBy(options.names.patterns);
  for (const std::string &path : paths) {
    // An archive that cannot be opened throws out of the loop before any document is printed.
    const Handle archive = openArchive(path, options.names.codePage, false);
    Listing listing = *handleListing(archive.get());
    if (!everyPatternMatched(unmatchedIn(listing, options.names.patterns),
                             printablePath(path))) {
      matched = false;
      continue;
    }
    if (options.check)
      for (size_t i = 0; i < listing.members.size(); i++)
        if (chosen(listing.members[i])) {
          listing.members[i].check = checkMember(archive.get(), i, nullptr);
          listing.members[i].checked = true;
        }
    JsonOptions json;
    json.check = options.check;
    json.keyword = options.showKeyword;
    archives.push_back(listingJson(listing, path, json, chosen));
    reportEnd(path, listing.endProblem());
    sound = sound && listingSound(listing, options.check);
  }
  // Any archive whose patterns missed makes the status 1 and prints no document, even though the
  // other archives were read.
  if (!matched)
    return 1;
  const std::string document = jsonDocument(archives);
  std::fwrite(document.data(), 1, document.size(), stdout);
  return sound ? 0 : 1;
}
