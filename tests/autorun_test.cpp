// The auto-run batch: which member is taken for it, where it is written,
// and when the command interpreter is asked to run it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PayloadBuilder.h"
#include "SimRun.h"
#include "autorun/AutoRunBatch.h"
#include "driver/Messages.h"
#include "platform/sim/SimDos.h"

namespace {

const Bytes kBatchText = bytesOf("@echo off\r\n");

class AutoRun : public ::testing::Test {
protected:
  SimDos dos;
  std::unique_ptr<Extractor> x = std::make_unique<Extractor>();

  void SetUp() override { setStubInfo(kTestPayloadOffset, "FALLBACK.EXE"); }

  int run(const std::string &tail, const std::string &keyword,
          const std::vector<Member> &members, const std::string &keys = "") {
    return runOnSimDos(dos, *x, tail, payloadOf(keyword, members), keys);
  }
  std::string shown() const { return dos.console.substr(std::strlen(kBanner)); }
  size_t count(SimDos::Service s) const {
    size_t n = 0;
    for (const SimDos::Call &c : dos.calls)
      n += c.service == s;
    return n;
  }
  // Index of the first call of a service in the log; -1 when none.
  long firstIndex(SimDos::Service s) const {
    for (size_t i = 0; i < dos.calls.size(); i++)
      if (dos.calls[i].service == s)
        return (long)i;
    return -1;
  }
  long lastIndex(SimDos::Service s) const {
    for (size_t i = dos.calls.size(); i-- > 0;)
      if (dos.calls[i].service == s)
        return (long)i;
    return -1;
  }
  bool ran() const {
    return dos.commandsRun == std::vector<std::string>{"AUTOVOXT"};
  }
};

TEST_F(AutoRun, MatchingWordRunsTheBatchAfterTheLastLine) {
  EXPECT_EQ(run("-x -eout go", "go",
                {Member::stored("AUTOVOXT.BAT", kBatchText),
                 Member::stored("a.txt", {'a'})}),
            0);
  // The batch ignores the prefix and the kept paths, and is never asked
  // about.
  EXPECT_EQ(shown(), "AUTOVOXT.BAT .\r\nout\\a.txt .\r\n");
  EXPECT_EQ(dos.file("AUTOVOXT.BAT").data, kBatchText);
  ASSERT_TRUE(ran());
  // Memory is cut to 76 paragraphs first, then the command is carried out,
  // both after everything shown, and the run ends with 0.
  const long resize = firstIndex(SimDos::resizeMemoryCall);
  ASSERT_GE(resize, 0);
  EXPECT_EQ(dos.calls[resize].count, 76u);
  EXPECT_EQ(count(SimDos::resizeMemoryCall), 1u);
  EXPECT_GT(resize, lastIndex(SimDos::displayOutputCall));
  EXPECT_GT(firstIndex(SimDos::runCommandCall), resize);
  EXPECT_EQ(lastIndex(SimDos::endProgramCall), (long)dos.calls.size() - 1);
}

// Which members are the batch, and whether the command runs at the end.
TEST_F(AutoRun, BatchRules) {
  struct Case {
    const char *what;
    std::string tail, keyword;
    std::vector<std::string> names; // stored names, in order
    bool runs;
    std::string console;
  } cases[] = {
      {"exact name, equal word",
       "go",
       "go",
       {"AUTOVOXT.BAT"},
       true,
       "AUTOVOXT.BAT .\r\n"},
      {"no free word", "", "go", {"AUTOVOXT.BAT"}, false, "AUTOVOXT.BAT .\r\n"},
      {"word differs in case",
       "GO",
       "go",
       {"AUTOVOXT.BAT"},
       false,
       "AUTOVOXT.BAT .\r\n"},
      {"word longer",
       "goo",
       "go",
       {"AUTOVOXT.BAT"},
       false,
       "AUTOVOXT.BAT .\r\n"},
      {"word shorter",
       "g",
       "go",
       {"AUTOVOXT.BAT"},
       false,
       "AUTOVOXT.BAT .\r\n"},
      {"last word wins",
       "go other",
       "go",
       {"AUTOVOXT.BAT"},
       false,
       "AUTOVOXT.BAT .\r\n"},
      {"last word wins, equal",
       "other go",
       "go",
       {"AUTOVOXT.BAT"},
       true,
       "AUTOVOXT.BAT .\r\n"},
      {"empty keyword", "x", "", {"AUTOVOXT.BAT"}, false, "AUTOVOXT.BAT .\r\n"},
      {"no batch", "go", "go", {"a.txt"}, false, "a.txt .\r\n"},
      {"lower-case name is ordinary",
       "-eout go",
       "go",
       {"autovoxt.bat"},
       false,
       "out\\autovoxt.bat .\r\n"},
      {"directory in front is ordinary",
       "-eout go",
       "go",
       {"dir\\AUTOVOXT.BAT"},
       false,
       "out\\AUTOVOXT.BAT .\r\n"},
      {"shorter name is ordinary",
       "-eout go",
       "go",
       {"AUTOVOXT.BA"},
       false,
       "out\\AUTOVOXT.BA .\r\n"},
      {"longer name is the batch",
       "-eout go",
       "go",
       {"AUTOVOXT.BATCH"},
       true,
       "AUTOVOXT.BATCH .\r\n"},
      {"a directory behind the name is cut",
       "-x go",
       "go",
       {"AUTOVOXT.BAT\\..\\..\\x"},
       true,
       "AUTOVOXT.BAT .\r\n"},
      // The dot of the name became a carriage return when the batch was
      // taken: a later name with that byte there is still ordinary.
      {"marker byte in a later name",
       "-eout go",
       "go",
       {"AUTOVOXT.BAT", "AUTOVOXT\rBAT"},
       true,
       "AUTOVOXT.BAT .\r\nout\\AUTOVOXT\rBAT .\r\n"},
      {"second batch is ordinary",
       "-eout go",
       "go",
       {"AUTOVOXT.BAT", "AUTOVOXT.BAT"},
       true,
       "AUTOVOXT.BAT .\r\nout\\AUTOVOXT.BAT .\r\n"},
      {"keyword of 79 bytes",
       std::string(79, 'k'),
       std::string(79, 'k'),
       {"AUTOVOXT.BAT"},
       true,
       "AUTOVOXT.BAT .\r\n"},
      {"keyword too long to hold",
       std::string(80, 'k'),
       std::string(80, 'k'),
       {"AUTOVOXT.BAT"},
       false,
       "AUTOVOXT.BAT .\r\n"},
      {"word with NUL bytes of its own",
       std::string("g\0\0", 3),
       "g",
       {"AUTOVOXT.BAT"},
       false,
       "AUTOVOXT.BAT .\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    dos = SimDos();
    x = std::make_unique<Extractor>();
    std::vector<Member> members;
    for (const std::string &n : c.names)
      members.push_back(Member::stored(n, kBatchText));
    EXPECT_EQ(run(c.tail, c.keyword, members), 0);
    EXPECT_EQ(shown(), c.console);
    EXPECT_EQ(ran(), c.runs);
    EXPECT_EQ(count(SimDos::resizeMemoryCall), c.runs ? 1u : 0u);
    // Nothing is ever made above the current directory.
    for (const SimDos::Call &call : dos.calls)
      EXPECT_EQ(call.path.find(".."), std::string::npos) << call.path;
  }
}

// The first batch overwrites without a question; the second is an ordinary
// member and is asked about.
TEST_F(AutoRun, SecondBatchIsAskedAboutFirstIsNot) {
  dos.addFile("AUTOVOXT.BAT", bytesOf("old"));
  dos.directories.insert("OUT");
  dos.addFile("OUT\\AUTOVOXT.BAT", bytesOf("old out"));
  EXPECT_EQ(run("-eout go", "go",
                {Member::stored("AUTOVOXT.BAT", bytesOf("one")),
                 Member::stored("AUTOVOXT.BAT", bytesOf("two"))},
                "n"),
            0);
  EXPECT_EQ(shown(), "AUTOVOXT.BAT .\r\nout\\AUTOVOXT.BAT Overwrite [Y/N] N "
                     "\r\n");
  EXPECT_EQ(dos.file("AUTOVOXT.BAT").data, bytesOf("one"));
  EXPECT_EQ(dos.file("OUT\\AUTOVOXT.BAT").data, bytesOf("old out"));
  EXPECT_TRUE(ran());
}

TEST_F(AutoRun, NoAtAMessageMemberEndsWithoutTheRun) {
  EXPECT_EQ(run("go", "go",
                {Member::stored("AUTOVOXT.BAT", kBatchText),
                 Member::stored("!", bytesOf("Go on? ")),
                 Member::stored("a.txt", {'a'})},
                "n"),
            0);
  EXPECT_EQ(shown(), "AUTOVOXT.BAT .\r\nGo on? [Y/N] N ");
  EXPECT_TRUE(dos.hasFile("AUTOVOXT.BAT"));
  EXPECT_FALSE(ran());
  EXPECT_EQ(count(SimDos::resizeMemoryCall), 0u);
}

TEST_F(AutoRun, FailingMemberAfterTheBatchEndsWithoutTheRun) {
  Member bad = Member::stored("bad.txt", bytesOf("data"));
  bad.packed = bytesOf("Data");
  bad.packedGiven = true;
  EXPECT_EQ(run("go", "go", {Member::stored("AUTOVOXT.BAT", kBatchText), bad}),
            1);
  EXPECT_EQ(shown(), "AUTOVOXT.BAT .\r\nbad.txt .CRC Error\r\n");
  EXPECT_FALSE(ran());
}

// The 13 bytes before and after the batch is taken: the name, then the
// counted command that the command interpreter gets.
TEST(AutoRunBatch, MarkerTurnsTheNameIntoTheCountedCommand) {
  AutoRunBatch batch;
  batch.init();
  const uint8_t name[] = {'A', 'U', 'T', 'O', 'V', 'O', 'X',
                          'T', '.', 'B', 'A', 'T', '!'};
  const uint8_t marked[] = {'A', 'U', 'T',  'O', 'V', 'O',
                            'X', 'T', '\r', 'B', 'A', 'T'};
  EXPECT_FALSE(batch.taken());
  EXPECT_TRUE(batch.matchesBatchName(name, 12));
  EXPECT_TRUE(batch.matchesBatchName(name, 13));
  EXPECT_FALSE(batch.matchesBatchName(name, 11));
  EXPECT_FALSE(batch.matchesBatchName(marked, 12));
  batch.markBatchExtracted();
  EXPECT_TRUE(batch.taken());
  EXPECT_FALSE(batch.matchesBatchName(name, 12));
  EXPECT_FALSE(batch.matchesBatchName(marked, 12));
  const uint8_t command[] = {8,   'A', 'U',  'T', 'O', 'V', 'O',
                             'X', 'T', '\r', 'B', 'A', 'T'};
  EXPECT_EQ(std::memcmp(batch.autoRunCommandLine, command, sizeof command), 0);
}

} // namespace
