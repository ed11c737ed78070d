// The problems the reading code finds, said on standard error with the
// archive's name (the words are the reader's: reader/MemberWalk.h).
#pragma once

#include <string>
#include <vector>

#include "reader/MemberScan.h"

// Names each pattern that chose no member ("sfxtool: PATH: no member
// matches PATTERN"), or says that the exclusions left out every member the
// patterns chose; false when either is so. path is shown as given.
bool everyPatternMatched(const std::vector<std::string> &unmatched,
                         bool allExcluded, const std::string &path);
bool everyPatternMatched(const MemberChoice &choice, const std::string &path);

// Says a problem of the archive at path ("sfxtool: PATH: PROBLEM"): how the
// walk over its headers ended, when it is damaged or cut short. True when
// there is none.
bool reportEnd(const std::string &path, const std::string &problem);
