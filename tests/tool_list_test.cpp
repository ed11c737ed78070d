// sfxtool list and test on archives built byte by byte, in every form the
// tool recognises, whole, damaged and cut short.
#include "tool_support.h"

#include <functional>

#include "encode/Method1Encoder.h"
#include "tool/ExitStatus.h"

using namespace tooltest;

namespace {

// Formats a value as four uppercase hex digits, zero-padded to match the CRC column of list, e.g.
// 0x3A → "003A"; eight bytes hold the four digits and the terminating NUL.
std::string hex4(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

// Built once from seed 5 and shared, so the compressed member and the CRC the list test expects
// are computed from the same 10000 bytes.
const Bytes &textData() {
  static const Bytes data = [] {
    std::mt19937 rng(5);
    return wordsOf(rng, 10000);
  }();
  return data;
}

// 3000 bytes from seed 6, stored as they are, so list is expected to show the stored member as
// "3000 3000 100%".
const Bytes &noiseData() {
  static const Bytes data = [] {
    std::mt19937 rng(6);
    return noiseOf(rng, 3000);
  }();
  return data;
}

// message, a compressed member, a stored one, one without a CRC, the batch.
std::vector<Member> sampleMembers() {
  // The order of this vector is relied on: kDamages and the offset helpers use index 1 for
  // dir\a.txt, 2 for b.bin and 3 for nocrc.txt.
  Member text =
      Member::compressed("dir\\a.txt", textData(),
                         encodeMethod1(textData().data(), textData().size()));
  // DOS packing: hours in the top five bits, minutes in the next six, seconds halved into the low
  // five, so only even seconds can be stored (58 goes in as 29).
  text.time = (13 << 11) | (45 << 5) | (58 / 2); // 13:45:58
  // The year is kept as an offset from 1980 (44 gives 2024), then a four-bit month and a five-bit
  // day.
  text.date = (44 << 9) | (7 << 5) | 9;          // 2024-07-09
  // Bit 0x01 (read-only) and bit 0x20 (archive) set, which list is expected to show as "R--A".
  text.attribute = 0x21;
  Member noCrc = Member::stored("nocrc.txt", bytesOf("unchecked"));
  // Without a CRC, list is expected to print "----" in the CRC column and test to report that
  // there is nothing to check.
  noCrc.crc = false;
  return {Member::stored("!", bytesOf("Hello\r\n")), text,
          Member::stored("b.bin", noiseData()), noCrc,
          Member::stored("AUTOVOXT.BAT", bytesOf("echo hi\r\n"))};
}

enum Form { bare, host, dos };

struct FormCase {
  Form form;
  const char *kind;
};

void PrintTo(const FormCase &c, std::ostream *os) { *os << c.kind; }

// Returns the path of the archive: the bare payload is written as ARC.RAW, the other two forms are
// wrapped in front of the DOS or the host stub as ARC.EXE.
std::string archiveOf(const ScratchDir &dir, Form form, const Bytes &payload) {
  if (form == bare) {
    writeBytes(dir / "ARC.RAW", payload);
    return dir / "ARC.RAW";
  }
  return wrapHostArchive(dir, payload, "ARC.EXE",
                         form == dos ? dosStubPath() : SFX_STUB_PATH);
}

class ListAndTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(ListAndTest, ShowEveryMemberOfEveryForm) {
  const FormCase &c = GetParam();
  ScratchDir dir;
  const std::vector<Member> members = sampleMembers();
  const std::string arc = archiveOf(dir, c.form, payloadOf("magic", members));

  ProgramResult r = runTool({"list", arc}, dir.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string &o = r.out;
  EXPECT_TRUE(contains(o, std::string("Kind:    ") + c.kind)) << o;
  EXPECT_TRUE(contains(o, "Keyword: present")) << o;
  // Without --show-keyword, list only reports that a keyword exists and never prints its text.
  EXPECT_FALSE(contains(o, "magic")) << o;
  EXPECT_TRUE(contains(o, "Auto-run batch: AUTOVOXT.BAT\n")) << o;
  // The packed size is right-aligned in a ten-character column after the unpacked size, e.g. a
  // four-digit packed size gets six spaces in front of it.
  const std::string packed = std::to_string(members[1].packed.size());
  EXPECT_TRUE(
      contains(o, "10000 " + std::string(10 - packed.size(), ' ') + packed))
      << o;
  // The stored name uses a backslash, but list prints "/", and the CRC column holds the CRC-16 of
  // the unpacked text.
  EXPECT_TRUE(contains(o, "packed 2024-07-09 13:45:58 " +
                              hex4(referenceCrc16(textData())) +
                              " R--A dir/a.txt\n"))
      << o;
  EXPECT_TRUE(contains(o, "3000       3000  100% stored ")) << o;
  EXPECT_TRUE(contains(o, "2025-01-01 12:00:00 ---- ---A nocrc.txt\n")) << o;
  EXPECT_TRUE(contains(o, " ! (message)\n")) << o;
  EXPECT_TRUE(contains(o, " AUTOVOXT.BAT (auto-run)\n")) << o;
  EXPECT_TRUE(contains(o, "5 members\n")) << o;

  r = runTool({"list", "--show-keyword", arc}, dir.path);
  EXPECT_TRUE(contains(r.out, "Keyword: \"magic\"\n")) << r.out;

  r = runTool({"test", arc}, dir.path);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "OK      dir/a.txt\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "OK      nocrc.txt (no CRC to check)\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "No errors in 5 members.\n")) << r.out;
  // Quiet: nothing to say about a sound archive.
  r = runTool({"test", "-q", arc}, dir.path);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Forms, ListAndTest,
                         ::testing::Values(FormCase{bare, "bare payload"},
                                           FormCase{host, "host extractor"},
                                           FormCase{dos, "DOS extractor"}),
                         [](const ::testing::TestParamInfo<FormCase> &info) {
                           return std::string(info.param.form == bare ? "Bare"
                                              : info.param.form == host
                                                  ? "Host"
                                                  : "Dos");
                         });

// Offsets in the sample payload with keyword "magic": where member i's
// header starts, and where its data starts.
size_t headerStart(const std::vector<Member> &members, size_t i) {
  // Six is the five bytes of the keyword "magic" plus the zero byte that follows it and comes
  // before the first header.
  size_t at = 6;
  for (size_t k = 0; k < i; k++)
    at += members[k].bytes().size();
  return at;
}

size_t dataStart(const std::vector<Member> &members, size_t i) {
  // A member's bytes are its header followed by its stored data, so the header length is the whole
  // size minus the data size.
  return headerStart(members, i) + members[i].bytes().size() -
         members[i].stored().size();
}

struct Damage {
  const char *name;
  std::function<Bytes()> payload;
  // listErr and testOut are substrings that must appear in list's stderr and in test's stdout.
  int listExit, testExit;
  std::vector<std::string> listErr, testOut;
};

void PrintTo(const Damage &c, std::ostream *os) { *os << c.name; }

const Damage kDamages[] = {
    {"CompressedByteFlipped",
     [] {
       std::vector<Member> m = sampleMembers();
       // Only the compressed stream changes, so list, which reads headers, still succeeds; test
       // decodes dir/a.txt, fails it, and goes on to check the members after it.
       m[1].packed[m[1].packed.size() / 2] ^= 0x10;
       return payloadOf("magic", m);
     },
     exitSuccess,
     exitDamaged,
     {},
     {"FAILED  dir/a.txt: ", "OK      b.bin\n", "OK      AUTOVOXT.BAT\n",
      "1 of 5 members failed.\n"}},
    {"StoredByteFlipped",
     [] {
       std::vector<Member> m = sampleMembers();
       // packedGiven keeps the altered bytes as the stored data, while the header CRC is still
       // that of the original data, so only test notices the flipped byte.
       m[2].packed = m[2].data;
       m[2].packed[100] ^= 1;
       m[2].packedGiven = true;
       return payloadOf("magic", m);
     },
     exitSuccess,
     exitDamaged,
     {},
     {"FAILED  b.bin: CRC ", "OK      dir/a.txt\n"}},
    {"HeaderChecksumWrong",
     [] {
       std::vector<Member> m = sampleMembers();
       // A bad header stops both readers at b.bin, so test has seen only the message and
       // dir/a.txt: "0 of 2".
       m[2].checksumDelta = 1;
       return payloadOf("magic", m);
     },
     exitDamaged,
     exitDamaged,
     {"damaged member header at byte"},
     {"OK      dir/a.txt\n", "0 of 2 members failed; the archive is "
                             "damaged or cut short.\n"}},
    {"CutInsideMemberData",
     [] {
       const std::vector<Member> m = sampleMembers();
       Bytes p = payloadOf("magic", m);
       // Leaves 1000 of b.bin's 3000 data bytes.
       p.resize(dataStart(m, 2) + 1000);
       return p;
     },
     exitDamaged,
     exitDamaged,
     {"cut short in the data of b.bin"},
     {"FAILED  b.bin: data cut short\n"}},
    {"CutInsideHeader",
     [] {
       const std::vector<Member> m = sampleMembers();
       Bytes p = payloadOf("magic", m);
       // Ends ten bytes into the header of nocrc.txt, after three complete members.
       p.resize(headerStart(m, 3) + 10);
       return p;
     },
     exitDamaged,
     exitDamaged,
     {"cut short at byte"},
     {"OK      b.bin\n", "0 of 3 members failed; the archive is damaged or "
                         "cut short.\n"}},
    {"NoEndByteBehindTheLastMember",
     [] { return payloadOf("magic", sampleMembers(), false); },
     exitSuccess,
     exitSuccess,
     {},
     {"No errors in 5 members.\n"}},
};

class DamagedArchive : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedArchive, ListAndTestSayWhatIsWrong) {
  const Damage &c = GetParam();
  ScratchDir dir;
  const std::string arc = archiveOf(dir, host, c.payload());
  const ProgramResult list = runTool({"list", arc}, dir.path);
  EXPECT_EQ(list.exitCode, c.listExit) << list.out << list.err;
  for (const std::string &m : c.listErr)
    EXPECT_TRUE(contains(list.err, m)) << m << " in\n" << list.err;
  const ProgramResult test = runTool({"test", arc}, dir.path);
  EXPECT_EQ(test.exitCode, c.testExit) << test.out << test.err;
  for (const std::string &m : c.testOut)
    EXPECT_TRUE(contains(test.out, m)) << m << " in\n" << test.out;
}

