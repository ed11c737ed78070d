// Output paths: stored names and options against the path that is shown, the
// directories attempted and the path the file is created under, and names
// from a hostile archive that must stay under the output directory.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PayloadBuilder.h"
#include "SimRun.h"
#include "driver/Messages.h"
#include "output/OutputPath.h"
#include "platform/sim/SimDos.h"

namespace {

const uint8_t kJunk = 0xA5;

// Fills the whole struct with kJunk, then sets only the flags, the prefix with a zero behind it,
// and prefixEnd. The prefix must be shorter than pathBuffer, and its length must fit in the
// uint8_t prefixEnd. Names are read by the two-byte rule unless a test sets namesAreUtf8
// afterwards.
RunOptions optionsWith(const std::string &prefix, bool keepPaths) {
  RunOptions o;
  std::memset(&o, kJunk, sizeof o);
  o.keepPaths = keepPaths;
  o.namesAreUtf8 = false;
  std::memcpy(o.pathBuffer, prefix.data(), prefix.size());
  o.pathBuffer[prefix.size()] = 0;
  o.prefixEnd = (uint8_t)prefix.size();
  return o;
}

// A header whose name is followed by bytes that must never be looked at.
struct StoredName {
  // The header is zeroed, then the name is copied into the header's own area, followed by the
  // `after` bytes. nameLength counts only the name, so the trailer lies just past the counted
  // bytes. With the default "\\..\\", a reader that ran past nameLength would pick up a climbing
  // part and change the expected path.
  MemberHeader header;
  StoredName(const std::string &name, const std::string &after = "\\..\\") {
    std::memset(&header, 0, sizeof header);
    header.name = header.area + 2 + kHeaderBytesBeforeName;
    std::memcpy(header.name, name.data(), name.size());
    std::memcpy(header.name + name.size(), after.data(), after.size());
    header.nameLength = (uint8_t)name.size();
  }
};

// Paths of every makeDirectoryCall, in the order they were made, taken from the SimDos call
// record.
std::vector<std::string> attempts(const SimDos &dos) {
  std::vector<std::string> made;
  for (const SimDos::Call &c : dos.calls)
    if (c.service == SimDos::makeDirectoryCall)
      made.push_back(c.path);
  return made;
}

struct PathCase {
  const char *what;
  bool keepPaths;
  std::string prefix;
  std::string name;
  // nullopt means buildOutputPath must return nullptr. The remaining fields are then not checked.
  std::optional<std::string> path; // nullopt: too long
  std::vector<std::string> attempted;
  // makeDirectories rewrites the separators of the buffer it walks. "out\\dir\\sub/a.txt" comes
  // back as "out\\dir\\sub\\a.txt", so this can differ from path.
  std::string walked; // the path after makeDirectories
};

void PrintTo(const PathCase &c, std::ostream *os) { *os << c.what; }

class OutputPathTable : public ::testing::TestWithParam<PathCase> {};

// A null result returns right after the two checks that hold in every case: the prefix is
// untouched, and so is the buffer's last byte.
TEST_P(OutputPathTable, BuildsPathAndMakesDirectories) {
  const PathCase &c = GetParam();
  RunOptions o = optionsWith(c.prefix, c.keepPaths);
  StoredName stored(c.name);
  const char *path = buildOutputPath(o, stored.header);
  // The prefix is never touched, nor anything past the path's limit.
  EXPECT_EQ(std::string(o.pathBuffer, o.prefixEnd), c.prefix);
  EXPECT_EQ((uint8_t)o.pathBuffer[kPathBufferSize - 1], kJunk);
  if (!c.path) {
    EXPECT_EQ(path, nullptr);
    return;
  }
  // The result must be pathBuffer itself, because makeDirectories is then run on that buffer and
  // the walked form is read back from it.
  ASSERT_EQ(path, o.pathBuffer);
  EXPECT_EQ(std::string(path), *c.path);
  SimDos dos;
  makeDirectories(dos, o.pathBuffer, o.namesAreUtf8);
  EXPECT_EQ(attempts(dos), c.attempted);
  EXPECT_EQ(std::string(o.pathBuffer), c.walked);
}

// 99 'p' and a backslash make 100 bytes. A 26-byte name brings the joined path to 126, the limit;
// a 27-byte name makes 127 and is refused.
const std::string kPrefix100 = std::string(99, 'p') + "\\";

// The empty first argument gives the instantiation no prefix. In "dropped parts do not count", the
// nine bytes of "..\\..\\..\\" are removed before the length is checked, so 100 + 26 still fits.
// In "drive behind climbing", "..\\c:\\x" loses the climbing part, then the drive it uncovers, and
// leaves "x".
INSTANTIATE_TEST_SUITE_P(
    , OutputPathTable,
    ::testing::Values(
        PathCase{"stripped into the current directory",
                 false,
                 "",
                 "dir\\sub/a.txt",
                 "a.txt",
                 {},
                 "a.txt"},
        PathCase{"kept behind the prefix",
                 true,
                 "out\\",
                 "dir\\sub/a.txt",
                 "out\\dir\\sub/a.txt",
                 {"out", "out\\dir", "out\\dir\\sub"},
                 "out\\dir\\sub\\a.txt"},
        PathCase{"slash prefix walked to backslashes",
                 false,
                 "a/b/",
                 "x.txt",
                 "a/b/x.txt",
                 {"a", "a\\b"},
                 "a\\b\\x.txt"},
        PathCase{"second byte 5C is not cut, stripped",
                 false,
                 "",
                 "d\\\x81\\x.txt",
                 "\x81\\x.txt",
                 {},
                 "\x81\\x.txt"},
        PathCase{"second byte 5C is not cut, kept",
                 true,
                 "",
                 "d\x81\\\\x.txt",
                 "d\x81\\\\x.txt",
                 {"d\x81\\"},
                 "d\x81\\\\x.txt"},
        PathCase{"two-byte first character is no cut point",
                 true,
                 "",
                 "\x81\\x.txt",
                 "\x81\\x.txt",
                 {},
                 "\x81\\x.txt"},
        PathCase{"drive stays behind a prefix",
                 false,
                 "out\\",
                 "c:foo.txt",
                 "out\\c:foo.txt",
                 {"out"},
                 "out\\c:foo.txt"},
        PathCase{"separator-led name stripped",
                 false,
                 "out\\",
                 "\\abs\\a.txt",
                 "out\\a.txt",
                 {"out"},
                 "out\\a.txt"},
        PathCase{"name ending with a separator, stripped",
                 false,
                 "out\\",
                 "dir\\",
                 "out\\",
                 {"out"},
                 "out\\"},
        PathCase{"name ending with a separator, kept",
                 true,
                 "out\\",
                 "dir/",
                 "out\\dir/",
                 {"out", "out\\dir"},
                 "out\\dir\\"},
        PathCase{"batch name under a directory is ordinary",
                 false,
                 "out\\",
                 "dir\\AUTOVOXT.BAT",
                 "out\\AUTOVOXT.BAT",
                 {"out"},
                 "out\\AUTOVOXT.BAT"},
        PathCase{"last byte a lead byte, stripped",
                 false,
                 "",
                 "a\\b\x81",
                 "b\x81",
                 {},
                 "b\x81"},
        PathCase{"last byte a lead byte, kept",
                 true,
                 "",
                 "a\\b\x81",
                 "a\\b\x81",
                 {"a"},
                 "a\\b\x81"},
        PathCase{"lead byte then a separator at the end",
                 true,
                 "",
                 "a\x81\\",
                 "a\x81\\",
                 {},
                 "a\x81\\"},
        // Names that would leave the output directory.
        PathCase{"kept separator-led name stays under the prefix",
                 true,
                 "d:out\\",
                 "\\abs\\a.txt",
                 "d:out\\abs\\a.txt",
                 {"d:out", "d:out\\abs"},
                 "d:out\\abs\\a.txt"},
        PathCase{"kept separator-led name without a prefix",
                 true,
                 "",
                 "\\abs\\a.txt",
                 "abs\\a.txt",
                 {"abs"},
                 "abs\\a.txt"},
        PathCase{"kept drive is dropped",
                 true,
                 "out\\",
                 "c:\\x\\a.txt",
                 "out\\x\\a.txt",
                 {"out", "out\\x"},
                 "out\\x\\a.txt"},
        PathCase{"kept drive-relative name",
                 true,
                 "",
                 "C:a.txt",
                 "a.txt",
                 {},
                 "a.txt"},
        PathCase{"stripped drive without a prefix",
                 false,
                 "",
                 "c:foo.txt",
                 "foo.txt",
                 {},
                 "foo.txt"},
        PathCase{"climbing is dropped",
                 true,
                 "out\\",
                 "..\\../x/a.txt",
                 "out\\x/a.txt",
                 {"out", "out\\x"},
                 "out\\x\\a.txt"},
        PathCase{"climbing in the middle",
                 true,
                 "",
                 "a\\..\\..\\b\\.\\c",
                 "a\\b\\c",
                 {"a", "a\\b"},
                 "a\\b\\c"},
        PathCase{"drive behind climbing", true, "", "..\\c:\\x", "x", {}, "x"},
        // DOS and Windows read any first byte before a colon as a drive.
        PathCase{"drive of a byte that is no letter",
                 true,
                 "",
                 "`:\\ROOT\\R.TXT",
                 "ROOT\\R.TXT",
                 {"ROOT"},
                 "ROOT\\R.TXT"},
        PathCase{"drive of a lead byte",
                 true,
                 "out\\",
                 "\x81:\\x",
                 "out\\x",
                 {"out"},
                 "out\\x"},
        PathCase{"separators behind a dropped drive",
                 true,
                 "",
                 "\\\\c:\\\\x",
                 "x",
                 {},
                 "x"},
        PathCase{"a run of separators counts as one",
                 true,
                 "",
                 "a//\\b",
                 "a/b",
                 {"a"},
                 "a\\b"},
        PathCase{"dots that are names stay",
                 true,
                 "",
                 "...\\.a\\a..",
                 "...\\.a\\a..",
                 {"...", "...\\.a"},
                 "...\\.a\\a.."},
        PathCase{"a colon later in a kept name stays",
                 true,
                 "",
                 "x\\c:y",
                 "x\\c:y",
                 {"x"},
                 "x\\c:y"},
        PathCase{"kept name of dots only",
                 true,
                 "out\\",
                 "..\\.\\..",
                 "out\\",
                 {"out"},
                 "out\\"},
        PathCase{
            "kept name of dots only, no prefix", true, "", "/../", "", {}, ""},
        PathCase{"stripped dot-dot",
                 false,
                 "out\\",
                 "x\\..",
                 "out\\",
                 {"out"},
                 "out\\"},
        PathCase{"stripped dot", false, "", ".", "", {}, ""},
        PathCase{"name ends at a NUL byte",
                 true,
                 "",
                 std::string("a\0\\..\\..\\x", 10),
                 "a",
                 {},
                 "a"},
        // The limit: 126 bytes.
        PathCase{"joined path at the limit",
                 false,
                 kPrefix100,
                 std::string(26, 'n'),
                 kPrefix100 + std::string(26, 'n'),
                 {std::string(99, 'p')},
                 kPrefix100 + std::string(26, 'n')},
        PathCase{"joined path one past the limit",
                 false,
                 kPrefix100,
                 std::string(27, 'n'),
                 std::nullopt,
                 {},
                 ""},
        PathCase{"kept path past the limit",
                 true,
                 kPrefix100,
                 "d\\" + std::string(25, 'n'),
                 std::nullopt,
                 {},
                 ""},
        PathCase{"dropped parts do not count",
                 true,
                 kPrefix100,
                 "..\\..\\..\\" + std::string(26, 'n'),
                 kPrefix100 + std::string(26, 'n'),
                 {std::string(99, 'p')},
                 kPrefix100 + std::string(26, 'n')}),
    [](const ::testing::TestParamInfo<PathCase> &info) {
      // gtest accepts only letters, digits and underscores in parameter names, so every other
      // character becomes '_'. Two descriptions that differ only in such characters would give the
      // same name, which gtest refuses.
      std::string name;
      for (const char *p = info.param.what; *p; p++)
        name += std::isalnum((unsigned char)*p) ? *p : '_';
      return name;
    });

// A member's path is written over the previous member's, behind the prefix.
TEST(OutputPath, EachMemberOverwritesTheLastBehindTheSamePrefix) {
  // Both names go into the same options. This shows each member's path is written from prefixEnd
  // anew, and ends right after its own bytes.
  RunOptions o = optionsWith("out\\", true);
  StoredName first("long\\name.txt"), second("b");
  ASSERT_NE(buildOutputPath(o, first.header), nullptr);
  const char *path = buildOutputPath(o, second.header);
  ASSERT_NE(path, nullptr);
  // "b" is shorter than "long\\name.txt". Nothing of the first path may remain behind the
  // terminator written after "b".
  EXPECT_STREQ(path, "out\\b");
}

// The batch's path ends at its first separator. A backslash behind the lead byte 0x81 is the
// second byte of a character, so it does not cut. A NUL byte ends the name before any separator
// behind it.
TEST(OutputPath, BatchPathIsCutAtItsFirstSeparator) {
  struct Case {
    std::string name, path;
  } cases[] = {
      {"AUTOVOXT.BAT", "AUTOVOXT.BAT"},
      {"AUTOVOXT.BATX", "AUTOVOXT.BATX"},
      {"AUTOVOXT.BAT\\..\\..\\x", "AUTOVOXT.BAT"},
      {"AUTOVOXT.BAT/sub", "AUTOVOXT.BAT"},
      {"AUTOVOXT.BAT\x81\\x", "AUTOVOXT.BAT\x81\\x"},
      {std::string("AUTOVOXT.BAT\0/../x", 18), "AUTOVOXT.BAT"},
  };
  // Value-initialised options leave namesAreUtf8 false, so these cases use the two-byte rule.
  const RunOptions options{};
  for (const Case &c : cases) {
    StoredName stored(c.name);
    EXPECT_EQ(std::string(batchOutputPath(options, stored.header)), c.path)
        << c.name;
  }
}

// The same bytes in a UTF-8 archive and in a two-byte code page: 0x88 0x5C
// is the last byte of "ト" (E3 83 88) and a separator in UTF-8, and one
// Shift-JIS character in CP932, whose lead byte 0x88 takes the backslash
// along. The path, the directories attempted and the batch's path split
// where each rule splits.
struct SeparatorCase {
  const char *what;
  std::string name;
  bool keepPaths;
  // In UTF-8: the path built, the directories attempted, the batch's path.
  std::string utf8Path;
  std::vector<std::string> utf8Attempts;
  std::string utf8Batch;
  // By the two-byte rule.
  std::string twoBytePath;
  std::vector<std::string> twoByteAttempts;
  std::string twoByteBatch;
};

void PrintTo(const SeparatorCase &c, std::ostream *os) { *os << c.what; }

class SeparatorRule : public ::testing::TestWithParam<SeparatorCase> {};

// Each case runs twice with the same bytes: once read as UTF-8, once by the two-byte rule. The
// expected path, the directories attempted and the batch path are picked per rule.
TEST_P(SeparatorRule, SplitsWhereItsRuleSplits) {
  const SeparatorCase &c = GetParam();
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "two-byte rule");
    RunOptions o = optionsWith("", c.keepPaths);
    // This is set after optionsWith, which always leaves namesAreUtf8 false.
    o.namesAreUtf8 = utf8;
    StoredName stored(c.name);
    const char *path = buildOutputPath(o, stored.header);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), utf8 ? c.utf8Path : c.twoBytePath);
    SimDos dos;
    // namesAreUtf8 is passed on, so the directory walk splits by the same rule as the path build.
    makeDirectories(dos, o.pathBuffer, o.namesAreUtf8);
    EXPECT_EQ(attempts(dos), utf8 ? c.utf8Attempts : c.twoByteAttempts);
    // The batch path is computed with the same options after makeDirectories has rewritten
    // pathBuffer. The expected values show it depends only on the stored name, not on what the
    // buffer holds.
    StoredName batch(c.name);
    EXPECT_EQ(std::string(batchOutputPath(o, batch.header)),
              utf8 ? c.utf8Batch : c.twoByteBatch);
  }
}

