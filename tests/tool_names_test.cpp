// Stored names as people read them: one table of names and code pages, each
// listed and extracted by the tool, and, where the stored bytes are kept, by
// the host program too, which must make the same tree.
#include "tool_support.h"

using namespace tooltest;

namespace {

struct NameCase {
  const char *what;
  std::string stored;
  std::string codePage; // empty: the default, auto
  std::string shown;    // as list shows it and extract writes it
};

void PrintTo(const NameCase &c, std::ostream *os) { *os << c.what; }

// Separators are found on the stored bytes, where the extractor finds them:
// 0x5C behind a lead byte is the second byte of a Shift-JIS character. A
// name that is valid Shift-JIS makes auto read the archive as CP932, any
// other non-ASCII name as CP437.
const NameCase kNames[] = {
    {"ShiftJisBelowADirectory", "DIR\\\x95\x5C.TXT", "", "DIR/表.TXT"},
    {"ShiftJisDirectory", "\x83\x5C\\\x83\x5C.TXT", "", "ソ/ソ.TXT"},
    {"HalfWidthKatakanaIsShiftJis", "SUB\\\xD0.TXT", "", "SUB/ﾐ.TXT"},
    {"NotShiftJisIsCp437", "CAF\x90.TXT", "", "CAFÉ.TXT"},
    {"Cp437Given", "SUB\\\xD0.TXT", "CP437", "SUB/╨.TXT"},
    {"Cp850GivenInLowerCase", "SUB\\\xD0.TXT", "cp850", "SUB/ð.TXT"},
    {"ByteTheCodePageLacksIsEscaped", "\x81 X.TXT", "CP932", "\\x81 X.TXT"},
    {"SlashBehindALeadByteIsEscaped", "\x82/A.TXT", "", "é\\x2FA.TXT"},
    // glibc's CP949 takes the pair A2 E8 before it refuses it: the refused
    // character starts at A2 all the same.
    {"PairIconvTakesThenRefuses", "\xA2\xE8X.TXT", "CP949", "\\xA2\\xE8X.TXT"},
    {"PairIconvTakesThenRefusesAtTheEnd", "X.\xA2\xE8", "CP949",
     "X.\\xA2\\xE8"},
    {"RawKeepsTheBytes", "DIR\\\x95\x5C.TXT", "raw", "DIR/\x95\x5C.TXT"},
    {"RawDirectory", "\x83\x5C\\\x83\x5C.TXT", "raw", "\x83\x5C/\x83\x5C.TXT"},
};

class Names : public ::testing::TestWithParam<NameCase> {};

TEST_P(Names, ListedAndExtractedConverted) {
  const NameCase &c = GetParam();
  ScratchDir dir;
  const std::string arc = wrapHostArchive(
      dir, payloadOf("", {Member::stored(c.stored, bytesOf("n"))}));
  auto withCodePage = [&c](std::vector<std::string> args) {
    if (!c.codePage.empty()) {
      args.push_back("--codepage");
      args.push_back(c.codePage);
    }
    return args;
  };

  ProgramResult r = runTool(withCodePage({"list", arc}), dir.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, " ---A " + c.shown + "\n")) << r.out;

  r = runTool(withCodePage({"extract", arc, "-d", "out", "-x"}), dir.path);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(contentOf(dir / ("out/" + c.shown)), "n");
  EXPECT_EQ(entriesOf(dir / "out").size(), 1u);
  // The console names it alike, with the separators the archive holds.
  std::string line = c.shown;
  for (char &ch : line)
    if (ch == '/')
      ch = '\\';
  EXPECT_TRUE(contains(r.out, line + " .\r\n")) << r.out;

  if (c.codePage == "raw") {
    mkdir((dir / "host").c_str(), 0755);
    r = runProgram({arc, "-x"}, dir / "host");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(contentOf(dir / ("host/" + c.shown)), "n");
    EXPECT_EQ(entriesOf(dir / "host").size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Names, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<NameCase> &info) {
                           return std::string(info.param.what);
                         });

} // namespace
