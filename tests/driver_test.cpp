// The extraction driver on the simulated DOS: what reaches the console, the
// files, the exit code and the requests made of DOS.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "PayloadBuilder.h"
#include "driver/Messages.h"
#include "platform/sim/SimDos.h"

namespace {

// The name under which run() stores the self-extracting image, and the file whose read requests
// the tests look up afterwards.
const std::string kArchive = "SFX.EXE";

// Each test gets its own SimDos and Extractor. Tests that loop over cases start each case by
// assigning a default SimDos to dos, but they run the same Extractor again.
class DriverTest : public ::testing::Test {
protected:
  SimDos dos;
  std::unique_ptr<Extractor> x = std::make_unique<Extractor>();

  // Every test starts from the test payload offset and the FALLBACK.EXE name.
  // PayloadThatCannotBeReached replaces both with 0 and an empty name to model a stub that was
  // never filled in.
  void SetUp() override { setStubInfo(kTestPayloadOffset, "FALLBACK.EXE"); }

  // Stores the image under kArchive and queues each key character as one key byte, in order, then
  // returns the exit code of the simulated run. With the default empty keys, every prompt finds
  // key input already ended.
  int run(const Bytes &payload, const std::string &keys = "") {
    dos.addFile(kArchive, imageOf(payload));
    for (char k : keys)
      dos.keys.push_back((uint8_t)k);
    return dos.run(*x);
  }

  // The console after the banner.
  std::string shown() const {
    // This uses EXPECT rather than ASSERT, so a console that lacks the banner is reported, but the
    // text after the banner's length is still returned for the caller's own comparison.
    EXPECT_EQ(dos.console.compare(0, std::strlen(kBanner), kBanner), 0);
    return dos.console.substr(std::strlen(kBanner));
  }

  Bytes content(const std::string &path) const { return dos.file(path).data; }

  // Counts the calls to service s over the whole run. Each comparison adds 0 or 1.
  size_t count(SimDos::Service s) const {
    size_t n = 0;
    for (const auto &c : dos.calls)
      n += c.service == s;
    return n;
  }
};

// Builds deterministic data where byte i is seed + 7i + i/256, taken mod 256. With seed 1, b[0]=1,
// b[1]=8 and b[256]=2. The i>>8 term shifts each 256-byte stretch by one, so no two blocks of a
// file are the same.
Bytes filled(size_t n, uint8_t seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++)
    b[i] = (uint8_t)(seed + i * 7 + (i >> 8));
  return b;
}

// An empty payload has nothing to extract. The run exits 0, prints nothing after the banner and
// leaves the archive as the only file.
TEST_F(DriverTest, FileEndingBehindTheExtractorPrintsOnlyTheBanner) {
  EXPECT_EQ(run(Bytes{}), 0);
  EXPECT_EQ(dos.console, kBanner);
  EXPECT_EQ(dos.files.size(), 1u);
}

TEST_F(DriverTest, ExtractsStoredMembersWithOneDotPerBlock) {
  const Member members[] = {
      Member::stored("EMPTY.TXT", {}),
      Member::stored("ONE.BIN", filled(4096)),
      Member::stored("TWO.BIN", filled(4097, 9)),
  };
  EXPECT_EQ(run(payloadOf("", {members[0], members[1], members[2]})), 0);
  // Each member prints one dot per started 4096-byte block: 0 bytes gives none, 4096 gives one and
  // 4097 gives two.
  EXPECT_EQ(shown(), "EMPTY.TXT \r\nONE.BIN .\r\nTWO.BIN ..\r\n");
  for (const Member &m : members) {
    EXPECT_EQ(content(m.name), m.data) << m.name;
    EXPECT_EQ(dos.file(m.name).time, m.time);
    EXPECT_EQ(dos.file(m.name).date, m.date);
    EXPECT_EQ(dos.file(m.name).attribute, kArchiveAttribute);
  }
  // Keyword byte by byte, then per header 1 and H + 1 bytes, then the data
  // in blocks: nothing of an empty member is read.
  const auto reads = dos.readRequests(kArchive);
  // With H = 20 + name length + 2 CRC bytes, EMPTY.TXT gives H = 31, so its read is 32, and
  // ONE.BIN and TWO.BIN each give 30. The sequence is: 1 for the empty keyword; 1, 32 for
  // EMPTY.TXT; 1, 30, 4096 for ONE.BIN; 1, 30, 4096, 1 for TWO.BIN; and a final 1 that reads the
  // zero header size.
  const std::vector<uint32_t> expected = {1, 1,  32,   1, 30, 4096,
                                          1, 30, 4096, 1, 1};
  EXPECT_EQ(reads, expected);
}