// Trace of "x\x88\\..\\y" kept. In UTF-8, 0x5C after 0x88 is a separator, so ".." is a part of its
// own and is dropped, giving "x\x88\\y". By the two-byte rule, 0x88 0x5C is one character, so
// "\x88\\.." is not a climbing part and stays. The only directory attempted is then "x\x88\\..",
// cut at the second backslash.
INSTANTIATE_TEST_SUITE_P(
    , SeparatorRule,
    ::testing::Values(SeparatorCase{"a directory ending in 0x88, kept",
                                    "\xE3\x83\x88\\a.txt",
                                    true,
                                    "\xE3\x83\x88\\a.txt",
                                    {"\xE3\x83\x88"},
                                    "\xE3\x83\x88",
                                    "\xE3\x83\x88\\a.txt",
                                    {},
                                    "\xE3\x83\x88\\a.txt"},
                      SeparatorCase{"a directory ending in 0x88, stripped",
                                    "\xE3\x83\x88\\a.txt",
                                    false,
                                    "a.txt",
                                    {},
                                    "\xE3\x83\x88",
                                    "\xE3\x83\x88\\a.txt",
                                    {},
                                    "\xE3\x83\x88\\a.txt"},
                      SeparatorCase{"a slash behind 0x88",
                                    "d/\xE3\x83\x88/b",
                                    true,
                                    "d/\xE3\x83\x88/b",
                                    {"d", "d\\\xE3\x83\x88"},
                                    "d",
                                    "d/\xE3\x83\x88/b",
                                    {"d"},
                                    "d"},
                      SeparatorCase{
                          "dot-dot behind 0x88 is dropped in UTF-8 alone",
                          "x\x88\\..\\y",
                          true,
                          "x\x88\\y",
                          {"x\x88"},
                          "x\x88",
                          "x\x88\\..\\y",
                          {"x\x88\\.."},
                          "x\x88\\.."},
                      SeparatorCase{"a lead byte first",
                                    "\x88\\z",
                                    true,
                                    "\x88\\z",
                                    {"\x88"},
                                    "\x88",
                                    "\x88\\z",
                                    {},
                                    "\x88\\z"}),
    [](const ::testing::TestParamInfo<SeparatorCase> &info) {
      // The same mapping as for the path table: every character that is not a letter or a digit
      // becomes '_'.
      std::string name;
      for (const char *p = info.param.what; *p; p++)
        name += std::isalnum((unsigned char)*p) ? *p : '_';
      return name;
    });

