// The host extractor as a user runs it: a real self-extracting file made by
// the tool, run in a scratch directory with keys on standard input.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "HostRunner.h"
#include "driver/Messages.h"

namespace {

std::string banner() { return kBanner; }

TEST(HostExtractor, ExtractsWithQuestionsDotsAndTimeStamps) {
  ScratchDir dir;
  Member message = Member::stored("!", bytesOf("Welcome\r\n"));
  Member a = Member::stored("dir\\a.txt", Bytes(5000, 'a'));
  a.time = (13 << 11) | (45 << 5) | (58 / 2); // 13:45:58
  a.date = (44 << 9) | (7 << 5) | 9;          // 2024-07-09
  Member b = Member::stored("b.txt", bytesOf("new b"));
  const std::string exe = wrapHostArchive(dir, payloadOf("", {message, a, b}));
  writeBytes(dir / "b.txt", bytesOf("old b"));

  ProgramResult r = runProgram({exe}, dir.path, "yxn");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, banner() + "Welcome\r\n[Y/N] Y \r\na.txt ..\r\n"
                              "b.txt Overwrite [Y/N] N \r\n");
  Bytes got;
  ASSERT_TRUE(readBytes(dir / "a.txt", got));
  EXPECT_EQ(got, a.data);
  ASSERT_TRUE(readBytes(dir / "b.txt", got));
  EXPECT_EQ(got, bytesOf("old b"));
  struct stat st;
  ASSERT_EQ(stat((dir / "a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, localTime(2024, 7, 9, 13, 45, 58));

  // Keys that run out answer no, the console as on DOS; the message declined
  // for want of a key leaves the archive unextracted, which the exit status
  // and one line on standard error say.
  r = runProgram({exe}, dir.path, "");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, banner() + "Welcome\r\n[Y/N] N ");
  EXPECT_EQ(r.err, "Standard input has ended: questions are answered N\n");
}

TEST(HostExtractor, CrcErrorRemovesOnlyTheDamagedFile) {
  ScratchDir dir;
  Member good = Member::stored("good.txt", bytesOf("fine"));
  Member bad = Member::stored("bad.txt", bytesOf("damaged"));
  bad.packed = bytesOf("Damaged");
  bad.packedGiven = true;
  const std::string exe = wrapHostArchive(dir, payloadOf("", {good, bad}));
  const ProgramResult r = runProgram({exe}, dir.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, banner() + "good.txt .\r\nbad.txt .CRC Error\r\n");
  EXPECT_TRUE(pathExists(dir / "good.txt"));
  EXPECT_FALSE(pathExists(dir / "bad.txt"));
}

TEST(HostExtractor, ReadOnlyAttributeTakesAwayWriteBits) {
  ScratchDir dir;
  Member ro = Member::stored("ro.txt", bytesOf("r"));
  ro.attribute = 0x21;
  const std::string exe = wrapHostArchive(dir, payloadOf("", {ro}));
  EXPECT_EQ(runProgram({exe, "-a"}, dir.path).exitCode, 0);
  struct stat st;
  ASSERT_EQ(stat((dir / "ro.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
}

TEST(HostExtractor, StubNeverFilledInReachesNoPayload) {
  ScratchDir dir;
  const ProgramResult r = runProgram({SFX_STUB_PATH}, dir.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, banner() + "Broken file  Error\r\n");
}

} // namespace