TEST_F(DriverTest, StripsStoredDirectoriesByDefault) {
  EXPECT_EQ(run(payloadOf("", {Member::stored("dir\\sub/a.txt", {'x'})})), 0);
  // Both separators count, so only the last part, a.txt, is kept. The console shows the name as
  // stored, while the file is looked up as A.TXT.
  EXPECT_EQ(shown(), "a.txt .\r\n");
  EXPECT_EQ(content("A.TXT"), Bytes{'x'});
  EXPECT_EQ(count(SimDos::makeDirectoryCall), 0u);
}

TEST_F(DriverTest, MessageMemberIsShownAndAsked) {
  const Member message = Member::stored("!", bytesOf("Read me\r\n"));
  const Member file = Member::stored("A.TXT", bytesOf("a"));
  struct Case {
    const char *keys;
    int exitCode;
    const char *console;
    bool fileMade;
  } cases[] = {
      {"y", 0, "Read me\r\n[Y/N] Y \r\nA.TXT .\r\n", true},
      {"Y", 0, "Read me\r\n[Y/N] Y \r\nA.TXT .\r\n", true},
      // Any other key is ignored without an echo.
      {"q\r 1Y", 0, "Read me\r\n[Y/N] Y \r\nA.TXT .\r\n", true},
      // No ends the run at once, whatever follows.
      {"n", 0, "Read me\r\n[Y/N] N ", false},
      // Key input that has ended answers no.
      {"", 0, "Read me\r\n[Y/N] N ", false},
  };
  for (const Case &c : cases) {
    SimDos fresh;
    // Each case starts with an empty simulated DOS, so files and console output from the previous
    // case cannot leak into the next.
    dos = fresh;
    EXPECT_EQ(run(payloadOf("", {message, file}), c.keys), c.exitCode);
    EXPECT_EQ(shown(), c.console) << c.keys;
    EXPECT_EQ(dos.hasFile("A.TXT"), c.fileMade) << c.keys;
  }
  // The message goes out as one write to standard output, with no dot.
  EXPECT_EQ(count(SimDos::closeCall), 0u);
}

TEST_F(DriverTest, EveryMessageMemberIsAskedInItsTurn) {
  EXPECT_EQ(run(payloadOf("", {Member::stored("!", bytesOf("one ")),
                               Member::stored("A.TXT", bytesOf("a")),
                               Member::stored("!", bytesOf("two "))}),
                "yy"),
            0);
  // Each "!" member asks on its own, one key per question. The message is shown with no line break
  // of its own before the prompt.
  EXPECT_EQ(shown(), "one [Y/N] Y \r\nA.TXT .\r\ntwo [Y/N] Y \r\n");
}

