// What sfxtool list and test share: each archive named on the command line
// opened through the C library, the members patterns choose, and a member's
// check.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/Handle.h"
#include "reader/MemberScan.h"
#include "sfx/sfx.h"

using Handle = std::unique_ptr<sfx_archive, decltype(&sfx_archive_free)>;

// The archive at path opened through the C library, its names read in
// codePage. What fails is thrown in the tool's words: a file that cannot be
// opened or is no archive as FileRefused (reader/FileRefused.h), named by its
// path when namedRefusal is set; anything else as std::runtime_error.
Handle openArchive(const std::string &path, const std::string &codePage,
                   bool namedRefusal);

// The members patterns choose, and the patterns that choose none of
// listing's members.
MemberFilter chosenBy(const std::vector<std::string> &patterns);
std::vector<std::string> unmatchedIn(const Listing &listing,
                                     const std::vector<std::string> &patterns);

// Decodes and checks member index of archive, its data counted to progress.
MemberCheck checkMember(sfx_archive *archive, size_t index,
                        ProgressSink *progress);

// Runs one command over each archive in turn, a blank line between their
// reports unless quiet; each run gives an exit status (tool/ExitStatus.h).
// A file that is no archive, or cannot be read, is reported and the next one
// taken. With several archives, those that failed are named together at the
// end. exitSuccess when every run succeeded, else the status of the first
// that did not.
using ArchiveCommand =
    std::function<int(const std::string &path, sfx_archive *archive)>;
int eachArchive(const std::vector<std::string> &paths,
                const std::string &codePage, bool quiet,
                const ArchiveCommand &run);