// A member whose data runs past the end of the file, though none of it is
// needed to test it (it is empty): every reader says the same of the end,
// naming the member, and fails.
TEST(DamagedArchive, EveryReaderNamesTheMemberWhoseDataIsCut) {
  ScratchDir dir;
  std::vector<Member> members = sampleMembers();
  // The header claims 50 packed bytes although the member is empty, so its data would run past the
  // end of the payload.
  Member empty = Member::compressed("EMPTY.TXT", {}, {});
  empty.packedOverride = 50;
  members.push_back(empty);
  // No end byte is written, so the 'x' pushed next is the first and only byte of the 50 claimed.
  Bytes payload = payloadOf("magic", members, false);
  payload.push_back('x'); // one byte of its 50
  const std::string arc = archiveOf(dir, bare, payload);
  const std::string said =
      "sfxtool: " + arc +
      ": the archive is cut short in the data of EMPTY.TXT\n";
  const struct {
    std::vector<std::string> command;
    int status;
  } runs[] = {{{"list", arc}, exitDamaged},
              {{"list", "--json", arc}, exitDamaged},
              {{"list", "--json", "--check", arc}, exitDamaged},
              {{"test", arc}, exitDamaged},
              {{"test", "-q", arc}, exitDamaged},
              {{"extract", "--to-stdout", arc, "EMPTY.TXT"}, exitDamaged}};
  for (const auto &run : runs) {
    // The first two words are enough to tell the six runs apart in a failure message.
    SCOPED_TRACE(run.command[0] + " " + run.command[1]);
    const ProgramResult r = runTool(run.command, dir.path);
    EXPECT_EQ(r.exitCode, run.status);
    EXPECT_EQ(r.err, said);
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, DamagedArchive,
                         ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
