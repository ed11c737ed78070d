// Stored names as people read them: one table of names and code pages, each
// listed and extracted by the tool, and, where the code page is the
// automatic one, by the host program too, which must make the same tree.
#include "tool_support.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/stat.h>

#include "PayloadBuilder.h"
#include "names/NameCodec.h"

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
// 0x5C behind a lead byte is the second byte of a Shift-JIS character. In
// UTF-8 every backslash separates, the same bytes split: 0x88 0x5C is the
// end of "ト" and a separator, 0x95 0x5C the end of "ĕ" and a separator,
// where CP932 reads 表. A name that is valid UTF-8 makes auto read the
// archive as UTF-8 (also when it is valid Shift-JIS too), one that is valid
// Shift-JIS as CP932, any other non-ASCII name as CP437.
const NameCase kNames[] = {
    {"Utf8SplitsBehind0x88", "\xE3\x83\x88\\\xE8\xAA\xAC.TXT", "", "ト/説.TXT"},
    {"Cp932Keeps0x88WithTheBackslash", "\xE3\x83\x88\\\xE8\xAA\xAC.TXT",
     "CP932", "繝\\x88\\隱ｬ.TXT"},
    {"ValidAsBothSplitsAsUtf8", "\xC4\x95\\X.TXT", "", "ĕ/X.TXT"},
    {"ValidAsBothOneCharacterInCp932", "\xC4\x95\\X.TXT", "CP932", "ﾄ表X.TXT"},
    {"Utf8GivenInLowerCase", "Документы\\отчёт.txt", "utf-8",
     "Документы/отчёт.txt"},
    {"BytesUtf8LacksAreEscaped", "caf\xC3\xA9\\\xE3\x83.TXT", "UTF-8",
     "café/\\xE3\\x83.TXT"},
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

  // The host program reads the names as auto does, and writes and shows
  // them alike.
  if (c.codePage.empty()) {
    mkdir((dir / "host").c_str(), 0755);
    r = runProgram({arc, "-x"}, dir / "host");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(contentOf(dir / ("host/" + c.shown)), "n");
    EXPECT_EQ(entriesOf(dir / "host").size(), 1u);
    EXPECT_TRUE(contains(r.out, line + " .\r\n")) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Names, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<NameCase> &info) {
                           return std::string(info.param.what);
                         });

// What auto reads an archive in, by its names and its message: UTF-8 when
// every one that is not plain ASCII is valid UTF-8, else CP932 when every
// such one is valid Shift-JIS, else CP437, which an archive of plain ASCII
// reads in too.
struct AutoCase {
  const char *what;
  std::vector<std::string> names;
  std::vector<std::string> texts; // the message
  const char *codePage;
};

const AutoCase kAutoCases[] = {
    {"AllAscii", {"A.TXT", "DIR\\B.TXT"}, {"Read me.\r\n"}, "CP437"},
    {"NoNamesAtAll", {}, {}, "CP437"},
    {"Utf8Names", {"café.txt", "ドキュメント\\説明.txt", "A.TXT"}, {}, "UTF-8"},
    {"ShiftJisNames",
     {"\x93\xFA\x96\x7B.TXT", "DIR\\\x95\x5C.TXT"},
     {},
     "CP932"},
    {"Cp437Names", {"CAF\x90.TXT"}, {}, "CP437"},
    {"ValidAsBothIsUtf8", {"caf\xC3\xA9.TXT"}, {}, "UTF-8"},
    {"OneShiftJisNameAmongUtf8",
     {"caf\xC3\xA9.TXT", "\x93\xFA\x96\x7B.TXT"},
     {},
     "CP932"},
    {"OneCp437NameAmongUtf8", {"café.txt", "CAF\x90.TXT"}, {}, "CP437"},
    {"Utf8MessageBehindAsciiNames", {"A.TXT"}, {"Café crème\r\n"}, "UTF-8"},
    {"ShiftJisMessageBehindAsciiNames",
     {"A.TXT"},
     {"\x93\xFA\x96\x7B"},
     "CP932"},
    {"Cp437MessageSpoilsUtf8Names",
     {"café.txt"},
     {"Caf\x82 cr\x8Ame"},
     "CP437"},
    {"AsciiMessageLeavesTheNamesToChoose",
     {"\x93\xFA.TXT"},
     {"Go on?"},
     "CP932"},
};

