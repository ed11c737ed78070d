// The one decision about each member that the driver leaves to the port:
// what the console, the files and the archive's position show for each
// answer, on the simulated DOS.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PayloadBuilder.h"
#include "SimRun.h"
#include "archive/MemberHeader.h"
#include "driver/Messages.h"
#include "platform/sim/SimDos.h"

namespace {

// A DOS whose answers are given by path; a path not in the table gets the
// default. Every question is noted with the path and the stored name.
class GateDos : public SimDos {
public:
  std::map<std::string, MemberAnswer> answers;
  std::vector<std::string> asked; // "stored name -> path"

  MemberAnswer chooseMember(const MemberHeader &header,
                            const char *path) override {
    asked.push_back(std::string((const char *)header.name, header.nameLength) +
                    " -> " + path);
    const auto it = answers.find(path);
    return it == answers.end() ? DosServices::chooseMember(header, path)
                               : it->second;
  }
};

const Bytes kOld = bytesOf("old");
const Bytes kA = bytesOf("new a");
const Bytes kB = bytesOf("new b, longer");
const MemberAnswer kDefault = askAboutMember;

class MemberGate : public ::testing::Test {
protected:
  GateDos dos;
  std::unique_ptr<Extractor> x = std::make_unique<Extractor>();

  void SetUp() override { setStubInfo(kTestPayloadOffset, "FALLBACK.EXE"); }

  int run(const std::string &tail, const std::string &keyword,
          const std::vector<Member> &members, const std::string &keys) {
    return runOnSimDos(dos, *x, tail, payloadOf(keyword, members), keys);
  }
  std::string shown() const { return dos.console.substr(std::strlen(kBanner)); }
  std::vector<uint32_t> calls(SimDos::Service s) const {
    std::vector<uint32_t> counts;
    for (const SimDos::Call &c : dos.calls)
      if (c.service == s)
        counts.push_back(c.count);
    return counts;
  }
};

// OUT\A.TXT stands already, OUT\B.TXT does not. Declined and skipped data
// is passed over by one seek of its packed size, so that the next header is
// read where it starts: every later member comes out whole.
TEST_F(MemberGate, AnswersForAFileThatStandsAndOneThatDoesNot) {
  struct Case {
    const char *what;
    MemberAnswer a, b;
    std::string keys;
    std::string console;
    Bytes aAfter;
    bool bMade;
    std::vector<uint32_t> seeks; // forward seeks, in order
    size_t keysRead;
  } cases[] = {
      {"default, declined",
       kDefault,
       kDefault,
       "n",
       "out\\A.TXT Overwrite [Y/N] N \r\nout\\B.TXT .\r\n",
       kOld,
       true,
       {5},
       1},
      {"default, agreed after a key that is no answer",
       kDefault,
       kDefault,
       "xy",
       "out\\A.TXT Overwrite [Y/N] Y .\r\nout\\B.TXT .\r\n",
       kA,
       true,
       {},
       2},
      {"extract keeps what stands, asking no key",
       extractMember,
       extractMember,
       "y",
       "out\\A.TXT Overwrite [Y/N] N \r\nout\\B.TXT .\r\n",
       kOld,
       true,
       {5},
       0},
      {"replace",
       replaceMember,
       replaceMember,
       "",
       "out\\A.TXT .\r\nout\\B.TXT .\r\n",
       kA,
       true,
       {},
       0},
      {"skip the one that stands",
       skipMember,
       kDefault,
       "",
       "out\\B.TXT .\r\n",
       kOld,
       true,
       {5},
       0},
      {"skip the new one",
       kDefault,
       skipMember,
       "y",
       "out\\A.TXT Overwrite [Y/N] Y .\r\n",
       kA,
       false,
       {13},
       1},
      {"skip both", skipMember, skipMember, "", "", kOld, false, {5, 13}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    dos = GateDos();
    x = std::make_unique<Extractor>();
    dos.directories.insert("OUT");
    dos.addFile("OUT\\A.TXT", kOld);
    dos.answers = {{"out\\A.TXT", c.a}, {"out\\B.TXT", c.b}};
    ASSERT_EQ(run("-eout", "",
                  {Member::stored("A.TXT", kA), Member::stored("B.TXT", kB),
                   Member::stored("C.TXT", bytesOf("c"))},
                  c.keys),
              0);
    EXPECT_EQ(shown(), c.console + "out\\C.TXT .\r\n");
    EXPECT_EQ(dos.file("OUT\\A.TXT").data, c.aAfter);
    EXPECT_EQ(dos.hasFile("OUT\\B.TXT"), c.bMade);
    if (c.bMade) {
      EXPECT_EQ(dos.file("OUT\\B.TXT").data, kB);
    }
    EXPECT_EQ(dos.file("OUT\\C.TXT").data, bytesOf("c"));
    EXPECT_EQ(calls(SimDos::seekForwardCall), c.seeks);
    EXPECT_EQ(calls(SimDos::readKeyCall).size(), c.keysRead);
    const std::vector<std::string> asked = {
        "A.TXT -> out\\A.TXT", "B.TXT -> out\\B.TXT", "C.TXT -> out\\C.TXT"};
    EXPECT_EQ(dos.asked, asked);
  }
}

// Nothing is looked up for a replaced member: it is written over whatever
// stands there, a file that may not be asked about included.
TEST_F(MemberGate, ReplaceLooksNothingUp) {
  dos.addFile("A.TXT", kOld);
  dos.answers = {{"A.TXT", replaceMember}};
  ASSERT_EQ(run("", "", {Member::stored("A.TXT", kA)}, ""), 0);
  EXPECT_EQ(shown(), "A.TXT .\r\n");
  EXPECT_EQ(dos.file("A.TXT").data, kA);
  EXPECT_TRUE(calls(SimDos::pathExistsCall).empty());
}

// The message member is never asked about, and its question stays; the
// batch is asked about, is written without a question whatever the answer
// but skip, and runs only when it was written.
TEST_F(MemberGate, MessageAndBatch) {
  const Bytes batch = bytesOf("@echo off\r\n");
  struct Case {
    const char *what;
    MemberAnswer answer;
    std::string console;
    Bytes batchAfter;
    bool runs;
  } cases[] = {
      {"default", kDefault, "AUTOVOXT.BAT .\r\n", batch, true},
      {"extract", extractMember, "AUTOVOXT.BAT .\r\n", batch, true},
      {"replace", replaceMember, "AUTOVOXT.BAT .\r\n", batch, true},
      {"skip", skipMember, "", kOld, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    dos = GateDos();
    x = std::make_unique<Extractor>();
    dos.addFile("AUTOVOXT.BAT", kOld);
    dos.answers = {{"AUTOVOXT.BAT", c.answer}};
    ASSERT_EQ(run("go", "go",
                  {Member::stored("!", bytesOf("hello ")),
                   Member::stored("AUTOVOXT.BAT", batch),
                   Member::stored("A.TXT", kA)},
                  "y"),
              0);
    EXPECT_EQ(shown(), "hello [Y/N] Y \r\n" + c.console + "A.TXT .\r\n");
    EXPECT_EQ(dos.file("AUTOVOXT.BAT").data, c.batchAfter);
    EXPECT_EQ(dos.commandsRun.size(), c.runs ? 1u : 0u);
    const std::vector<std::string> asked = {"AUTOVOXT.BAT -> AUTOVOXT.BAT",
                                            "A.TXT -> A.TXT"};
    EXPECT_EQ(dos.asked, asked);
  }
}

} // namespace
