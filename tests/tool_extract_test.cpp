// sfxtool extract, payload and wrap: a DOS archive out on the host through
// the core driver, its payload moved between stubs, the auto-run batch never
// run by the tool.
#include "tool_support.h"

using namespace tooltest;

namespace {

const std::vector<TreeFile> &dosTree() {
  static const std::vector<TreeFile> files = [] {
    std::mt19937 rng(9);
    return std::vector<TreeFile>{
        {"README.TXT", wordsOf(rng, 6000), localTime(2019, 3, 4, 10, 20, 30)},
        {"BIN/TOOL.COM", noiseOf(rng, 5000), localTime(2003, 8, 9, 11, 0, 2)},
        {"BIN/DATA/TABLE.DAT", wordsOf(rng, 4097),
         localTime(1999, 12, 31, 23, 59, 58)},
    };
  }();
  return files;
}

void expectTree(const std::string &dir, bool keepPaths) {
  for (const TreeFile &f : dosTree()) {
    SCOPED_TRACE(f.path);
    const std::string name =
        keepPaths ? f.path : f.path.substr(f.path.rfind('/') + 1);
    Bytes got;
    ASSERT_TRUE(readBytes(dir + "/" + name, got));
    EXPECT_TRUE(got == f.data);
    EXPECT_EQ(modificationTime(dir + "/" + name), f.mtime);
  }
}

// A DOS archive with a batch that leaves a trace when it runs.
class DosArchive : public ::testing::Test {
protected:
  ScratchDir dir;
  void SetUp() override {
    writeTree(dir / "in", dosTree());
    writeBytes(dir / "run.bat", bytesOf("echo ran > TRACE.TXT\n"));
    const ProgramResult r =
        runTool({"make", "-q", "--stub", "dos", "-o", "ARC.EXE", "--keyword",
                 "GO", "--autorun", "run.bat", "in"},
                dir.path);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
};

TEST_F(DosArchive, ExtractsOnTheHostWithoutRunningTheBatch) {
  const ProgramResult r =
      runTool({"extract", "ARC.EXE", "-d", "out/new"}, dir.path);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "BIN\\DATA\\TABLE.DAT ..\r\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "AUTOVOXT.BAT .\r\n")) << r.out;
  expectTree(dir / "out/new", true);
  EXPECT_TRUE(pathExists(dir / "out/new/AUTOVOXT.BAT"));
  EXPECT_FALSE(pathExists(dir / "out/new/TRACE.TXT"));

  // -j drops the stored directories; -x, which keeps them, is the default.
  ASSERT_EQ(
      runTool({"extract", "ARC.EXE", "-d", "flat", "-j"}, dir.path).exitCode,
      0);
  expectTree(dir / "flat", false);
  ASSERT_EQ(
      runTool({"extract", "ARC.EXE", "-d", "kept", "-x"}, dir.path).exitCode,
      0);
  expectTree(dir / "kept", true);
}

TEST_F(DosArchive, PayloadMovesToTheHostStubAndBack) {
  ASSERT_EQ(runTool({"payload", "ARC.EXE", "-o", "p.raw"}, dir.path).exitCode,
            0);
  // The bare payload extracts as it is.
  ASSERT_EQ(runTool({"extract", "p.raw", "-d", "bare"}, dir.path).exitCode, 0);
  expectTree(dir / "bare", true);

  // On the host stub, the keyword runs the batch: the trace the tool's
  // extraction never leaves.
  ASSERT_EQ(
      runTool({"wrap", "p.raw", "--stub", "host", "-o", "HOST.EXE"}, dir.path)
          .exitCode,
      0);
  mkdir((dir / "host").c_str(), 0755);
  const ProgramResult r =
      runProgram({dir / "HOST.EXE", "-x", "GO"}, dir / "host");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  expectTree(dir / "host", true);
  EXPECT_TRUE(pathExists(dir / "host/TRACE.TXT"));

  // And back to the DOS stub: the same file byte for byte.
  mkdir((dir / "back").c_str(), 0755);
  ASSERT_EQ(runTool({"wrap", "p.raw", "--stub", "dos", "-o", "back/ARC.EXE"},
                    dir.path)
                .exitCode,
            0);
  Bytes original, back;
  ASSERT_TRUE(readBytes(dir / "ARC.EXE", original));
  ASSERT_TRUE(readBytes(dir / "back/ARC.EXE", back));
  EXPECT_TRUE(original == back);
}

// Going on past damaged members: the core runs again behind each one, its
// message asked once, and every sound member is written whatever lies
// between; the damaged ones are named and left out.
TEST(KeepGoing, PastSeveralDamagedMembersTheMessageAskedOnce) {
  ScratchDir dir;
  std::vector<TreeFile> files;
  for (int i = 1; i <= 5; i++)
    files.push_back(
        {"D" + std::to_string(i) + "/F" + std::to_string(i) + ".TXT",
         bytesOf("member " + std::to_string(i) + " " +
                 std::string(5000, (char)('a' + i))),
         localTime(2020, 1, 2, 3, 4, 6)});
  writeTree(dir / "in", files);
  writeBytes(dir / "msg.txt", bytesOf("Read this once.\n"));
  ASSERT_EQ(runTool({"make", "-q", "--store", "--message", "msg.txt", "-o",
                     "ARC", "in"},
                    dir.path)
                .exitCode,
            0);
  // A byte of the data of members 2 and 4 changed: their CRCs differ.
  Bytes arc;
  ASSERT_TRUE(readBytes(dir / "ARC", arc));
  for (const char *data : {"member 2 ", "member 4 "}) {
    const std::string text(arc.begin(), arc.end());
    const size_t at = text.find(data);
    ASSERT_NE(at, std::string::npos);
    arc[at + 20] ^= 1;
  }
  writeBytes(dir / "ARC", arc);

  // Without --keep-going the first damaged member ends the run.
  ProgramResult r = runTool({"extract", "ARC", "-d", "stop"}, dir.path, "y");
  EXPECT_EQ(r.exitCode, 4) << r.out << r.err;
  EXPECT_TRUE(pathExists(dir / "stop/D1/F1.TXT"));
  EXPECT_FALSE(pathExists(dir / "stop/D2/F2.TXT"));
  EXPECT_FALSE(pathExists(dir / "stop/D3/F3.TXT"));

  r = runTool({"extract", "--keep-going", "ARC", "-d", "on"}, dir.path, "y");
  EXPECT_EQ(r.exitCode, 4) << r.out << r.err;
  for (int i = 1; i <= 5; i++) {
    SCOPED_TRACE(i);
    const std::string path =
        dir / ("on/D" + std::to_string(i) + "/F" + std::to_string(i) + ".TXT");
    EXPECT_EQ(pathExists(path), i % 2 == 1);
  }
  // One key answered the one question; the message and the banner were
  // shown once, each damaged member's line once.
  const auto count = [](const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + 1))
      n++;
    return n;
  };
  EXPECT_EQ(count(r.out, "Read this once."), 1u) << r.out;
  EXPECT_EQ(count(r.out, "self-extractor"), 1u) << r.out;
  EXPECT_EQ(count(r.out, "CRC Error"), 2u) << r.out;
  EXPECT_EQ(count(r.out, "F5.TXT"), 1u) << r.out;
  EXPECT_TRUE(contains(r.err, "damaged: D2/F2.TXT (not kept)")) << r.err;
  EXPECT_TRUE(contains(r.err, "damaged: D4/F4.TXT (not kept)")) << r.err;
  EXPECT_FALSE(contains(r.err, "no more keys")) << r.err;

  // Declined, the message leaves everything out, going on or not.
  r = runTool({"extract", "--keep-going", "ARC", "-d", "no"}, dir.path, "n");
  EXPECT_EQ(r.exitCode, 6) << r.out << r.err;
  EXPECT_FALSE(pathExists(dir / "no/D1"));
}

} // namespace
