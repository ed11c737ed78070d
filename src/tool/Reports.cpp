/*
 * Writes the reader's findings to standard error, each prefixed with the tool's name and the
 * archive's path, and reduces them to a true or false result.
 */
#include "tool/Reports.h"

#include <cstdio>

bool everyPatternMatched(const std::vector<std::string> &unmatched,
                         bool allExcluded, const std::string &path) {
  for (const std::string &p : unmatched)
    std::fprintf(stderr, "sfxtool: %s: no member matches %s\n", path.c_str(),
                 printableName(p).c_str());
  // The exclusion message appears only when every pattern matched, so a run with an unmatched
  // pattern names only that pattern.
  if (unmatched.empty() && allExcluded)
    std::fprintf(stderr,
                 "sfxtool: %s: --exclude leaves out every member chosen\n",
                 path.c_str());
  return unmatched.empty() && !allExcluded;
}

bool everyPatternMatched(const MemberChoice &choice, const std::string &path) {
  return everyPatternMatched(choice.unmatchedPatterns(), choice.allExcluded(),
                             path);
}

bool reportEnd(const std::string &path, const std::string &problem) {
  if (!problem.empty())
    std::fprintf(stderr, "sfxtool: %s: %s\n", path.c_str(), problem.c_str());
  return problem.empty();
}
