// Adversarial archives that could keep the extractor busy for ever: each runs
// on the simulated DOS under a call budget, and must end by itself with the
// exit code given. A decoder fed garbage stops once it has produced its
// packed data runs out; a declined member is skipped however large it claims to
// be; keys that never answer run out and count as "N".
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "PayloadBuilder.h"
#include "Samples.h"
#include "platform/sim/SimDos.h"

namespace {

// A member whose header declares `unpacked` bytes and whose data is `data`.
Member declaring(const std::string &name, int method, const Bytes &data,
                 int64_t unpacked, bool crc) {
  Member m = method == 1 ? Member::compressed(name, {}, data)
                         : Member::stored(name, data);
  m.unpackedOverride = unpacked;
  m.crc = crc;
  return m;
}

struct HangCase {
  const char *name;
  std::vector<Member> members;
  std::string keys;
  long diskRoom;       // bytes files may store; -1: any
  bool existing;       // every member's path exists beforehand
  long budget;         // service calls allowed
  int exitCode;        // how the run must end
  uint64_t maxWritten; // bytes the run may write to files and the console
  uint64_t minWritten;
};

void PrintTo(const HangCase &c, std::ostream *os) { *os << c.name; }

class HangGuard : public ::testing::TestWithParam<HangCase> {};

TEST_P(HangGuard, EndsWithinItsBudget) {
  const HangCase &c = GetParam();
  setStubInfo(kTestPayloadOffset, "FALLBACK.EXE");
  SimDos dos;
  dos.addFile("SFX.EXE", imageOf(payloadOf("", c.members)));
  for (char k : c.keys)
    dos.keys.push_back((uint8_t)k);
  dos.fileWriteRoom = c.diskRoom;
  const Bytes old = bytesOf("kept");
  if (c.existing)
    for (const Member &m : c.members)
      dos.addFile(m.name, old);
  dos.callBudget = c.budget;
  auto x = std::make_unique<Extractor>();
  const int code = dos.run(*x);
  ASSERT_NE(code, SimDos::kRunaway)
      << "still running after " << c.budget << " calls";
  EXPECT_EQ(code, c.exitCode) << dos.console;
  uint64_t written = 0;
  for (const SimDos::Call &call : dos.calls)
    if (call.service == SimDos::writeCall)
      written += call.count;
  EXPECT_LE(written, c.maxWritten);
  EXPECT_GE(written, c.minWritten);
  for (const Member &m : c.members)
    if (c.existing) {
      ASSERT_TRUE(dos.hasFile(m.name)) << m.name;
      EXPECT_EQ(dos.file(m.name).data, old) << m.name << " was touched";
    } else if (code == 1) {
      EXPECT_FALSE(dos.hasFile(m.name)) << m.name << " left behind";
    }
}

const uint32_t kHuge = 0xFFFFFFFF;
const std::string kNeverAnswers(5000, 'x');

INSTANTIATE_TEST_SUITE_P(
    Adversarial, HangGuard,
    ::testing::Values(
        // 40 bytes of garbage declaring 300000: the stream runs past its
        // packed bytes after at most a few hundred symbols, the decoding
        // stops there and the file goes. The work is bounded by the packed
        // size, not by the declared one.
        HangCase{"GarbageStopsWhenItsDataRunsOut",
                 {declaring("G.BIN", 1, noiseOf(40, 1), 300000, true)},
                 "",
                 -1,
                 false,
                 100000,
                 1,
                 60 * 8 * 48,
                 0},
        // The same to the console as a message member: the run ends before
        // its question.
        HangCase{"GarbageMessageStopsWhenItsDataRunsOut",
                 {declaring("!", 1, noiseOf(40, 2), 200000, true)},
                 "",
                 -1,
                 false,
                 100000,
                 1,
                 60 * 8 * 48,
                 0},
        // A declared size of 4 GiB from 40 bytes, without a CRC: stopped
        // just the same, long before the disk of 1 MiB fills.
        HangCase{"HugeDeclaredSizeStopsWhenItsDataRunsOut",
                 {declaring("H.BIN", 1, noiseOf(40, 3), kHuge, false)},
                 "",
                 1 << 20,
                 false,
                 100000,
                 1,
                 60 * 8 * 48,
                 0},
        // A stored member that claims 4 GiB with 10 bytes behind it: the
        // first block cannot be read in full, and nothing is written.
        HangCase{"HugeStoredMemberCutShortWritesNothing",
                 {[] {
                   Member m = Member::stored("S.BIN", noiseOf(10, 4));
                   m.packedOverride = kHuge;
                   m.unpackedOverride = kHuge;
                   m.crc = false;
                   return m;
                 }()},
                 "",
                 -1,
                 false,
                 1000,
                 1,
                 0,
                 0},
        // Declined at "Overwrite ": a packedSize of 4 GiB is one seek, past
        // the end of the file, which ends the archive.
        HangCase{"DeclinedHugeMemberIsOneSeek",
                 {[] {
                    Member m = Member::stored("P.BIN", noiseOf(10, 5));
                    m.packedOverride = kHuge;
                    m.unpackedOverride = kHuge;
                    return m;
                  }(),
                  Member::stored("NEXT.TXT", bytesOf("next"))},
                 "N",
                 -1,
                 true,
                 1000,
                 0,
                 0,
                 0},
        // Keys that never say Y or N, at "Overwrite " and at a message:
        // each is read once, then the keys run out and answer "N".
        HangCase{"KeysThatNeverAnswerRunOut",
                 {Member::stored("K.TXT", bytesOf("k"))},
                 kNeverAnswers,
                 -1,
                 true,
                 20000,
                 0,
                 0,
                 0},
        HangCase{"MessageKeysThatNeverAnswerRunOut",
                 {Member::stored("!", bytesOf("Go on?"))},
                 kNeverAnswers,
                 -1,
                 false,
                 20000,
                 0,
                 6,
                 6}),
    [](const ::testing::TestParamInfo<HangCase> &info) {
      return std::string(info.param.name);
    });

} // namespace