// The same through the driver: what the console shows, which directories
// are attempted and which files appear.
class OutputPathRun : public ::testing::Test {
protected:
  // Each test gets a fresh SimDos, so its call record and console hold only that test's run.
  SimDos dos;
  std::unique_ptr<Extractor> x = std::make_unique<Extractor>();

  void SetUp() override { setStubInfo(kTestPayloadOffset, "FALLBACK.EXE"); }

  // The empty keyword means no member's batch runs. The tail is the command line as the program
  // receives it.
  int run(const std::string &tail, const std::vector<Member> &members) {
    return runOnSimDos(dos, *x, tail, payloadOf("", members));
  }
  // Assumes the console starts with the banner, and drops it.
  std::string shown() const { return dos.console.substr(std::strlen(kBanner)); }
  // Paths handed to each createCall, in order. They show the buffer as it was after the directory
  // walk.
  std::vector<std::string> created() const {
    std::vector<std::string> paths;
    for (const SimDos::Call &c : dos.calls)
      if (c.service == SimDos::createCall)
        paths.push_back(c.path);
    return paths;
  }
};

// The console shows the slash as stored, but the file is created under the walked path with
// backslashes. SimDos holds it under the upper-case name looked up here.
TEST_F(OutputPathRun, KeptDirectoriesAreMadeAndShownAsStored) {
  EXPECT_EQ(run("-x -eout", {Member::stored("dir\\sub/a.txt", {'a'})}), 0);
  EXPECT_EQ(shown(), "out\\dir\\sub/a.txt .\r\n");
  EXPECT_EQ(attempts(dos),
            (std::vector<std::string>{"out", "out\\dir", "out\\dir\\sub"}));
  EXPECT_EQ(created(), std::vector<std::string>{"out\\dir\\sub\\a.txt"});
  EXPECT_EQ(dos.file("OUT\\DIR\\SUB\\A.TXT").data, Bytes{'a'});
}

