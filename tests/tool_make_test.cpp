// What sfxtool make stores for each file, and what it does with symbolic
// links. What it refuses, and the limits it still accepts, are command-line
// cases (tests/cli).
#include "tool_support.h"

using namespace tooltest;

namespace {

void put(const ScratchDir &dir, const std::string &path,
         const std::string &text = "x") {
  makeParents(dir.path, path);
  writeBytes(dir / path, bytesOf(text));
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
  const char *const names[] = {"! (message)", "a/ro.txt", "a/z.bin", "b.txt",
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
  EXPECT_EQ(entriesOf(dir / "out").size(), 4u);
}

// However many threads work, and whichever of them searches ahead of a
// large member's coder, the archive comes out the same, byte for byte.
TEST(Make, ArchiveDoesNotDependOnTheThreads) {
  ScratchDir dir;
  std::mt19937 rng(5);
  Bytes big = wordsOf(rng, 1000000);
  const Bytes noise = noiseOf(rng, 100000);
  std::copy(noise.begin(), noise.end(), big.begin() + 400000);
  writeTree(dir / "in", {{"a-big.dat", big, localTime(2020, 1, 2, 3, 4, 6)},
                         {"b.txt", wordsOf(rng, 200000), 0},
                         {"c.bin", noiseOf(rng, 50000), 0},
                         {"d.txt", wordsOf(rng, 120000), 0}});
  for (const char *level : {"fast", "default", "best"}) {
    Bytes first;
    for (const char *threads : {"1", "2", "8"}) {
      const ProgramResult r =
          runTool({"make", "-o", "ARC", "--level", level, "-j", threads, "in"},
                  dir.path);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      Bytes archive;
      ASSERT_TRUE(readBytes(dir / "ARC", archive));
      if (first.empty())
        first = archive;
      else
        EXPECT_TRUE(archive == first) << level << " with -j " << threads;
    }
  }
}

} // namespace
