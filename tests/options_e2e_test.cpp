// The host extractor run with real arguments in real directories: where
// files land, what the console shows, the refused long command line, and an
// auto-run batch that leaves a trace.
#include <gtest/gtest.h>

#include <dirent.h>
#include <set>
#include <string>
#include <vector>

#include "HostRunner.h"
#include "autorun/AutoRunBatch.h"
#include "driver/Messages.h"

namespace {

TEST(HostOptions, KeptPathsAreMadeUnderThePrefixAndNothingClimbsOut) {
  Workspace ws(payloadOf("", {Member::stored("dir\\sub/a.txt", bytesOf("a")),
                              Member::stored("..\\..\\up.txt", bytesOf("u")),
                              Member::stored("/abs.txt", bytesOf("b")),
                              Member::stored("c:\\drive.txt", bytesOf("c"))}));
  const ProgramResult r = ws.run({"-x", "-eout"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "out\\dir\\sub/a.txt .\r\nout\\up.txt .\r\n"
                       "out\\abs.txt .\r\nout\\drive.txt .\r\n");
  EXPECT_EQ(contentOf(ws.work + "/out/dir/sub/a.txt"), "a");
  EXPECT_EQ(contentOf(ws.work + "/out/up.txt"), "u");
  EXPECT_EQ(contentOf(ws.work + "/out/abs.txt"), "b");
  EXPECT_EQ(contentOf(ws.work + "/out/drive.txt"), "c");
  EXPECT_EQ(entriesOf(ws.work), std::set<std::string>{"out"});
  EXPECT_EQ(entriesOf(ws.dir.path),
            (std::set<std::string>{"TEST.EXE", "work"}));
}

TEST(HostOptions, StoredDirectoriesAreStrippedWithoutX) {
  Workspace ws(payloadOf("", {Member::stored("dir\\sub/a.txt", bytesOf("a")),
                              Member::stored("..\\up.txt", bytesOf("u"))}));
  // An absolute prefix typed with slashes.
  const std::string dest = ws.dir / "dest/";
  const ProgramResult r = ws.run({"-e" + dest});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The walk for the first member turns the separators of the one buffer
  // that holds the prefix into backslashes, from its second character on:
  // later lines show them so. Both forms name the same directory.
  std::string walked = dest;
  for (size_t i = 1; i < walked.size(); i++)
    if (walked[i] == '/')
      walked[i] = '\\';
  EXPECT_EQ(r.out, std::string(kBanner) + dest + "a.txt .\r\n" + walked +
                       "up.txt .\r\n");
  EXPECT_EQ(contentOf(dest + "a.txt"), "a");
  EXPECT_EQ(contentOf(dest + "up.txt"), "u");
  EXPECT_EQ(entriesOf(ws.work), std::set<std::string>{});
}

// A backslash behind a lead byte is the second byte of a two-byte character,
// not a separator: in a stored name, which reads as CP932 and is written as
// the character it is (0x81 0x5C, "―"), and in the prefix, which is the
// user's and kept as given.
TEST(HostOptions, SecondByteOfATwoByteCharacterIsNoSeparator) {
  const std::string name = "\x81\\b.txt", written = "―b.txt";
  struct Case {
    std::vector<std::string> args;
    std::string dir; // where the file lands, below work
  } cases[] = {{{}, ""}, {{"-x"}, ""}, {{"-e\x81\\"}, "\x81\\/"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    Workspace ws(payloadOf("", {Member::stored(name, bytesOf("sjis"))}));
    const ProgramResult r = ws.run(c.args);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(contentOf(ws.at(c.dir + written)), "sjis");
    EXPECT_EQ(entriesOf(ws.work).size(), 1u);
  }
}

TEST(HostOptions, NameOfDotsOnlyIsAWriteErrorInsideThePrefix) {
  Workspace ws(payloadOf("", {Member::stored("..\\..", bytesOf("x"))}));
  const ProgramResult r = ws.run({"-x", "-eout"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, std::string(kBanner) + "out\\ Write Error\r\n");
  EXPECT_EQ(entriesOf(ws.work + "/out"), std::set<std::string>{});
  EXPECT_EQ(entriesOf(ws.dir.path),
            (std::set<std::string>{"TEST.EXE", "work"}));
}

TEST(HostOptions, PathTooLongEndsTheRun) {
  Workspace ws(payloadOf("", {Member::stored(std::string(26, 'n'), {'n'})}));
  const ProgramResult r = ws.run({"-e" + std::string(100, 'p')});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, std::string(kBanner) + "Path too long Error\r\n");
  EXPECT_EQ(entriesOf(ws.work), std::set<std::string>{});
}

// DOS hands over at most 126 bytes and a carriage return.
TEST(HostOptions, CommandLineOverDosLimitIsRefused) {
  Workspace ws(payloadOf("", {Member::stored("a.txt", bytesOf("a"))}));
  struct Case {
    std::vector<std::string> args;
    bool fits;
  } cases[] = {
      {{std::string(126, 'w')}, true},
      {{std::string(127, 'w')}, false},
      {{std::string(62, 'a'), std::string(63, 'b')}, true},
      {{std::string(62, 'a'), std::string(64, 'b')}, false},
      {{"-x", std::string(121, 'c'), "y"}, true},
      {{"-x", std::string(122, 'c'), "y"}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.size());
    unlink((ws.work + "/a.txt").c_str());
    const ProgramResult r = ws.run(c.args);
    if (c.fits) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.out, std::string(kBanner) + "a.txt .\r\n");
      EXPECT_TRUE(pathExists(ws.work + "/a.txt"));
    } else {
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find("too long"), std::string::npos) << r.err;
      EXPECT_FALSE(pathExists(ws.work + "/a.txt"));
    }
  }
}