// The code page list --json names for its only archive.
std::string codePageListed(const std::string &json) {
  return nlohmann::json::parse(json)["archives"][0]["codePage"];
}

TEST(AutoCodePage, ChoosesByTheNamesAndTheMessage) {
  for (const AutoCase &c : kAutoCases) {
    EXPECT_EQ(NameCodec::automaticCodePage(c.names, c.texts), c.codePage)
        << c.what;
    const NameCodec codec("auto", c.names, c.texts);
    EXPECT_EQ(codec.codePage(), c.codePage) << c.what;
    EXPECT_EQ(codec.twoByteRule(), std::string(c.codePage) != "UTF-8")
        << c.what;
  }
}

// The tool chooses by the message too, which sfxtool list --json names.
TEST(AutoCodePage, TheMessageCountsForEveryReader) {
  for (const AutoCase &c : kAutoCases) {
    if (c.names.empty())
      continue;
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    std::vector<Member> members;
    for (const std::string &text : c.texts)
      members.push_back(Member::stored("!", Bytes(text.begin(), text.end())));
    for (const std::string &name : c.names)
      members.push_back(Member::stored(name, bytesOf("n")));
    const std::string arc = wrapHostArchive(dir, payloadOf("", members));
    const ProgramResult r = runTool({"list", "--json", arc}, dir.path);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(codePageListed(r.out), c.codePage) << r.out;
  }
}

// Names read as UTF-8: each component between every backslash, the rule
// of the code page in use deciding, in readable() and where a file lands.
TEST(Utf8Names, EveryBackslashSeparatesOnlyInUtf8) {
  const std::string stored = "\xE3\x83\x88\\\xC4\x95\\x"; // ト\ĕ\x
  const NameCodec utf8("UTF-8", {});
  EXPECT_EQ(utf8.readable(stored), "ト/ĕ/x");
  const NameCodec cp932("CP932", {});
  EXPECT_EQ(cp932.readable(stored), "繝\\x88\\ﾄ表x");
  const NameCodec raw("raw", {});
  EXPECT_TRUE(raw.twoByteRule());
  EXPECT_EQ(raw.readable(stored), stored);
}

// A tree of UTF-8 names whose directories end in bytes a DOS code page
// takes for lead bytes (0x8B of "ы", 0x88 of "ト").
const std::vector<TreeFile> kUtf8Tree = {
    {"café.txt", bytesOf("coffee\n"), 0},
    {"Документы/отчёт.txt", bytesOf("report\n"), 0},
    {"ドキュメント/説明.txt", bytesOf("explanation\n"), 0},
    {"テスト/b.txt", bytesOf("b\n"), 0},
};

// The host archive of files, its names as make stores them: the host's
// bytes, a backslash between directories.
std::string wrapTree(const ScratchDir &dir, const std::vector<TreeFile> &files,
                     const std::string &name) {
  std::vector<Member> members;
  for (const TreeFile &f : files) {
    std::string stored = f.path;
    for (char &c : stored)
      if (c == '/')
        c = '\\';
    members.push_back(Member::stored(stored, f.data));
  }
  return wrapHostArchive(dir, payloadOf("", members), name);
}

// Every file below root by its path from root, with its bytes; a directory
// by its path and a slash.
void collectTree(const std::string &root, const std::string &below,
                 std::map<std::string, std::string> &found) {
  for (const std::string &name : entriesOf(root + "/" + below)) {
    const std::string path = below.empty() ? name : below + "/" + name;
    struct stat st;
    if (lstat((root + "/" + path).c_str(), &st) != 0)
      continue;
    if (S_ISDIR(st.st_mode)) {
      found[path + "/"] = "";
      collectTree(root, path, found);
    } else {
      found[path] = contentOf(root + "/" + path);
    }
  }
}