// Each hostile form is reduced differently. Climbing parts are dropped; a leading separator, a
// drive, and a drive-relative "d:" are removed. "a/../../b/./c.txt" keeps its slashes on the
// console as "a/b/c.txt" and lands at OUT\A\B\C.TXT.
TEST_F(OutputPathRun, HostileNamesLandUnderTheOutputDirectory) {
  const Member members[] = {
      Member::stored("..\\..\\up.txt", {'1'}),
      Member::stored("\\abs.txt", {'2'}),
      Member::stored("c:\\drive.txt", {'3'}),
      Member::stored("d:rel.txt", {'4'}),
      Member::stored("a/../../b/./c.txt", {'5'}),
  };
  // Builds the member vector from the array's range, all five members.
  EXPECT_EQ(run("-x -eout", {members, members + 5}), 0);
  EXPECT_EQ(shown(), "out\\up.txt .\r\nout\\abs.txt .\r\nout\\drive.txt "
                     ".\r\nout\\rel.txt .\r\nout\\a/b/c.txt .\r\n");
  // Every file created and every directory attempted must start under "out". None may resolve
  // elsewhere.
  for (const std::string &p : created())
    EXPECT_EQ(p.rfind("out\\", 0), 0u) << p;
  for (const std::string &d : attempts(dos))
    EXPECT_EQ(d.rfind("out", 0), 0u) << d;
  EXPECT_EQ(dos.file("OUT\\A\\B\\C.TXT").data, Bytes{'5'});
}

