// Trees of files through sfxtool make and back out through the real host
// extractor: every byte, time stamp and read-only bit must survive.
#include "tool_support.h"

using namespace tooltest;

namespace {

// A tree with the sizes around the window's 4096 bytes, an empty file,
// incompressible data, nested directories, a read-only file, odd seconds
// and times DOS cannot hold; with `large`, a file of several MB too.
std::vector<TreeFile> randomTree(unsigned seed, bool large) {
  std::mt19937 rng(seed);
  auto when = [&] {
    // Days from 1990 to 2030 at midday, odd seconds included, away from any
    // change of summer time.
    return localTime(1990 + (int)(rng() % 40), 1 + (int)(rng() % 12),
                     1 + (int)(rng() % 28), 10 + (int)(rng() % 8),
                     (int)(rng() % 60), (int)(rng() % 60));
  };
  std::vector<TreeFile> files = {
      {"empty.txt", {}, when()},
      {"edge/4095.txt", wordsOf(rng, 4095), when()},
      {"edge/4096.txt", wordsOf(rng, 4096), when()},
      {"edge/4097.txt", wordsOf(rng, 4097), when()},
      {"noise.bin", noiseOf(rng, 70000), when()},
      {"a/b/c/d/deep.txt", wordsOf(rng, 9000), when()},
      {"a/b/same.txt", wordsOf(rng, 300), when()},
      {"same.txt", wordsOf(rng, 301), when()},
      {"a/read only.txt", wordsOf(rng, 100), when(), true},
      {"old.txt", bytesOf("1970"), localTime(1970, 6, 1, 12, 0, 0)},
      {"future.txt", bytesOf("2200"), localTime(2200, 6, 1, 12, 0, 0)},
  };
  if (large) {
    Bytes big = wordsOf(rng, 3 << 20);
    const Bytes noise = noiseOf(rng, 200000);
    std::copy(noise.begin(), noise.end(), big.begin() + (1 << 20));
    files.push_back({"big/several-mb.dat", big, when()});
  }
  return files;
}

// What the extractor sets: the DOS form of the time, so odd seconds round
// down and times outside DOS's range are clamped to its ends.
time_t expectedTime(const TreeFile &f) {
  if (f.path == "old.txt")
    return localTime(1980, 1, 1, 0, 0, 0);
  if (f.path == "future.txt")
    return localTime(2107, 12, 31, 23, 59, 58);
  return f.mtime - f.mtime % 2;
}

struct RoundTrip {
  const char *name;
  std::vector<std::string> options;
  bool large;
};

void PrintTo(const RoundTrip &c, std::ostream *os) { *os << c.name; }

class ToolRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ToolRoundTrip, HostExtractorGivesBackEveryFileAndTime) {
  const RoundTrip &c = GetParam();
  ScratchDir dir;
  const std::vector<TreeFile> files = randomTree(7, c.large);
  writeTree(dir / "in", files);
  writeBytes(dir / "message.txt", bytesOf("Read me first\r\n"));

  std::vector<std::string> args = {"make",      "-q",          "-o", "ARC",
                                   "--message", "message.txt", "in"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  ProgramResult r = runTool(args, dir.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");

  // Workers finish in any order; the archive must not depend on it.
  mkdir((dir / "again").c_str(), 0755);
  args[3] = "again/ARC";
  ASSERT_EQ(runTool(args, dir.path).exitCode, 0);
  Bytes first, second;
  ASSERT_TRUE(readBytes(dir / "ARC", first));
  ASSERT_TRUE(readBytes(dir / "again/ARC", second));
  EXPECT_TRUE(first == second);

  mkdir((dir / "out").c_str(), 0755);
  r = runProgram({dir / "ARC", "-x", "-a"}, dir / "out", "y");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "Read me first\r\n[Y/N] Y \r\n")) << r.out;
  for (const TreeFile &f : files) {
    SCOPED_TRACE(f.path);
    const std::string path = dir / ("out/" + f.path);
    Bytes got;
    ASSERT_TRUE(readBytes(path, got));
    EXPECT_TRUE(got == f.data);
    EXPECT_EQ(modificationTime(path), expectedTime(f));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ((st.st_mode & 0222) == 0, f.readOnly);
  }
  // The message is shown, never written as a file.
  EXPECT_FALSE(pathExists(dir / "out/!"));
}

INSTANTIATE_TEST_SUITE_P(
    Levels, ToolRoundTrip,
    ::testing::Values(RoundTrip{"DefaultLevel", {}, true},
                      RoundTrip{"Fast", {"--level", "fast"}, false},
                      RoundTrip{"Best", {"--level", "best"}, false},
                      RoundTrip{"Stored", {"--store"}, false}),
    [](const ::testing::TestParamInfo<RoundTrip> &info) {
      return std::string(info.param.name);
    });

} // namespace
