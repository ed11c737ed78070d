// Members of an archive decoded and checked on several threads, each with a
// handle of its own on the file, their results handed back one by one in the
// order of the members, as one thread alone would hand them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "reader/MemberWalk.h"
#include "reader/ProgressSink.h"
#include "sfx/sfx.h"

// The threads to use when the user names no number: one per core.
unsigned defaultJobs();

// Said of each member checked, on the calling thread; false stops the work
// (no later member is said).
using CheckReport = std::function<bool(size_t index, const MemberCheck &)>;

// Checks members indexes of archive, the archive at path opened with
// codePage, on up to jobs threads: archive serves one of them, the others
// open the file again. report is called for each member in the order of
// indexes as soon as it and every one before it are done; no more than a
// few members per thread are ever done ahead of the one last reported.
// progress is told of the data decoded, from whichever thread, while report
// is never running. What a check throws is thrown here at its member's
// turn, the threads stopped first. With jobs 1 everything runs on the
// calling thread.
void checkInOrder(const std::string &path, const std::string &codePage,
                  sfx_archive *archive, const std::vector<size_t> &indexes,
                  unsigned jobs, ProgressSink *progress,
                  const CheckReport &report);
