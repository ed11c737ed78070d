// What sfxtool make refuses before it writes anything, and the limits it
// still accepts; and what it stores for each file.
#include "tool_support.h"

#include <dirent.h>
#include <functional>

using namespace tooltest;

namespace {

void put(const ScratchDir &dir, const std::string &path,
         const std::string &text = "x") {
  makeParents(dir.path, path);
  writeBytes(dir / path, bytesOf(text));
}

// A stored name of n bytes: directories of 9 characters and a file name.
std::string nameOfLength(size_t n) {
  std::string name;
  while (n - name.size() > 12)
    name += "dirdirdir/";
  return name + std::string(n - name.size(), 'f');
}

std::vector<std::string> entriesOf(const std::string &dir) {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  while (const dirent *e = readdir(d))
    names.push_back(e->d_name);
  closedir(d);
  return names;
}

struct Case {
  const char *name;
  std::function<void(const ScratchDir &)> setUp;
  std::vector<std::string> args; // behind "make -o OUT.EXE"
  std::vector<std::string> messages;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class MakeRefuses : public ::testing::TestWithParam<Case> {};

TEST_P(MakeRefuses, WithAClearErrorAndNothingWritten) {
  const Case &c = GetParam();
  ScratchDir dir;
  c.setUp(dir);
  writeBytes(dir / "OUT.EXE", bytesOf("an older archive"));
  const std::vector<std::string> before = entriesOf(dir.path);

  std::vector<std::string> args = {"make", "-o", "OUT.EXE"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const ProgramResult r = runTool(args, dir.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  for (const std::string &m : c.messages)
    EXPECT_TRUE(contains(r.err, m)) << "missing \"" << m << "\" in\n" << r.err;
  Bytes out;
  ASSERT_TRUE(readBytes(dir / "OUT.EXE", out));
  EXPECT_TRUE(out == bytesOf("an older archive"));
  EXPECT_EQ(entriesOf(dir.path).size(), before.size()); // no temporary left
}

const Case kRefusals[] = {
    {"NameLongerThanAHeaderHolds",
     [](const ScratchDir &d) { put(d, "in/" + nameOfLength(127)); },
     {"in"},
     {"name longer than 126 bytes"}},
    {"FileOf2GiB",
     [](const ScratchDir &d) {
       put(d, "huge.bin");
       ASSERT_EQ(truncate((d / "huge.bin").c_str(), (off_t)1 << 31), 0);
     },
     {"huge.bin"},
     {"2 GiB or more", "huge.bin"}},
    {"KeywordOf80Bytes",
     [](const ScratchDir &d) { put(d, "a.txt"); },
     {"a.txt", "--keyword", std::string(80, 'k')},
     {"keyword longer than 79 bytes"}},
    {"NamesDosCannotHold",
     [](const ScratchDir &d) {
       put(d, "in/longfilename.txt");
       put(d, "in/dir.ext.x/a.txt");
       put(d, "in/a b.txt");
       put(d, "in/OK.TXT");
     },
     {"in", "--stub", "dos"},
     {"not a DOS 8.3 name: longfilename.txt",
      "not a DOS 8.3 name: dir.ext.x\\a.txt", "not a DOS 8.3 name: a b.txt"}},
    {"DosNamesThatDifferOnlyInCase",
     [](const ScratchDir &d) {
       put(d, "in/A.TXT");
       put(d, "in/a.txt");
     },
     {"in", "--stub", "dos"},
     {"two members named a.txt"}},
    {"TwoFilesOfOneName",
     [](const ScratchDir &d) {
       put(d, "one/x.txt");
       put(d, "two/x.txt");
     },
     {"one/x.txt", "two/x.txt"},
     {"two members named x.txt: one/x.txt and two/x.txt"}},
    {"FileNamedLikeTheMessage",
     [](const ScratchDir &d) { put(d, "in/!"); },
     {"in"},
     {"would be shown as the message"}},
    {"FileNamedLikeTheBatch",
     [](const ScratchDir &d) { put(d, "in/AUTOVOXT.BAT"); },
     {"in"},
     {"would be taken as the auto-run batch"}},
    {"BackslashInAName",
     [](const ScratchDir &d) { put(d, "in/a\\b.txt"); },
     {"in"},
     {"backslash"}},
    {"BackslashInANameGivenDirectly",
     [](const ScratchDir &d) { put(d, "top\\level.txt"); },
     {"top\\level.txt"},
     {"backslash, the archive's directory separator: top\\level.txt"}},
    {"MissingInputAndEveryOtherFaultAtOnce",
     [](const ScratchDir &d) { put(d, "in/!"); },
     {"in", "missing", "--keyword", std::string(90, 'k')},
     {"cannot read missing", "would be shown as the message",
      "keyword longer than 79 bytes"}},
    {"NotAStub",
     [](const ScratchDir &d) { put(d, "a.txt"); },
     {"a.txt", "--stub", "a.txt"},
     {"not an extractor stub"}},
};

INSTANTIATE_TEST_SUITE_P(Inputs, MakeRefuses, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Case> &info) {
                           return std::string(info.param.name);
                         });

// The limits themselves are accepted, and the names stored as given.
TEST(MakeAccepts, TheLimitsThemselves) {
  ScratchDir dir;
  const std::string longest = nameOfLength(126);
  put(dir, "in/" + longest, "deep");
  put(dir, "in/NAME.TXT", "short");
  const ProgramResult r = runTool(
      {"make", "-o", "ARC", "in", "--keyword", std::string(79, 'k')}, dir.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string stored = longest;
  for (char &c : stored)
    if (c == '/')
      c = '\\';
  const ProgramResult list =
      runTool({"list", "ARC", "--show-keyword"}, dir.path);
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_TRUE(contains(list.out, " " + stored + "\n")) << list.out;
  EXPECT_TRUE(contains(list.out, "\"" + std::string(79, 'k') + "\""));
  EXPECT_EQ(runTool({"test", "ARC"}, dir.path).exitCode, 0);
}

// Member order, names, methods, attributes and the special members, as the
// list shows them: the message first, the tree sorted, the batch last.
TEST(Make, StoresMembersInOrderWithTheirAttributes) {
  ScratchDir dir;
  std::mt19937 rng(3);
  writeTree(
      dir / "in",
      {{"b.txt", wordsOf(rng, 5000), localTime(2001, 2, 3, 4, 5, 6)},
       {"a/z.bin", noiseOf(rng, 3000), localTime(2001, 2, 3, 4, 5, 7)},
       {"a/ro.txt", bytesOf("ro"), localTime(2020, 12, 31, 23, 59, 59), true}});
  put(dir, "msg.txt", "hello");
  put(dir, "run.bat", "echo hi");
  const ProgramResult r =
      runTool({"make", "-o", "ARC", "--message", "msg.txt", "--autorun",
               "run.bat", "--keyword", "secret", "in"},
              dir.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "5 members")) << r.out;

  const ProgramResult list = runTool({"list", "ARC"}, dir.path);
  ASSERT_EQ(list.exitCode, 0) << list.err;
  const std::string &o = list.out;
  // Each member's line, in the order of the list.
  const char *const names[] = {"! (message)", "a\\ro.txt", "a\\z.bin", "b.txt",
                               "AUTOVOXT.BAT (auto-run)"};
  std::vector<std::string> lines;
  size_t last = 0;
  for (const char *name : names) {
    const size_t end = o.find(std::string(" ") + name + "\n");
    ASSERT_NE(end, std::string::npos) << name << " in\n" << o;
    EXPECT_GT(end, last) << name << " out of order in\n" << o;
    last = end;
    lines.push_back(o.substr(o.rfind('\n', end) + 1, end - o.rfind('\n', end)));
  }
  // Text is compressed, noise is stored; odd seconds round down; the
  // read-only file says so.
  EXPECT_TRUE(contains(lines[3], "5000 ")) << lines[3];
  EXPECT_TRUE(contains(lines[3], "packed 2001-02-03 04:05:06")) << lines[3];
  EXPECT_TRUE(contains(lines[2], "3000       3000  100% stored 2001-02-03 "
                                 "04:05:06"))
      << lines[2];
  EXPECT_TRUE(contains(lines[1], "2020-12-31 23:59:58")) << lines[1];
  EXPECT_TRUE(contains(lines[1], " R--A ")) << lines[1];
  EXPECT_TRUE(contains(lines[2], " ---A ")) << lines[2];
  EXPECT_TRUE(contains(o, "Keyword: present")) << o;
  EXPECT_FALSE(contains(o, "secret")) << o;
  EXPECT_TRUE(contains(o, "Auto-run batch: AUTOVOXT.BAT")) << o;
}

// Symbolic links, given or found in a tree, are skipped with a warning, or
// followed with --follow-links; one that leads nowhere is skipped either way.
TEST(Make, SkipsOrFollowsSymbolicLinks) {
  ScratchDir dir;
  put(dir, "in/a.txt", "in the tree");
  put(dir, "outside.txt", "outside");
  put(dir, "other/x.txt", "in another tree");
  ASSERT_EQ(symlink("../outside.txt", (dir / "in/file.lnk").c_str()), 0);
  ASSERT_EQ(symlink("../other", (dir / "in/dir.lnk").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "in/dead.lnk").c_str()), 0);
  ASSERT_EQ(symlink("outside.txt", (dir / "top.lnk").c_str()), 0);
  const std::string dead =
      "sfxtool: warning: skipping symbolic link in/dead.lnk: No such file or "
      "directory\n";

  const ProgramResult skipped =
      runTool({"make", "-o", "SKIP.EXE", "in", "top.lnk"}, dir.path);
  ASSERT_EQ(skipped.exitCode, 0) << skipped.err;
  EXPECT_TRUE(contains(skipped.out, "Made SKIP.EXE: 1 member,")) << skipped.out;
  for (const char *link : {"in/file.lnk", "in/dir.lnk", "top.lnk"})
    EXPECT_TRUE(
        contains(skipped.err, std::string("sfxtool: warning: skipping symbolic "
                                          "link ") +
                                  link + " (--follow-links follows it)\n"))
        << link << " in\n"
        << skipped.err;
  EXPECT_TRUE(contains(skipped.err, dead)) << skipped.err;

  const ProgramResult followed =
      runTool({"make", "-o", "FOLLOW.EXE", "--follow-links", "in", "top.lnk"},
              dir.path);
  ASSERT_EQ(followed.exitCode, 0) << followed.err;
  EXPECT_EQ(followed.err, dead);
  ASSERT_EQ(
      runTool({"extract", "FOLLOW.EXE", "-d", "out", "-x"}, dir.path).exitCode,
      0);
  const std::pair<const char *, const char *> expected[] = {
      {"a.txt", "in the tree"},
      {"dir.lnk/x.txt", "in another tree"},
      {"file.lnk", "outside"},
      {"top.lnk", "outside"}};
  for (const auto &e : expected) {
    Bytes got;
    EXPECT_TRUE(readBytes(dir / "out/" + e.first, got)) << e.first;
    EXPECT_TRUE(got == bytesOf(e.second)) << e.first;
  }
  EXPECT_EQ(entriesOf(dir / "out").size(), 2u + 4u); // ".", ".." and these
}

// Following links still stops at a directory that holds itself.
TEST(Make, FollowingLinksRefusesADirectoryLoop) {
  ScratchDir dir;
  put(dir, "in/sub/a.txt");
  ASSERT_EQ(symlink("..", (dir / "in/sub/back").c_str()), 0);
  const ProgramResult r =
      runTool({"make", "-o", "OUT.EXE", "--follow-links", "in"}, dir.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(contains(r.err, "cannot make OUT.EXE:\n  directory loop at "
                              "in/sub/back\n"))
      << r.err;
  EXPECT_FALSE(pathExists(dir / "OUT.EXE"));
}

} // namespace
