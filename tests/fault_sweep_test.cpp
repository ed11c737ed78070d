// Faults swept over one realistic archive on the simulated DOS: the file
// ending at each offset, a read that delivers less at each request, a write
// that fails or falls short at each block, a create that fails for each
// member. Whatever the fault, the run ends with exit code 0 or 1, every file
// left behind equals its original, no damaged file is left, and no file of an
// earlier member is lost.
//
// The archive: a keyword, a stored text, the message member, a compressed
// member whose packed data is larger than the 16 KiB input buffer, stored
// noise of two blocks, a stored member without a CRC and a small member of
// the best level: 33 KiB in all.
//
// Truncation: every offset of the keyword and of every header, and in the
// data the first and last 16 bytes of each member, the bytes around each
// 16 KiB refill, and every 53rd byte between (the data bytes between do
// nothing the neighbouring ones do not; every offset is 33,000 runs, too slow
// for the sanitizer build).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

#include "PayloadBuilder.h"
#include "encode/Method1Encoder.h"
#include "platform/sim/SimDos.h"

namespace {

const char *const kOwn = "SFX.EXE";

struct Layout {
  size_t start, dataStart, end; // offsets in the payload
};

struct SweepArchive {
  std::vector<Member> members;
  Bytes payload;
  size_t keywordEnd;          // the offset of the first header
  std::vector<Layout> layout; // one per member
  size_t membersEnd;          // where the end byte stands

  SweepArchive() {
    std::mt19937 rng(7);
    auto text = [&](size_t n) {
      static const char *words[] = {"archive ", "member ", "of ", "the ",
                                    "window\r\n"};
      Bytes b;
      while (b.size() < n) {
        const char *w = words[rng() % 5];
        b.insert(b.end(), w, w + strlen(w));
      }
      b.resize(n);
      return b;
    };
    auto noise = [&](size_t n) {
      Bytes b(n);
      for (uint8_t &c : b)
        c = (uint8_t)rng();
      return b;
    };
    auto packed = [](const std::string &name, const Bytes &data, int level) {
      return Member::compressed(name, data,
                                encodeMethod1(data.data(), data.size(), level));
    };
    Bytes big = noise(17000);
    const Bytes words = text(3000);
    big.insert(big.end(), words.begin(), words.end());
    Member noCrc = Member::stored("NOCRC.TXT", text(700));
    noCrc.crc = false;
    members = {Member::stored("README.TXT", text(2000)),
               Member::stored("!", text(120)),
               packed("BIG.DAT", big, kFastLevel),
               Member::stored("DATA.BIN", noise(5000)),
               noCrc,
               packed("SMALL.TXT", text(3000), kBestLevel)};
    const std::string keyword = "GO";
    payload = payloadOf(keyword, members);
    keywordEnd = keyword.size() + 1;
    size_t at = keywordEnd;
    for (const Member &m : members) {
      const size_t size = m.bytes().size();
      const size_t header = size - m.stored().size();
      layout.push_back({at, at + header, at + size});
      at += size;
    }
    membersEnd = at;
  }

