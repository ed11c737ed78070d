// Which members patterns take: the NAME patterns, --exclude, and whether
// the case of ASCII letters counts, by the archive's code page or as the
// user says; the progress line's text.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "reader/MemberScan.h"
#include "tool/Progress.h"

namespace {

// The four names cover upper case, a path under SUB, mixed case, and a non-ASCII first letter. Ä
// is two UTF-8 bytes in this source file.
const std::vector<std::string> kNames = {"README.TXT", "SUB/BIG.BIN",
                                         "SUB/notes.txt", "Älter.txt"};

// patterns, excludes and rule go into NameOptions. codePage is given separately. taken lists the
// expected names in kNames order.
struct PatternCaseRow {
  const char *what;
  std::vector<std::string> patterns, excludes;
  PatternCase rule;
  const char *codePage;
  std::vector<std::string> taken;
};

// A row is named by what it shows, not by its bytes.
void PrintTo(const PatternCaseRow &row, std::ostream *os) { *os << row.what; }

class PatternsTake : public ::testing::TestWithParam<PatternCaseRow> {};

TEST_P(PatternsTake, TheMembersExpected) {
  const PatternCaseRow &row = GetParam();
  NameOptions options;
  options.patterns = row.patterns;
  options.excludes = row.excludes;
  options.patternCase = row.rule;
  // Under byCodePage, the code page string decides whether ASCII case folds. The CP437 and CP932
  // rows fold, while the UTF-8 and raw rows keep case.
  const NamePatterns patterns(options, row.codePage);
  std::vector<std::string> taken;
  // taken is filled in kNames order, so each row's expected list must keep that order.
  for (const std::string &name : kNames)
    if (patterns.chooses(name))
      taken.push_back(name);
  EXPECT_EQ(taken, row.taken);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PatternsTake,
    ::testing::Values(
        PatternCaseRow{"none take every member",
                       {},
                       {},
                       PatternCase::byCodePage,
                       "CP437",
                       kNames},
        PatternCaseRow{"a DOS code page ignores case",
                       {"*.txt"},
                       {},
                       PatternCase::byCodePage,
                       "CP437",
                       {"README.TXT", "SUB/notes.txt", "Älter.txt"}},
        PatternCaseRow{"CP932 is a DOS code page",
                       {"readme.*"},
                       {},
                       PatternCase::byCodePage,
                       "CP932",
                       {"README.TXT"}},
        PatternCaseRow{"UTF-8 keeps case",
                       {"*.txt"},
                       {},
                       PatternCase::byCodePage,
                       "UTF-8",
                       {"SUB/notes.txt", "Älter.txt"}},
        PatternCaseRow{"raw bytes keep case",
                       {"*.TXT"},
                       {},
                       PatternCase::byCodePage,
                       "raw",
                       {"README.TXT"}},
        PatternCaseRow{"--ignore-case in UTF-8",
                       {"sub/*"},
                       {},
                       PatternCase::ignored,
                       "UTF-8",
                       {"SUB/BIG.BIN", "SUB/notes.txt"}},
        PatternCaseRow{"--case-sensitive in a DOS code page",
                       {"sub/*", "README.*"},
                       {},
                       PatternCase::kept,
                       "CP437",
                       {"README.TXT"}},
        PatternCaseRow{"only ASCII letters fold",
                       {"ä*"},
                       {},
                       PatternCase::ignored,
                       "CP437",
                       {}},
        PatternCaseRow{"a class folds with its letters",
                       {"[r]*"},
                       {},
                       PatternCase::byCodePage,
                       "CP437",
                       {"README.TXT"}},
        PatternCaseRow{"exclusions leave out of every member",
                       {},
                       {"SUB/*"},
                       PatternCase::byCodePage,
                       "UTF-8",
                       {"README.TXT", "Älter.txt"}},
        PatternCaseRow{"exclusions after the patterns, case by the same rule",
                       {"*.txt", "SUB/*"},
                       {"sub/*.TXT", "readme*"},
                       PatternCase::byCodePage,
                       "CP437",
                       {"SUB/BIG.BIN", "Älter.txt"}},
        PatternCaseRow{"exclusions keep case in UTF-8",
                       {},
                       {"readme*", "*.bin"},
                       PatternCase::byCodePage,
                       "UTF-8",
                       kNames}),
    [](const ::testing::TestParamInfo<PatternCaseRow> &info) {
      // The test name keeps only letters and digits from what, so "--ignore-case in UTF-8" becomes
      // ignorecaseinUTF8. Casting to unsigned char keeps isalnum defined for bytes above 127.
      std::string name;
      for (const char *c = info.param.what; *c; c++)
        if (std::isalnum((unsigned char)*c))
          name += *c;
      return name;
    });

// In CP437, readme.txt and *.BIN each match a name despite the case, so only nothing* is
// unmatched. In UTF-8, readme.txt keeps its case and matches nothing as well.
TEST(PatternsMatchNothing, NamedByTheirOwnCaseRule) {
  NameOptions options;
  options.patterns = {"readme.txt", "*.BIN", "nothing*"};
  options.excludes = {"*"};
  // The exclusions do not make a pattern unmatched: it matched a name.
  EXPECT_EQ(NamePatterns(options, "CP437").unmatched(kNames),
            (std::vector<std::string>{"nothing*"}));
  EXPECT_EQ(NamePatterns(options, "UTF-8").unmatched(kNames),
            (std::vector<std::string>{"readme.txt", "nothing*"}));
}

TEST(PatternsMatchNothing, ExclusionsThatLeaveNone) {
  NameOptions options;
  // With no exclusions nothing is left out. *.TXT alone folds onto the three .txt names but leaves
  // SUB/BIG.BIN, so the result is false.
  EXPECT_FALSE(allExcluded(NamePatterns(options, "CP437"), kNames));
  options.excludes = {"*.TXT"};
  EXPECT_FALSE(allExcluded(NamePatterns(options, "CP437"), kNames));
  options.patterns = {"*.txt"};
  // *.txt takes three names and *.TXT, folded in CP437, excludes all three. In UTF-8, *.txt takes
  // SUB/notes.txt and Älter.txt, and *.TXT matches neither.
  EXPECT_TRUE(allExcluded(NamePatterns(options, "CP437"), kNames));
  EXPECT_FALSE(allExcluded(NamePatterns(options, "UTF-8"), kNames));
  // An archive of no members is left with none by no exclusion.
  EXPECT_FALSE(allExcluded(NamePatterns(options, "CP437"), {}));
}

TEST(ProgressLine, SaysHowFarHowFastAndWhat) {
  // 1500000 of 3000000 is 50%, shown in decimal megabytes. Over 2.0 seconds the rate is 750000
  // B/s, shown as 750.0 kB/s, and two spaces separate the name.
  EXPECT_EQ(
      progressLine("extracting", 1500000, 3000000, 2.0, "SUB/BIG.BIN", 79),
      "extracting  50% (1.5 MB of 3.0 MB, 750.0 kB/s)  SUB/BIG.BIN");
  // No rate before half a second; nothing of total: all done.
  EXPECT_EQ(progressLine("testing", 0, 0, 0.1, "", 79),
            "testing 100% (0 B of 0 B)");
}

TEST(ProgressLine, StaysWithinTheWidth) {
  const std::string item = "DIR/" + std::string(200, 'x') + "/ÄND.TXT";
  for (size_t width : {20, 40, 79, 200}) {
    SCOPED_TRACE(width);
    const std::string line =
        progressLine("extracting", 5, 10, 1.0, item, width);
    size_t columns = 0;
    // UTF-8 continuation bytes (10xxxxxx) are not counted, so each code point counts as one column
    // and Ä counts once.
    for (unsigned char c : line)
      columns += (c & 0xC0) != 0x80;
    EXPECT_LE(columns, width);
    // The end of the name is kept: it tells one member from the next.
    if (width >= 79) {
      // "...x" marks the cut after which the tail of the run of x's is kept. The last 8 bytes are
      // ÄND.TXT, since Ä takes two bytes.
      EXPECT_NE(line.find("...x"), std::string::npos) << line;
      EXPECT_EQ(line.substr(line.size() - 8), "ÄND.TXT") << line;
    }
  }
}

} // namespace