std::map<std::string, std::string> treeOf(const std::string &root) {
  std::map<std::string, std::string> found;
  collectTree(root, "", found);
  return found;
}

// A tree of UTF-8 names as make stores them for the host stub, listed,
// tested and extracted by sfxtool with the automatic code page: the same
// names and bytes come back.
TEST(Utf8Names, ATreeOfUtf8NamesComesBackAsItWas) {
  ScratchDir dir;
  const std::vector<TreeFile> &files = kUtf8Tree;
  writeTree(dir / "tree", files);
  const std::string arc = wrapTree(dir, files, "UTF8.EXE");

  ProgramResult r = runTool({"list", arc}, dir.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const TreeFile &f : files)
    EXPECT_TRUE(contains(r.out, " ---A " + f.path + "\n")) << r.out;
  r = runTool({"list", "--json", arc}, dir.path);
  EXPECT_EQ(codePageListed(r.out), "UTF-8") << r.out;
  r = runTool({"test", arc}, dir.path);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

  r = runTool({"extract", arc, "-d", "out", "-x"}, dir.path);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(entriesOf(dir / "out"),
            (std::set<std::string>{"café.txt", "Документы", "ドキュメント",
                                   "テスト"}));
  for (const TreeFile &f : files) {
    Bytes got;
    EXPECT_TRUE(readBytes(dir / ("out/" + f.path), got)) << f.path;
    EXPECT_EQ(got, f.data) << f.path;
    EXPECT_TRUE(contains(r.out, f.path.substr(0, f.path.find('/')))) << r.out;
  }
  EXPECT_TRUE(contains(r.out, "ドキュメント\\説明.txt .\r\n")) << r.out;

  // Without directories each file lands by its last component alone.
  r = runTool({"extract", arc, "-d", "flat", "-j"}, dir.path);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(
      entriesOf(dir / "flat"),
      (std::set<std::string>{"café.txt", "отчёт.txt", "説明.txt", "b.txt"}));

  // A pattern chooses by the names as listed.
  r = runTool({"extract", arc, "-d", "chosen", "-x", "ドキュメント/*"},
              dir.path);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(contentOf(dir / "chosen/ドキュメント/説明.txt"), "explanation\n");
  EXPECT_EQ(entriesOf(dir / "chosen"), std::set<std::string>{"ドキュメント"});
}

// The host stub reads the archive's names as UTF-8 by the tool's automatic
// rule, and so makes the tree sfxtool extract makes, with and without
// directories and below a prefix.
TEST(Utf8Names, TheHostStubMakesTheToolsTree) {
  ScratchDir dir;
  const std::string arc = wrapTree(dir, kUtf8Tree, "UTF8.EXE");
  struct Case {
    std::vector<std::string> stubArgs; // run in stub<i>
    std::string stubOut;               // where its files land there
    std::vector<std::string> toolArgs; // given with -d tool<i>
    std::string expectedFile;          // a file each must have made
  };
  const Case cases[] = {
      {{"-x"}, "", {"-x"}, "ドキュメント/説明.txt"},
      {{}, "", {"-j"}, "説明.txt"},
      {{"-x", "-eдир"}, "дир", {"-x"}, "テスト/b.txt"},
  };
  for (size_t i = 0; i < std::size(cases); i++) {
    const Case &c = cases[i];
    SCOPED_TRACE(i);
    const std::string stub = dir / ("stub" + std::to_string(i));
    const std::string tool = dir / ("tool" + std::to_string(i));
    mkdir(stub.c_str(), 0755);
    if (!c.stubOut.empty())
      mkdir((stub + "/" + c.stubOut).c_str(), 0755);
    std::vector<std::string> argv = {arc};
    argv.insert(argv.end(), c.stubArgs.begin(), c.stubArgs.end());
    ProgramResult r = runProgram(argv, stub);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<std::string> args = {"extract", arc, "-d", tool};
    args.insert(args.end(), c.toolArgs.begin(), c.toolArgs.end());
    r = runTool(args, dir.path);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto made = treeOf(c.stubOut.empty() ? stub : stub + "/" + c.stubOut);
    EXPECT_EQ(made, treeOf(tool));
    EXPECT_EQ(made.count(c.expectedFile), 1u);
  }
}