// The batch checks that the member behind it is out already, and shows a
// line: the run command comes after the last member's line.
const Bytes kTraceBatch =
    bytesOf("test -f out/last.txt && echo yes > trace.txt\necho from-batch\n");

TEST(HostAutoRun, MatchingWordRunsTheBatchAfterAllMembers) {
  Workspace ws(payloadOf("go", {Member::stored(kBatchName, kTraceBatch),
                                Member::stored("last.txt", bytesOf("l"))}));
  const ProgramResult r = ws.run({"-eout", "go"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "AUTOVOXT.BAT .\r\nout\\last.txt .\r\nfrom-batch\n");
  EXPECT_EQ(contentOf(ws.work + "/trace.txt"), "yes\n");
  EXPECT_EQ(contentOf(ws.work + "/" + kBatchName),
            std::string(kTraceBatch.begin(), kTraceBatch.end()));
}

TEST(HostAutoRun, BatchRunsOnlyWithTheKeyword) {
  Workspace ws(payloadOf(
      "Go", {Member::stored(kBatchName, bytesOf("echo ran > trace.txt\n")),
             Member::stored("last.txt", bytesOf("l"))}));
  // "-e out" gives an empty prefix and the free word out.
  for (const std::vector<std::string> &args : {std::vector<std::string>{},
                                               {"go"},
                                               {"Go", "-x", "other"},
                                               {"-e", "out"}}) {
    const ProgramResult r = ws.run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(pathExists(ws.work + "/trace.txt"));
  }
  const ProgramResult r = ws.run({"-x", "Go"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(contentOf(ws.work + "/trace.txt"), "ran\n");
}

TEST(HostAutoRun, FailingBatchStillEndsWithZero) {
  Workspace ws(payloadOf(
      "go",
      {Member::stored(kBatchName, bytesOf("touch trace.txt\nexit 7\n"))}));
  const ProgramResult r = ws.run({"go"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(pathExists(ws.work + "/trace.txt"));
}

// Nothing of the archive and nothing typed reaches a shell: the shell gets
// the path of the batch in the current directory, and only that.
TEST(HostAutoRun, NoArchiveTextReachesAShell) {
  const std::string keyword = "$(touch${IFS}pwned);touch${IFS}pwned2";
  Workspace ws(payloadOf(
      keyword, {Member::stored("AUTOVOXT.BAT/../../;touch pwned3",
                               bytesOf("echo ran > trace.txt\n")),
                Member::stored("AUTOVOXT.BAT;touch pwned4", bytesOf("x"))}));
  const ProgramResult r = ws.run({keyword});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "AUTOVOXT.BAT .\r\nAUTOVOXT.BAT;touch pwned4 .\r\n");
  EXPECT_EQ(contentOf(ws.work + "/trace.txt"), "ran\n");
  EXPECT_EQ(entriesOf(ws.work),
            (std::set<std::string>{"AUTOVOXT.BAT", "AUTOVOXT.BAT;touch pwned4",
                                   "trace.txt"}));
  EXPECT_EQ(entriesOf(ws.dir.path),
            (std::set<std::string>{"TEST.EXE", "work"}));
}

} // namespace
