// The problems the reading code finds, said on standard error in the tool's
// words.
#pragma once

#include <string>

#include "reader/MemberScan.h"

// Names each pattern that chose no member ("sfxtool: PATH: no member
// matches PATTERN"); false when there is one. path is shown as given.
bool everyPatternMatched(const MemberChoice &choice, const std::string &path);

// How the scan ended, said when the archive is damaged or cut short
// ("sfxtool: PATH: PROBLEM"); true when it ended well.
bool reportEnd(const std::string &path, const MemberScanner &scan);

// The same for a problem endProblem gave; true when there is none.
bool reportEnd(const std::string &path, const std::string &problem);