// One name that is no UTF-8 keeps the two-byte rule for the host stub: 0x88
// 0x5C is one character (no Shift-JIS one: the names are CP437's, where
// 0x88 is "ê"), and the backslash behind the 0x88 of a name that would be
// valid UTF-8 ("ト") separates nothing either. The stub makes the tool's
// tree.
TEST(Utf8Names, TheHostStubKeepsTheTwoByteRuleForOtherNames) {
  const std::string lead = "\x88\x5C.TXT";
  const std::vector<std::vector<std::string>> cases = {
      {lead},
      {"café.txt", lead},
      {lead, "テスト\\b.txt"},
  };
  for (const std::vector<std::string> &names : cases) {
    SCOPED_TRACE(names.back());
    ScratchDir dir;
    std::vector<Member> members;
    for (const std::string &name : names)
      members.push_back(Member::stored(name, bytesOf(name)));
    const std::string arc = wrapHostArchive(dir, payloadOf("", members));
    mkdir((dir / "out").c_str(), 0755);
    ProgramResult r = runProgram({arc, "-x"}, dir / "out");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    r = runTool({"extract", arc, "-d", "tool", "-x"}, dir.path);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto made = treeOf(dir / "out");
    EXPECT_EQ(made, treeOf(dir / "tool"));
    EXPECT_EQ(made.size(), names.size());
    EXPECT_EQ(contentOf(dir / "out/ê\\.TXT"), lead);
  }
}

// An archive of plain ASCII names made by make for the host stub reads as
// it always did, and comes back whole.
// make takes the UTF-8 tree for an extractor that reads UTF-8 names as such
// (the host's, and the Windows one), and the archive gives it back through
// its own extractor and through sfxtool alike.
TEST(Utf8Names, MakeStoresTheTreeTheHostStubGivesBack) {
  ScratchDir dir;
  writeTree(dir / "tree", kUtf8Tree);
  ProgramResult r = runTool({"make", "-q", "-o", "UTF8", "tree"}, dir.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string stub = dir / "stub";
  mkdir(stub.c_str(), 0755);
  r = runProgram({dir / "UTF8", "-x"}, stub);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  r = runTool({"extract", "UTF8", "-d", "tool", "-x"}, dir.path);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const auto made = treeOf(stub);
  EXPECT_EQ(made, treeOf(dir / "tool"));
  for (const TreeFile &f : kUtf8Tree)
    EXPECT_EQ(made.count(f.path), 1u) << f.path;

  r = runTool({"make", "-o", "WIN.EXE", "--stub", "windows-x86_64", "tree"},
              dir.path);
  if (!contains(r.err, "no sfxstub-windows")) { // a build without mingw-w64
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = runTool({"list", "--json", "WIN.EXE"}, dir.path);
    EXPECT_EQ(codePageListed(r.out), "UTF-8") << r.out;
  }
}

TEST(Utf8Names, AnAsciiTreeComesBackAsItWas) {
  ScratchDir dir;
  const std::vector<TreeFile> files = {
      {"README.TXT", bytesOf("read me\r\n"), 0},
      {"DOCS/GUIDE.TXT", bytesOf("guide\r\n"), 0},
      {"DOCS/SUB/DEEP.BIN", Bytes(3000, 0x5C), 0},
  };
  writeTree(dir / "tree", files);
  ProgramResult r = runTool({"make", "-o", "ASCII", "tree"}, dir.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = runTool({"list", "--json", "ASCII"}, dir.path);
  EXPECT_EQ(codePageListed(r.out), "CP437") << r.out;
  r = runTool({"test", "ASCII"}, dir.path);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  r = runTool({"extract", "ASCII", "-d", "out", "-x"}, dir.path);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  for (const TreeFile &f : files) {
    Bytes got;
    EXPECT_TRUE(readBytes(dir / ("out/" + f.path), got)) << f.path;
    EXPECT_EQ(got, f.data) << f.path;
  }
}

} // namespace