TEST_F(DriverTest, OverwriteQuestion) {
  const Member a = Member::stored("A.TXT", bytesOf("new"));
  const Member b = Member::stored("B.TXT", filled(5000));
  // Yes: overwritten, no directories made.
  dos.addFile("A.TXT", bytesOf("old contents"));
  EXPECT_EQ(run(payloadOf("", {a, b}), "y"), 0);
  // The prompt follows the name on the same line, and the answer is echoed before the block dots.
  // B.TXT has 5000 bytes, which takes two dots.
  EXPECT_EQ(shown(), "A.TXT Overwrite [Y/N] Y .\r\nB.TXT ..\r\n");
  EXPECT_EQ(content("A.TXT"), bytesOf("new"));

  // No: the data is skipped by its packed size in one seek, the old file is
  // untouched and the next member comes out whole.
  SimDos fresh;
  dos = fresh;
  dos.addFile("A.TXT", bytesOf("old contents"));
  const Member big = Member::stored("A.TXT", filled(9000));
  EXPECT_EQ(run(payloadOf("", {big, b}), "n"), 0);
  EXPECT_EQ(shown(), "A.TXT Overwrite [Y/N] N \r\nB.TXT ..\r\n");
  EXPECT_EQ(content("A.TXT"), bytesOf("old contents"));
  EXPECT_EQ(content("B.TXT"), b.data);
  ASSERT_EQ(count(SimDos::seekForwardCall), 1u);
  for (const auto &c : dos.calls) {
    if (c.service == SimDos::seekForwardCall) {
      // The skipped member's 9000 bytes would fill three blocks, but refusing the overwrite costs
      // a single forward seek of exactly its packed size.
      EXPECT_EQ(c.count, 9000u);
    }
  }
}

TEST_F(DriverTest, DirectoryInTheWayFailsTheCreate) {
  // A directory with the member's name counts as an existing file, so the overwrite is asked
  // first. Only then does the create fail, which gives exit code 1.
  dos.directories.insert("A.TXT");
  EXPECT_EQ(run(payloadOf("", {Member::stored("A.TXT", bytesOf("a"))}), "y"),
            1);
  EXPECT_EQ(shown(), "A.TXT Overwrite [Y/N] Y Write Error\r\n");
}

TEST_F(DriverTest, RejectedHeaders) {
  auto member = [] { return Member::stored("B.TXT", bytesOf("b")); };
  std::vector<Member> bad;
  Member m = member();
  // The checksum is wrong by one in either direction. In the next loop, each method id differs
  // from an accepted one in case, digit, dash or letters.
  m.checksumDelta = 1;
  bad.push_back(m);
  m.checksumDelta = -1;
  bad.push_back(m);
  for (const char *id :
       {"-zq2-", "-ZQ0-", "-zQ1-", "_zq0-", "-zq0_", "-lz0-"}) {
    m = member();
    m.methodId = id;
    bad.push_back(m);
  }
  m = member(); // a header larger than the header area holds
  m.name = std::string(127, 'N');
  m.crc = false;
  m.afterName = Bytes(2, 0);
  m.afterName.push_back(0); // H = 20 + 127 + 3 = 150
  bad.push_back(m);
  m = member(); // a name running past the header's end
  // The name length field claims three bytes more than the header carries.
  m.nameLengthDelta = 3;
  bad.push_back(m);

  for (size_t i = 0; i < bad.size(); i++) {
    SimDos fresh;
    dos = fresh;
    const Member first = Member::stored("A.TXT", bytesOf("a"));
    EXPECT_EQ(run(payloadOf("", {first, bad[i]})), 1) << i;
    EXPECT_EQ(shown(), "A.TXT .\r\nHeader Error\r\n") << i;
    EXPECT_EQ(content("A.TXT"), bytesOf("a")) << i;
    EXPECT_FALSE(dos.hasFile("B.TXT")) << i;
    // One close is for A.TXT after it is written and one is for the archive. B.TXT was never
    // opened.
    EXPECT_EQ(count(SimDos::closeCall), 2u) << i; // the file, the archive
  }
}

TEST_F(DriverTest, HeaderCutShortByTheEndOfTheFileIsRejected) {
  Bytes payload = payloadOf("", {Member::stored("A.TXT", bytesOf("a"))}, false);
  // The member has one data byte and no end byte, so cutting five bytes leaves its header four
  // bytes short.
  payload.resize(payload.size() - 5);
  EXPECT_EQ(run(payload), 1);
  EXPECT_EQ(shown(), "Header Error\r\n");
}

