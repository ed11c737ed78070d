/*
 * Opens each archive named on the command line through the C library, turning its result codes
 * into the tool's exceptions, and runs a command over it. eachArchive catches what an open or a
 * run throws as std::runtime_error, reports it on standard error and keeps the first failing
 * status. Patterns over a listing's shown names choose members; checkMember lets a damaged member
 * through in its returned check.
 */
#include "tool/EachArchive.h"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <sys/stat.h>

#include "names/ControlEscapes.h"
#include "reader/FileRefused.h"
#include "reader/JsonListing.h"
#include "reader/MemberScan.h"
#include "tool/Failure.h"
#include "tool/Reports.h"
#include "tool/StandardInput.h"
#include "tool/StandardOutput.h"

Handle openArchive(const std::string &path, const std::string &codePage,
                   bool namedRefusal) {
  // The library reads a pipe or a device to its end; the tool takes regular
  // files alone, as its other commands do, and standard input ("-") through
  // a copy.
  const std::string file = archivePath(path);
  // When stat itself fails the path is left to the library's open, which gives its own problem.
  struct stat st;
  if (stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw FileRefused(FileFault::cannotOpen,
                      "not a regular file: " + printablePath(path));
  Handle archive(sfx_archive_new(), &sfx_archive_free);
  if (!archive)
    throw std::bad_alloc();
  const int result =
      sfx_archive_open_path(archive.get(), file.c_str(), codePage.c_str());
  // Memory comes first; any other code but the two below becomes a plain runtime_error with the
  // library's text.
  if (result == SFX_ERROR_MEMORY)
    throw std::bad_alloc();
  if (result != SFX_OK) {
    const std::string problem = sfx_archive_problem(archive.get());
    if (result == SFX_ERROR_NOT_ARCHIVE)
      throw FileRefused(FileFault::notArchive,
                        namedRefusal ? printablePath(path) + ": " + problem
                                     : problem);
    if (result == SFX_ERROR_IO)
      throw FileRefused(FileFault::cannotOpen, problem);
    throw std::runtime_error(problem);
  }
  return archive;
}

NamePatterns patternsOf(const NameOptions &names, const Listing &listing) {
  return NamePatterns(names, listing.codePage);
}

MemberFilter chosenBy(const NamePatterns &patterns) {
  return
      [patterns](const ListedMember &m) { return patterns.chooses(m.shown); };
}

bool membersChosen(const Listing &listing, const NamePatterns &patterns,
                   const std::string &path) {
  std::vector<std::string> names;
  for (const ListedMember &m : listing.members)
    names.push_back(m.shown);
  return everyPatternMatched(patterns.unmatched(names),
                             allExcluded(patterns, names), path);
}

MemberCheck checkMember(sfx_archive *archive, size_t index,
                        ProgressSink *progress) {
  MemberCheck check;
  const int result =
      handleReadMember(archive, index, nullptr, progress, &check);
  if (result == SFX_ERROR_MEMORY)
    throw std::bad_alloc();
  // SFX_ERROR_DAMAGED is not thrown: the damage stays in check for the caller to report, so only
  // other failures end the command.
  if (result != SFX_OK && result != SFX_ERROR_DAMAGED)
    throw std::runtime_error(sfx_archive_problem(archive));
  return check;
}

int eachArchive(const std::vector<std::string> &paths,
                const std::string &codePage, bool quiet,
                const ArchiveCommand &run) {
  std::vector<std::string> failed;
  int status = exitSuccess;
  bool reported = false;
  for (const std::string &path : paths) {
    // A caught exception sets the code through statusOf; std::bad_alloc is no runtime_error, so it
    // leaves this loop uncaught.
    int code = exitFailure;
    try {
      const Handle archive = openArchive(path, codePage, true);
      // The blank line goes only between reports: an archive that fails to open prints none and
      // does not count as reported.
      if (reported && !quiet)
        std::printf("\n");
      reported = true;
      code = run(path, archive.get());
    } catch (const std::runtime_error &e) {
      // Flushed first so that what the run printed comes before its error.
      flushStandardOutput();
      std::fprintf(stderr, "sfxtool: %s\n", e.what());
      code = statusOf(e);
    }
    flushStandardOutput();
    if (code != exitSuccess) {
      failed.push_back(path);
      // The first failure's status is kept: runs giving 0, 3, 4 return 3, with two paths named.
      if (status == exitSuccess)
        status = code;
    }
  }
  if (failed.empty())
    return exitSuccess;
  if (paths.size() > 1) {
    std::string names;
    for (const std::string &path : failed)
      names += (names.empty() ? "" : ", ") + printablePath(path);
    std::fprintf(stderr, "sfxtool: %zu of %zu archives failed: %s\n",
                 failed.size(), paths.size(), names.c_str());
  }
  return status;
}