  bool isFile(size_t i) const { return members[i].name != "!"; }
};

const SweepArchive &archive() {
  static const SweepArchive a;
  return a;
}

struct Outcome {
  int code;
  std::unique_ptr<SimDos> dos;
};

// One run over the archive, the image cut to `cut` payload bytes; `fault`
// sets up the rest.
template <typename Fault> Outcome runWith(size_t cut, Fault fault) {
  const SweepArchive &a = archive();
  setStubInfo(kTestPayloadOffset, "FALLBACK.EXE");
  Outcome o{0, std::make_unique<SimDos>()};
  SimDos &dos = *o.dos;
  Bytes image = imageOf(a.payload);
  image.resize(kTestPayloadOffset + std::min(cut, a.payload.size()));
  dos.addFile(kOwn, image);
  dos.keys.push_back('Y');
  // Far more than a run needs: a run that keeps going is a fault as well.
  dos.callBudget = 100000;
  fault(dos);
  auto x = std::make_unique<Extractor>();
  o.code = dos.run(*x);
  return o;
}

Outcome runCut(size_t cut) {
  return runWith(cut, [](SimDos &) {});
}

// The files present: exactly those of members [0, kept), each whole.
void expectFiles(const SimDos &dos, size_t kept) {
  const SweepArchive &a = archive();
  for (size_t i = 0; i < a.members.size(); i++) {
    if (!a.isFile(i))
      continue;
    const Member &m = a.members[i];
    if (i < kept) {
      ASSERT_TRUE(dos.hasFile(m.name)) << m.name << " lost";
      EXPECT_EQ(dos.file(m.name).data, m.data) << m.name;
    } else {
      EXPECT_FALSE(dos.hasFile(m.name)) << m.name << " left behind";
    }
  }
  EXPECT_EQ(dos.files.size(),
            1 + (size_t)std::count_if(
                    a.members.begin(), a.members.begin() + (long)kept,
                    [](const Member &m) { return m.name != "!"; }));
}

bool endsWith(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() &&
         s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// What an archive that delivers only its first `cut` payload bytes must
// give: a clean end where a header would start (or inside the keyword, which
// ends it as its zero byte would), otherwise exit code 1 with an error
// message; the files of the members wholly delivered, and no other.
void expectCutOutcome(const Outcome &o, size_t cut) {
  const SweepArchive &a = archive();
  size_t whole = 0;
  bool clean = cut < a.keywordEnd || cut >= a.membersEnd;
  for (const Layout &l : a.layout) {
    if (l.end <= cut)
      whole++;
    clean = clean || cut == l.start;
  }
  EXPECT_EQ(o.code, clean ? 0 : 1) << o.dos->console;
  if (!clean) {
    EXPECT_TRUE(endsWith(o.dos->console, "Error\r\n")) << o.dos->console;
  }
  expectFiles(*o.dos, cut < a.keywordEnd ? 0 : whole);
}

// Sweep points in the region of one member: every header byte, the ends of
// the data, the refills of the input buffer and a stride between.
std::vector<size_t> cutsIn(const Layout &l) {
  std::set<size_t> cuts;
  for (size_t c = l.start; c <= l.dataStart && c < l.end; c++)
    cuts.insert(c);
  for (size_t k = 1; k <= 16; k++) {
    cuts.insert(std::min(l.dataStart + k, l.end - 1));
    cuts.insert(l.end - k > l.dataStart ? l.end - k : l.dataStart);
  }
  for (size_t refill = l.dataStart + kInputBufferSize; refill < l.end;
       refill += kInputBufferSize)
    for (size_t c = refill - 2; c <= refill + 2 && c < l.end; c++)
      cuts.insert(c);
  for (size_t c = l.dataStart; c < l.end; c += 53)
    cuts.insert(c);
  return std::vector<size_t>(cuts.begin(), cuts.end());
}

class TruncationSweep : public ::testing::TestWithParam<size_t> {};

TEST_P(TruncationSweep, EndsCleanlyOrWithAnErrorAndKeepsOnlyWholeFiles) {
  const SweepArchive &a = archive();
  for (size_t cut : cutsIn(a.layout[GetParam()])) {
    SCOPED_TRACE("archive cut after payload byte " + std::to_string(cut));
    expectCutOutcome(runCut(cut), cut);
    if (HasFatalFailure())
      return;
  }
}

// The keyword, the end byte and beyond.
TEST(TruncationSweepEdges, KeywordAndEndOfArchive) {
  const SweepArchive &a = archive();
  for (size_t cut = 0; cut <= a.keywordEnd; cut++) {
    SCOPED_TRACE("cut " + std::to_string(cut));
    expectCutOutcome(runCut(cut), cut);
  }
  for (size_t cut : {a.membersEnd, a.membersEnd + 1}) {
    SCOPED_TRACE("cut " + std::to_string(cut));
    expectCutOutcome(runCut(cut), cut);
  }
}

INSTANTIATE_TEST_SUITE_P(Members, TruncationSweep,
                         ::testing::Range<size_t>(0, 6));

// The reads of a run without faults, in order: what each asked and got.
std::vector<SimDos::Call> cleanReads() {
  const Outcome o = runCut(SIZE_MAX);
  EXPECT_EQ(o.code, 0) << o.dos->console;
  std::vector<SimDos::Call> reads;
  for (const SimDos::Call &c : o.dos->calls)
    if (c.service == SimDos::readCall)
      reads.push_back(c);
  return reads;
}

// A read that delivers less than it asked, after which the archive delivers
// nothing more, as at its end: for each read of a clean run, nothing, half
// of it, and all but its last byte. The archive is read strictly forward
// from the payload, so the outcome is that of a cut at the same place.
class ShortReadSweep : public ::testing::TestWithParam<size_t> {};

TEST_P(ShortReadSweep, ActsAsTheEndOfTheArchiveThere) {
  const SweepArchive &a = archive();
  const Layout &l = a.layout[GetParam()];
  size_t before = 0, swept = 0;
  for (const SimDos::Call &r : cleanReads()) {
    const std::set<size_t> shortBy = {r.delivered, (r.delivered + 1) / 2, 1};
    for (size_t missing : shortBy) {
      const size_t cut = before + r.delivered - missing;
      if (missing == 0 || cut < l.start || cut >= l.end)
        continue;
      SCOPED_TRACE("read of " + std::to_string(r.count) + " at payload byte " +
                   std::to_string(before) + ", " + std::to_string(missing) +
                   " bytes short");
      const Outcome o =
          runWith(SIZE_MAX, [&](SimDos &dos) { dos.readRoom = (long)cut; });
      expectCutOutcome(o, cut);
      swept++;
      if (HasFatalFailure())
        return;
    }
    before += r.delivered;
  }
  // A header costs two reads, and data at least one.
  EXPECT_GE(swept, 3u);
}

INSTANTIATE_TEST_SUITE_P(Members, ShortReadSweep,
                         ::testing::Range<size_t>(0, 6));

// The writes of a clean run, by member, in order. Files are written in the
// order of their members; only the message member writes to standard output.
const std::vector<std::vector<SimDos::Call>> &cleanWrites() {
  static const std::vector<std::vector<SimDos::Call>> byMember = [] {
    const SweepArchive &a = archive();
    std::vector<size_t> fileMembers;
    size_t message = 0;
    for (size_t i = 0; i < a.members.size(); i++) {
      if (a.isFile(i))
        fileMembers.push_back(i);
      else
        message = i;
    }
    const Outcome o = runCut(SIZE_MAX);
    std::vector<std::vector<SimDos::Call>> writes(a.members.size());
    size_t creates = 0;
    for (const SimDos::Call &c : o.dos->calls) {
      creates += c.service == SimDos::createCall;
      if (c.service == SimDos::writeCall)
        writes[c.handle == kStandardOutput ? message
                                           : fileMembers.at(creates - 1)]
            .push_back(c);
    }
    return writes;
  }();
  return byMember;
}

// A write that fails, and one that stores only half its block, at every
// block of every member: the file at hand is deleted, the earlier ones stay.
// A short write to the console is passed over.
class WriteFaultSweep : public ::testing::TestWithParam<size_t> {};

TEST_P(WriteFaultSweep, FailedOrShortWriteDeletesOnlyTheFileAtHand) {
  const SweepArchive &a = archive();
  const size_t member = GetParam();
  const std::vector<SimDos::Call> &writes = cleanWrites()[member];
  ASSERT_FALSE(writes.empty());
  const bool console = !a.isFile(member);
  // File writes, and the bytes they stored, before this member's.
  long writesBefore = 0, bytesBefore = 0;
  for (size_t i = 0; i < member; i++)
    if (a.isFile(i))
      for (const SimDos::Call &w : cleanWrites()[i]) {
        writesBefore++;
        bytesBefore += (long)w.count;
      }
  for (size_t k = 0; k < writes.size(); k++) {
    for (bool fail : {true, false}) {
      if (!fail && writes[k].count == 0)
        continue; // nothing to cut short
      SCOPED_TRACE("block " + std::to_string(k) + " of " +
                   a.members[member].name + (fail ? ", failed" : ", short"));
      const long half = (long)writes[k].count / 2;
      const Outcome o = runWith(SIZE_MAX, [&](SimDos &dos) {
        if (console && fail)
          dos.failConsoleWrite = true;
        else if (console)
          dos.consoleWriteRoom = half;
        else if (fail)
          dos.fileWritesLeft = writesBefore + (long)k;
        else
          dos.fileWriteRoom = bytesBefore + half;
      });
      if (console && !fail) {
        EXPECT_EQ(o.code, 0) << o.dos->console;
        expectFiles(*o.dos, a.members.size());
        continue;
      }
      EXPECT_EQ(o.code, 1) << o.dos->console;
      EXPECT_TRUE(endsWith(o.dos->console, "Write Error\r\n"))
          << o.dos->console;
      expectFiles(*o.dos, member);
      if (HasFatalFailure())
        return;
    }
    bytesBefore += console ? 0 : (long)writes[k].count;
  }
}

INSTANTIATE_TEST_SUITE_P(Members, WriteFaultSweep,
                         ::testing::Range<size_t>(0, 6));

// A create that fails, for each file member in turn.
class CreateFaultSweep : public ::testing::TestWithParam<size_t> {};

TEST_P(CreateFaultSweep, StopsWithAWriteErrorAndKeepsEarlierFiles) {
  const SweepArchive &a = archive();
  const size_t member = GetParam();
  const Outcome o = runWith(SIZE_MAX, [&](SimDos &dos) {
    dos.failCreate.insert(SimDos::normalize(a.members[member].name));
  });
  EXPECT_EQ(o.code, 1);
  EXPECT_TRUE(
      endsWith(o.dos->console, a.members[member].name + " Write Error\r\n"))
      << o.dos->console;
  expectFiles(*o.dos, member);
}

// Every member but the message member (1), which creates nothing.
INSTANTIATE_TEST_SUITE_P(Members, CreateFaultSweep,
                         ::testing::Values<size_t>(0, 2, 3, 4, 5));

} // namespace
