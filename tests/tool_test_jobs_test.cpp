// sfxtool test on several threads says exactly what it says on one: every
// line, in the same order, and the same exit status, whether the archive is
// sound, has a damaged member amid sound ones, or is cut short.
#include "tool_support.h"

#include <functional>

#include "encode/Method1Encoder.h"
#include "tool/ExitStatus.h"

using namespace tooltest;

namespace {

// Many members, the first ones the longest, so that the threads finish them
// out of order; compressed and stored ones, and one without a CRC.
std::vector<Member> manyMembers() {
  std::mt19937 rng(24);
  std::vector<Member> members;
  for (int i = 0; i < 40; i++) {
    const size_t size = i < 4 ? 200000 : 300 + 97 * (size_t)i;
    const std::string name = "M" + std::to_string(i) + ".DAT";
    if (i % 3 == 2) {
      members.push_back(Member::stored(name, noiseOf(rng, size)));
    } else {
      const Bytes data = wordsOf(rng, size);
      members.push_back(Member::compressed(
          name, data, encodeMethod1(data.data(), data.size())));
    }
  }
  members[7].crc = false;
  return members;
}

size_t dataStart(const std::vector<Member> &members, size_t i) {
  size_t at = 6; // "magic" and its NUL
  for (size_t k = 0; k < i; k++)
    at += members[k].bytes().size();
  return at + members[i].bytes().size() - members[i].stored().size();
}

struct JobsCase {
  const char *name;
  std::function<Bytes()> payload;
  std::vector<std::string> flags; // before the archive
  int status;
  std::string lastLine; // of standard output
};

void PrintTo(const JobsCase &c, std::ostream *os) { *os << c.name; }

const JobsCase kCases[] = {
    {"Sound",
     [] { return payloadOf("magic", manyMembers()); },
     {},
     exitSuccess,
     "No errors in 40 members.\n"},
    {"SoundQuietWithPatterns",
     [] { return payloadOf("magic", manyMembers()); },
     {"-q", "-n", "M1*", "-n", "M3?.DAT"},
     exitSuccess,
     ""},
    {"DamagedMembersAmidSoundOnes",
     [] {
       std::vector<Member> m = manyMembers();
       m[1].packed[m[1].packed.size() / 2] ^= 0x10; // long, compressed
       m[19].packed[m[19].packed.size() / 3] ^= 0x01;
       m[29].packed = m[29].data; // stored
       m[29].packed[100] ^= 1;
       m[29].packedGiven = true;
       return payloadOf("magic", m);
     },
     {},
     exitDamaged,
     "3 of 40 members failed.\n"},
    {"CutShortInMemberData",
     [] {
       const std::vector<Member> m = manyMembers();
       Bytes p = payloadOf("magic", m);
       p.resize(dataStart(m, 25) + 200);
       return p;
     },
     {},
     exitDamaged,
     "1 of 26 members failed; the archive is damaged or cut short.\n"},
    {"CutShortInTheLongMembers",
     [] {
       const std::vector<Member> m = manyMembers();
       Bytes p = payloadOf("magic", m);
       p.resize(dataStart(m, 2) + 5000);
       return p;
     },
     {"-q"},
     exitDamaged,
     "1 of 3 members failed; the archive is damaged or cut short.\n"},
};

class TestOnThreads : public ::testing::TestWithParam<JobsCase> {};

TEST_P(TestOnThreads, SaysWhatOneThreadSays) {
  const JobsCase &c = GetParam();
  ScratchDir dir;
  const std::string arc = dir / "ARC.RAW";
  writeBytes(arc, c.payload());
  auto run = [&](const char *jobs) {
    std::vector<std::string> args = {"test", "-j", jobs};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.push_back(arc);
    return runTool(args, dir.path);
  };

  const ProgramResult one = run("1");
  EXPECT_EQ(one.exitCode, c.status) << one.out << one.err;
  const std::string &out = one.out;
  const size_t lastLine =
      out.size() < 2 ? std::string::npos : out.rfind('\n', out.size() - 2);
  EXPECT_EQ(lastLine == std::string::npos ? out : out.substr(lastLine + 1),
            c.lastLine)
      << out;

  // The threads race differently each time: several runs, each the same.
  for (const char *jobs : {"4", "4", "4", "3", "64"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const ProgramResult many = run(jobs);
    EXPECT_EQ(many.exitCode, one.exitCode);
    EXPECT_EQ(many.out, one.out);
    EXPECT_EQ(many.err, one.err);
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, TestOnThreads, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<JobsCase> &info) {
                           return std::string(info.param.name);
                         });

// The number of threads is one at least.
TEST(TestOnThreads, RefusesNoThreads) {
  ScratchDir dir;
  const std::string arc = dir / "ARC.RAW";
  writeBytes(arc, payloadOf("magic", manyMembers()));
  for (const char *jobs : {"0", "-1", "x"}) {
    SCOPED_TRACE(jobs);
    const ProgramResult r = runTool({"test", "--jobs", jobs, arc}, dir.path);
    EXPECT_EQ(r.exitCode, exitUsage);
    EXPECT_EQ(r.out, "");
  }
}

} // namespace