TEST_F(DriverTest, LargestHeaderIsAccepted) {
  Member m = Member::stored(std::string(126, 'N'), bytesOf("x"));
  // The header size byte is 20 + 126 + 2 = 148. That is accepted, while the 150 in RejectedHeaders
  // is not.
  EXPECT_EQ(m.bytes()[0], 148);
  EXPECT_EQ(run(payloadOf("", {m})), 0);
  EXPECT_EQ(content(m.name), bytesOf("x"));
}

TEST_F(DriverTest, CrcIsComparedOnlyWhenTwoBytesFollowTheName) {
  const Bytes good = bytesOf("payload bytes");
  struct Case {
    const char *what;
    bool crc;
    Bytes afterName;
    bool corrupt;
    int exitCode;
    const char *console;
    bool kept;
  } cases[] = {
      {"crc, right", true, {}, false, 0, "A.TXT .\r\n", true},
      {"crc, wrong", true, {}, true, 1, "A.TXT .CRC Error\r\n", false},
      {"nothing behind the name", false, {}, true, 0, "A.TXT .\r\n", true},
      {"three bytes, no test", false, {0, 0, 0}, true, 0, "A.TXT .\r\n", true},
  };
  for (const Case &c : cases) {
    SimDos fresh;
    dos = fresh;
    Member a = Member::stored("A.TXT", good);
    a.crc = c.crc;
    a.afterName = c.afterName;
    if (c.what == std::string("three bytes, no test")) {
      const uint16_t right = referenceCrc16(good);
      // The correct CRC sits in the first two bytes, but with three bytes after the name no test
      // is made, so the corrupted data below still passes.
      a.afterName = {(uint8_t)right, (uint8_t)(right >> 8), 0};
    }
    if (c.corrupt) {
      // The member keeps its good data as the expected content but carries packed bytes with one
      // bit flipped. A CRC test is the only thing that can catch this.
      a.packed = good;
      a.packed[0] ^= 1;
      a.packedGiven = true;
    }
    Member earlier = Member::stored("EARLIER.TXT", bytesOf("e"));
    // The return value is ignored here; the exit code is read from dos.exitCode instead.
    run(payloadOf("", {earlier, a}));
    EXPECT_EQ(dos.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(shown(), std::string("EARLIER.TXT .\r\n") + c.console) << c.what;
    EXPECT_EQ(dos.hasFile("A.TXT"), c.kept) << c.what;
    EXPECT_TRUE(dos.hasFile("EARLIER.TXT")) << c.what;
  }
}

TEST_F(DriverTest, CrcMismatchDeletesTheFinishedFile) {
  Member a = Member::stored("A.TXT", filled(5000));
  a.packed = a.data;
  a.packed[4999] ^= 0x80;
  a.packedGiven = true;
  EXPECT_EQ(run(payloadOf("", {a})), 1);
  // Written in full, stamped and closed before the test, then deleted.
  std::vector<SimDos::Service> tail;
  // Only these three services are collected, so the check covers their order: stamp, close, delete
  // A.TXT, then close the archive.
  for (const auto &c : dos.calls)
    if (c.service == SimDos::setDateTimeCall ||
        c.service == SimDos::closeCall || c.service == SimDos::deleteCall)
      tail.push_back(c.service);
  const std::vector<SimDos::Service> expected = {
      SimDos::setDateTimeCall, SimDos::closeCall, SimDos::deleteCall,
      SimDos::closeCall};
  EXPECT_EQ(tail, expected);
  EXPECT_FALSE(dos.hasFile("A.TXT"));
}

TEST_F(DriverTest, DataCutShortIsNeverLeftBehind) {
  for (bool crc : {true, false}) {
    SimDos fresh;
    dos = fresh;
    Member a = Member::stored("A.TXT", filled(6000));
    a.crc = crc;
    Bytes payload = payloadOf("", {Member::stored("E.TXT", {'e'}), a}, false);
    // Of A.TXT's 6000 bytes, the second block can deliver only 1804 instead of 1904. The first
    // block is already written and shows one dot.
    payload.resize(payload.size() - 100);
    EXPECT_EQ(run(payload), 1) << crc;
    // The block the archive cannot deliver in full is never written.
    EXPECT_EQ(shown(), crc ? "E.TXT .\r\nA.TXT .CRC Error\r\n"
                           : "E.TXT .\r\nA.TXT .Broken file  Error\r\n")
        << crc;
    // Whether the error comes from the CRC or from the short read, the partial file is removed and
    // the earlier member stays.
    EXPECT_FALSE(dos.hasFile("A.TXT")) << crc;
    EXPECT_TRUE(dos.hasFile("E.TXT")) << crc;
  }
}

TEST_F(DriverTest, ArchiveWithoutEndByteEndsNormally) {
  EXPECT_EQ(run(payloadOf("", {Member::stored("A.TXT", bytesOf("a"))}, false)),
            0);
  EXPECT_EQ(shown(), "A.TXT .\r\n");
}

TEST_F(DriverTest, ZeroHeaderSizeEndsTheArchiveWhateverFollows) {
  Bytes payload = payloadOf("", {Member::stored("A.TXT", bytesOf("a"))});
  // A complete member header is appended after the zero header size byte. The run must stop at the
  // zero and never create B.TXT.
  const Bytes more = Member::stored("B.TXT", bytesOf("b")).bytes();
  payload.insert(payload.end(), more.begin(), more.end());
  EXPECT_EQ(run(payload), 0);
  EXPECT_FALSE(dos.hasFile("B.TXT"));
}

TEST_F(DriverTest, CreateAndWriteFailures) {
  const Member earlier = Member::stored("E.TXT", bytesOf("e"));
  const Member a = Member::stored("A.TXT", filled(10000));
  struct Case {
    const char *what;
    void (*fault)(SimDos &);
    const char *console;
  } cases[] = {
      {"create fails", [](SimDos &d) { d.failCreate.insert("A.TXT"); },
       "A.TXT Write Error\r\n"},
      {"write fails", [](SimDos &d) { d.failWriteTo.insert("A.TXT"); },
       "A.TXT Write Error\r\n"},
      // E.TXT takes one byte; the second block of A.TXT comes up short.
      {"disk full in the second block",
       [](SimDos &d) { d.fileWriteRoom = 1 + 4096 + 100; },
       "A.TXT .Write Error\r\n"},
  };
  for (const Case &c : cases) {
    SimDos fresh;
    dos = fresh;
    c.fault(dos);
    EXPECT_EQ(run(payloadOf("", {earlier, a})), 1) << c.what;
    // None of the three faults leaves A.TXT behind, and E.TXT, written before the fault, keeps its
    // content.
    EXPECT_FALSE(dos.hasFile("A.TXT")) << c.what;
    EXPECT_EQ(content("E.TXT"), bytesOf("e")) << c.what;
    EXPECT_EQ(shown(), std::string("E.TXT .\r\n") + c.console) << c.what;
  }
}

// A file that cannot be put in place once complete is an error, not a
// success.
TEST_F(DriverTest, FileThatCannotBeKeptIsAWriteError) {
  dos.failKeep.insert("A.TXT");
  EXPECT_EQ(run(payloadOf("", {Member::stored("A.TXT", filled(100)),
                               Member::stored("B.TXT", filled(10))})),
            1);
  EXPECT_EQ(shown(), "A.TXT .Write Error\r\n");
  // The failed keep ends the run, so B.TXT is never reached and gets no console line.
  EXPECT_FALSE(dos.hasFile("B.TXT"));
}

// A create that fails never opened the file: an existing one stays as it was.
TEST_F(DriverTest, CreateThatFailsDeletesNothing) {
  dos.addFile("A.TXT", bytesOf("old"));
  dos.failCreate.insert("A.TXT");
  EXPECT_EQ(run(payloadOf("", {Member::stored("A.TXT", filled(100))}), "Y"), 1);
  EXPECT_EQ(shown(), "A.TXT Overwrite [Y/N] Y Write Error\r\n");
  EXPECT_EQ(content("A.TXT"), bytesOf("old"));
  // With no delete request made, the old content survives.
  EXPECT_EQ(count(SimDos::deleteCall), 0u);
}

TEST_F(DriverTest, ConsoleWrites) {
  const Member message = Member::stored("!", bytesOf("long message"));
  // A short write to the console is passed over ...
  dos.consoleWriteRoom = 4;
  EXPECT_EQ(run(payloadOf("", {message}), "y"), 0);
  // Only four bytes of the message reach the console, and the run still succeeds.
  EXPECT_EQ(shown(), "long[Y/N] Y \r\n");
  // ... a failed one is a write error, with nothing to close or delete.
  SimDos fresh;
  dos = fresh;
  dos.failConsoleWrite = true;
  EXPECT_EQ(run(payloadOf("", {message}), "y"), 1);
  EXPECT_EQ(shown(), "Write Error\r\n");
  EXPECT_EQ(count(SimDos::deleteCall), 0u);
  // The console write fails before any member file is opened, so the archive is the only thing to
  // close.
  EXPECT_EQ(count(SimDos::closeCall), 1u); // the archive
}

TEST_F(DriverTest, FindingTheOwnFile) {
  const Bytes image = imageOf(payloadOf("", {Member::stored("A.TXT", {'a'})}));
  // The reported path first, then the fallback name, once.
  dos.ownPathValue = "C:\\GONE\\SFX.EXE";
  dos.addFile("FALLBACK.EXE", image);
  // The image exists only under the fallback name, so this calls dos.run directly instead of
  // run(), which would store it under kArchive.
  EXPECT_EQ(dos.run(*x), 0);
  EXPECT_TRUE(dos.hasFile("A.TXT"));

  SimDos fresh;
  dos = fresh;
  dos.ownPathValue = "";
  // With no usable path and no fallback file, the run exits 1 and asks for a rename. Only one open
  // request is recorded and nothing is closed.
  EXPECT_EQ(dos.run(*x), 1);
  EXPECT_EQ(shown(), "Rename to FALLBACK.EXE\r\n");
  EXPECT_EQ(count(SimDos::openCall), 1u);
  EXPECT_EQ(count(SimDos::closeCall), 0u);
}

TEST_F(DriverTest, PayloadThatCannotBeReached) {
  dos.failSeek = true;
  EXPECT_EQ(run(Bytes{}), 1);
  EXPECT_EQ(shown(), "Broken file  Error\r\n");
  // A stub never filled in has no payload offset.
  SimDos fresh;
  dos = fresh;
  setStubInfo(0, "");
  EXPECT_EQ(run(payloadOf("", {Member::stored("A.TXT", {'a'})})), 1);
  EXPECT_EQ(shown(), "Broken file  Error\r\n");
  // Although the payload is valid, an offset of 0 stops the run before any member is extracted.
  EXPECT_FALSE(dos.hasFile("A.TXT"));
}

TEST_F(DriverTest, OverlongKeywordIsSkippedAndMembersStillCome) {
  EXPECT_EQ(
      run(payloadOf(std::string(200, 'k'), {Member::stored("A.TXT", {'a'})})),
      0);
  EXPECT_EQ(shown(), "A.TXT .\r\n");
  EXPECT_TRUE(x->run.keyword.tooLong);
  // A 200-character keyword is cut to its first 79 characters and flagged as too long. The members
  // after it are still extracted.
  EXPECT_EQ(std::string(x->run.keyword.text), std::string(79, 'k'));
}

} // namespace