// A name of nothing but dots names the output directory itself: no file can
// be created there, and the run ends with a write error, not elsewhere.
TEST_F(OutputPathRun, NameOfDotsOnlyEndsWithAWriteError) {
  // The first member is written. The second reduces to the bare prefix "out\\", and the run
  // returns 1 there.
  EXPECT_EQ(run("-x -eout", {Member::stored("ok.txt", {'k'}),
                             Member::stored("..\\..", {'x'})}),
            1);
  EXPECT_EQ(shown(), "out\\ok.txt .\r\nout\\ Write Error\r\n");
  EXPECT_TRUE(dos.hasFile("OUT\\OK.TXT"));
  EXPECT_EQ(dos.files.size(), 2u);
}

// The prefix has 100 bytes, and the driver adds a backslash behind it, as the console shows.
// "short" fits. The 26-byte name gives 101 + 26 = 127 bytes, one past the 126 limit, so the run
// stops before creating that file.
TEST_F(OutputPathRun, PathTooLongEndsTheRunBeforeAnyFileOfIt) {
  const std::string prefix(100, 'p');
  EXPECT_EQ(run("-e" + prefix, {Member::stored("short", {'s'}),
                                Member::stored(std::string(26, 'n'), {'n'})}),
            1);
  EXPECT_EQ(shown(), prefix + "\\short .\r\nPath too long Error\r\n");
  // Only the first member's file was created. The refused path never reaches a create call.
  EXPECT_EQ(created().size(), 1u);
  EXPECT_TRUE(dos.hasFile(prefix + "\\short"));
}

} // namespace
