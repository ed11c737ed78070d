#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DecodeRig.h"
#include "GoldenData.h"
#include "PayloadBuilder.h"
#include "decode/AdaptiveHuffmanFast.h"
#include "decode_reference.h"
#include "encode/Method1Encoder.h"

namespace {

// A bit reader over an input that holds exactly the given bytes.
struct BitRig {
  DecodeRig rig;
  BitReader &bits;
  size_t size;
  explicit BitRig(const Bytes &bytes) : bits(rig.x->bits), size(bytes.size()) {
    rig.dos.serve(bytes);
    rig.x->run.header.packedSize = (uint32_t)bytes.size();
    rig.x->input.markEmpty();
    bits.reset();
  }
  // Bytes the reader has fetched: a chunk is read to end at the buffer's end.
  size_t fetched() const {
    return rig.x->input.readPos - (kInputBufferSize - size);
  }
};

TEST(BitReader, ReadBitFetchesTwoBytesAtOnceMostSignificantFirst) {
  BitRig r({0xA5, 0x0F});
  std::string got;
  got += (char)('0' + r.bits.readBit());
  EXPECT_EQ(r.fetched(), 2u);
  for (int i = 1; i < 16; i++)
    got += (char)('0' + r.bits.readBit());
  EXPECT_EQ(got, "1010010100001111");
  EXPECT_EQ(r.rig.dos.readSizes(), std::vector<uint16_t>({2}));
}

TEST(BitReader, ReadBitsFetchesOneByteWheneverEightOrFewerAreHeld) {
  BitRig r({0xC3, 0x80, 0x5A, 0xFF});
  EXPECT_EQ(r.bits.readBits(8), 0xC3u);
  EXPECT_EQ(r.bits.bitCount, 0);
  EXPECT_EQ(r.bits.readBits(3), 4u);
  EXPECT_EQ(r.bits.bitCount, 5);
  EXPECT_EQ(r.fetched(), 2u);
  // 5 held: fetches 0x5A although 1 bit would do; 13 held: fetches nothing.
  EXPECT_EQ(r.bits.readBits(1), 0u);
  EXPECT_EQ(r.fetched(), 3u);
  EXPECT_EQ(r.bits.readBits(4), 0u); // the last 4 zero bits of 0x80
  EXPECT_EQ(r.fetched(), 3u);
  // Exactly 8 held, 8 wanted: one more byte all the same.
  EXPECT_EQ(r.bits.readBits(8), 0x5Au);
  EXPECT_EQ(r.fetched(), 4u);
  EXPECT_EQ(r.bits.bitCount, 8);
}

TEST(BitReader, ExactlyEightHeldStillFetchesForOneBit) {
  BitRig r({0x12, 0x34, 0x56});
  r.bits.readBit(); // fetches two bytes, 15 held
  for (int i = 0; i < 7; i++)
    r.bits.readBit();
  ASSERT_EQ(r.bits.bitCount, 8);
  EXPECT_EQ(r.bits.readBits(1), 0u); // top bit of 0x34
  EXPECT_EQ(r.fetched(), 3u);
  EXPECT_EQ(r.bits.bitCount, 15);
  // With 9 or more held nothing is fetched.
  EXPECT_EQ(r.bits.readBits(6), 0x1Au); // 011010 of 0x34
  EXPECT_EQ(r.fetched(), 3u);
}

TEST(AdaptiveHuffman, InitialTreeAndFirstLettersMatchTheirCodes) {
  DecodeRig rig;
  AdaptiveHuffman &t = rig.x->tree;
  t.reset();
  EXPECT_EQ(t.frequency[kRootNode], 314);
  // Codes of 9 bits for symbols 0 to 115, of 8 bits from 116 on.
  RefTree ref;
  for (int s : {0, 115, 116, 313})
    EXPECT_EQ(ref.depth(s), s < 116 ? 9 : 8) << s;
  BitRig r(goldenMember("compressed.raw", "ABC.TXT").stored);
  r.rig.x->tree.reset();
  EXPECT_EQ(r.rig.x->tree.decodeSymbol(r.bits), 97u);
  EXPECT_EQ(r.rig.x->tree.decodeSymbol(r.bits), 98u);
  EXPECT_EQ(r.rig.x->tree.decodeSymbol(r.bits), 99u);
}

// Arrays compared with the linked-node model after every few symbols of a
// long skewed sequence: covers the exchange with the last equal count, the
// rebuilds (the first in the 32455th update) and the tree invariants.
TEST(AdaptiveHuffman,
     LongUpdateSequencesAgreeWithLinkedModelAndKeepInvariants) {
  std::mt19937 rng(7);
  DecodeRig rig;
  AdaptiveHuffman &plain = rig.x->tree;
  // Rounds 0 and 1 count with the plain form of the update, 2 and 3 with
  // the fast one (the fast scans, the merging rebuild and the table of the
  // top levels, which must stay as a fresh build would make it).
  for (int round = 0; round < 4; round++) {
    plain.reset();
    AdaptiveHuffmanFast fast(plain);
    AdaptiveHuffman &t = round < 2 ? plain : fast.tree;
    RefTree ref;
    int rebuilds = 0;
    for (int n = 1; n <= 120000; n++) {
      // Skewed: a few symbols dominate, their favourites drift.
      const int s =
          rng() % 3 ? (int)((rng() % 16) * (round % 2 + 1) + n / 20000) % 314
                    : (int)(rng() % 314);
      const bool due = t.frequency[kRootNode] >= kRebuildLimit;
      if (due) {
        EXPECT_TRUE(round % 2 > 0 || n == 32455 || rebuilds > 0) << n;
        rebuilds++;
      }
      if (round < 2)
        t.update((unsigned)s);
      else
        fast.update(t.parent[kNodeCount + s]);
      ref.count(s);
      if (n % 997 != 0 && !due)
        continue;
      std::vector<uint16_t> f, c, p;
      ref.toArrays(f, c, p);
      ASSERT_TRUE(std::equal(f.begin(), f.end(), t.frequency)) << n;
      ASSERT_TRUE(std::equal(c.begin(), c.end(), t.child)) << n;
      ASSERT_TRUE(std::equal(p.begin(), p.end(), t.parent)) << n;
      ASSERT_EQ(t.frequency[kNodeCount], 0xFFFF);
      if (round >= 2) {
        const AdaptiveHuffmanFast fresh(fast.tree);
        ASSERT_EQ(0, memcmp(fresh.top, fast.top, sizeof fast.top)) << n;
        ASSERT_EQ(0,
                  memcmp(fresh.topDepth, fast.topDepth, sizeof fast.topDepth))
            << n;
      }
      for (int q = 0; q < kNodeCount; q++) {
        if (q + 1 < kNodeCount) {
          ASSERT_LE(t.frequency[q], t.frequency[q + 1]) << q;
        }
        const unsigned x = t.child[q];
        if (x < kNodeCount) {
          ASSERT_EQ(x % 2, 0u);
          ASSERT_EQ(t.frequency[q], t.frequency[x] + t.frequency[x + 1]);
          ASSERT_EQ(t.parent[x], q);
          ASSERT_EQ(t.parent[x + 1], q);
        } else {
          ASSERT_GE(t.frequency[q], 1);
          ASSERT_EQ(t.parent[x], q);
        }
      }
    }
    EXPECT_GE(rebuilds, 4);
  }
}

TEST(AdaptiveHuffman, RebuildHalvesLeafCountsRoundingUp) {
  DecodeRig rig;
  AdaptiveHuffman &t = rig.x->tree;
  t.reset();
  // Leaf counts 1, 2 and 3, and one large count that brings the root to the
  // limit.
  t.update(10);
  t.update(20);
  t.update(20);
  while (t.frequency[kRootNode] < kRebuildLimit)
    t.update(5);
  auto leafCount = [&](unsigned s) {
    return (unsigned)t.frequency[t.parent[kNodeCount + s]];
  };
  const unsigned big = leafCount(5);
  ASSERT_EQ(leafCount(10), 2u);
  ASSERT_EQ(leafCount(20), 3u);
  t.rebuild();
  EXPECT_EQ(leafCount(0), 1u);
  EXPECT_EQ(leafCount(10), 1u);
  EXPECT_EQ(leafCount(20), 2u);
  EXPECT_EQ(leafCount(5), (big + 1) / 2);
  EXPECT_EQ(t.frequency[kRootNode], 311 + 1 + 2 + (big + 1) / 2);
}

// Whole members through the core decoder, read from memory and written to a
// file: the bytes, the write requests and the dots. The streams are the
// compressed members of tests/data/compressed.raw.
struct MemberCase {
  const char *name;
  const char *member;
  uint32_t unpackedSize;
  Bytes expected;
};

TEST(WindowDecoder, WorkedMembers) {
  const MemberCase cases[] = {
      {"abc", "ABC.TXT", 3, bytesOf("abc")},
      {"overlapping match", "ABC13.TXT", 13, bytesOf("abcabcabcabca")},
      {"preset spaces", "SPACES.TXT", 60, Bytes(60, ' ')},
      // The last match is written whole past the count.
      {"overshooting last match", "ABC13.TXT", 5, bytesOf("abcabcabcabca")},
  };
  for (const MemberCase &c : cases) {
    const GoldenMember m = goldenMember("compressed.raw", c.member);
    DecodeRig rig;
    rig.decode(m.stored, c.unpackedSize);
    EXPECT_EQ(rig.dos.written, c.expected) << c.name;
    EXPECT_EQ(rig.dos.writeSizes(),
              std::vector<uint16_t>({(uint16_t)c.expected.size()}))
        << c.name;
    EXPECT_EQ(rig.x->run.runningCrc, referenceCrc16(c.expected)) << c.name;
    EXPECT_EQ(rig.dos.console, ".") << c.name;
  }
}

TEST(WindowDecoder, EmptyMemberReadsAndWritesNothing) {
  DecodeRig rig;
  rig.decode({0xF6, 0xFB}, 0);
  EXPECT_TRUE(rig.dos.requests.empty());
  EXPECT_EQ(rig.dos.console, "");
  // Only skipped to the end of its data.
  EXPECT_EQ(rig.dos.archivePos, 2u);
}

TEST(WindowDecoder, WritesAFullWindowAtOnceAndAlwaysALastBlock) {
  const struct {
    uint32_t size;
    std::vector<uint16_t> writes;
  } cases[] = {{100, {100}},
               {4095, {4095}},
               {4096, {4096, 0}},
               {4097, {4096, 1}},
               {8192, {4096, 4096, 0}}};
  std::mt19937 rng(3);
  for (const auto &c : cases) {
    const RefStreamWriter w = randomMember(rng, c.size);
    DecodeRig rig;
    rig.decode(w.bits.bytes, c.size);
    EXPECT_EQ(rig.dos.writeSizes(), c.writes) << c.size;
    EXPECT_EQ(rig.dos.console, std::string(c.writes.size(), '.')) << c.size;
    EXPECT_EQ(rig.dos.written, w.output) << c.size;
    EXPECT_EQ(rig.x->run.runningCrc, referenceCrc16(w.output));
  }
}

// A window that fills in the middle of a match, and matches of position 4095
// that take the byte stored 4096 bytes before.
TEST(WindowDecoder, MatchesAcrossTheWindowEndAndAFullWindowBack) {
  std::mt19937 rng(11);
  RefStreamWriter w;
  while (w.output.size() < 4090)
    w.literal((uint8_t)rng());
  w.match(20, 3);    // fills the window at 4096 mid-match
  w.match(60, 4095); // 4096 back
  w.match(7, 4095);
  w.literal('z');
  DecodeRig rig;
  rig.decode(w.bits.bytes, (uint32_t)w.output.size());
  EXPECT_EQ(rig.dos.written, w.output);
  EXPECT_EQ(rig.dos.writeSizes(),
            std::vector<uint16_t>({4096, (uint16_t)(w.output.size() - 4096)}));
}

// Random well-formed members of all sizes, with and without rebuilds.
TEST(WindowDecoder, RandomWellFormedMembersDecodeToTheirBytes) {
  std::mt19937 rng(5);
  for (size_t size : {1u, 2u, 59u, 61u, 1000u, 50000u, 300000u}) {
    const RefStreamWriter w = randomMember(rng, size);
    DecodeRig rig;
    rig.decode(w.bits.bytes, (uint32_t)size);
    ASSERT_EQ(rig.dos.written, w.output) << size;
    EXPECT_EQ(rig.x->run.runningCrc, referenceCrc16(w.output)) << size;
    EXPECT_EQ(rig.x->run.dataFault, dataSound);
  }
}

// A member of exactly `size` packed bytes: literals only near the end, each
// chosen so that the last code ends in the last byte.
RefStreamWriter memberOfPackedSize(std::mt19937 &rng, size_t size) {
  for (;;) {
    RefStreamWriter w;
    const size_t low = 8 * (size - 1) + 1, high = 8 * size;
    while (w.bits.bitCount + 200 < low) {
      if (rng() % 3)
        w.literal((uint8_t)rng());
      else
        w.match(3 + (int)(rng() % 58), rng() % (w.maxPosition() + 1));
    }
    bool stuck = false;
    while (w.bits.bitCount < low && !stuck) {
      int shortest = 99;
      for (int s = 0; s < 256; s++)
        shortest = std::min(shortest, w.tree.depth(s));
      // Either the last code, or one that leaves room for another.
      std::vector<int> fits;
      for (int s = 0; s < 256; s++) {
        const size_t end = w.bits.bitCount + w.tree.depth(s);
        if (end <= high && (end >= low || end + shortest <= low))
          fits.push_back(s);
      }
      stuck = fits.empty();
      if (!stuck)
        w.literal((uint8_t)fits[rng() % fits.size()]);
    }
    if (!stuck && w.bits.bytes.size() == size)
      return w;
  }
}

// Read requests: up to 16384 bytes each, never past packedSize, each made
// only when the previous chunk is used up; the archive ends up behind the
// member's data. The first two members are picked so that decoding fetches
// one byte past the data, through a refill of 0 bytes: a sound stream's bit
// reader may look that far ahead.
TEST(ArchiveInput, ReadRequestsFollowPackedSize) {
  std::mt19937 rng(9);
  const struct {
    size_t size;
    bool fetchesPast;
    std::vector<uint16_t> reads;
  } cases[] = {
      {292, true, {292, 0}},
      {16384, true, {16384, 0}},
      {97492, false, {16384, 16384, 16384, 16384, 16384, 15572}},
  };
  for (const auto &c : cases) {
    for (int attempt = 0;; attempt++) {
      ASSERT_LT(attempt, 200) << c.size;
      RefStreamWriter w = memberOfPackedSize(rng, c.size);
      DecodeRig rig;
      rig.decode(w.bits.bytes, (uint32_t)w.output.size());
      if (c.fetchesPast != (rig.x->input.bytesPastEnd() == 1))
        continue;
      EXPECT_EQ(rig.dos.readSizes(), c.reads) << c.size;
      for (unsigned pos : rig.dos.readPosAtRead)
        EXPECT_EQ(pos, kInputBufferSize) << c.size;
      EXPECT_EQ(rig.dos.archivePos, c.size) << c.size;
      EXPECT_EQ(rig.dos.written, w.output) << c.size;
      EXPECT_EQ(rig.x->run.header.packedSize, 0u);
      EXPECT_EQ(rig.x->run.dataFault, dataSound) << c.size;
      break;
    }
  }
}

// Past the packed data the input hands out zeros, two per refill of 0 bytes;
// a second such refill marks the stream as running past its data and ends
// the member's count.
TEST(ArchiveInput, FetchesPastTheDataAreZerosAndBounded) {
  for (size_t size : {292u, 16384u}) {
    DecodeRig rig;
    Bytes data(size);
    for (size_t i = 0; i < size; i++)
      data[i] = (uint8_t)(i * 7 + 1);
    std::fill(std::begin(rig.x->input.inputBuffer),
              std::end(rig.x->input.inputBuffer), 0x77);
    rig.dos.serve(data);
    RunState &run = rig.x->run;
    run.header.packedSize = (uint32_t)size;
    run.header.unpackedSize = 1000;
    run.dataFault = dataSound;
    rig.x->input.markEmpty();
    for (size_t i = 0; i < size; i++)
      ASSERT_EQ(rig.x->input.fetchByte(), data[i]);
    EXPECT_EQ(rig.x->input.fetchByte(), 0);
    EXPECT_EQ(rig.x->input.fetchByte(), 0);
    EXPECT_EQ(rig.x->input.bytesPastEnd(), 2u);
    EXPECT_EQ(run.dataFault, dataSound);
    EXPECT_EQ(rig.x->input.fetchByte(), 0);
    EXPECT_EQ(run.dataFault, streamTooLong);
    EXPECT_EQ(run.header.unpackedSize, 0u);
    // The first refill past the data asks for 0 bytes, the second for
    // nothing more: the member is damaged by then.
    EXPECT_EQ(rig.dos.readSizes(),
              std::vector<uint16_t>({(uint16_t)size, 0, 0}));
    EXPECT_EQ(rig.dos.archivePos, size);
  }
}

// A packedSize below what the stream needs: only packedSize bytes are read,
// the decoding stops a symbol or so after the data ran out, and the member is
// damaged.
TEST(ArchiveInput, ShortPackedSizeReadsNoFurtherAndStops) {
  std::mt19937 rng(2);
  const RefStreamWriter w = randomMember(rng, 20000);
  DecodeRig rig;
  rig.decode(w.bits.bytes, 20000, 100);
  EXPECT_EQ(rig.dos.readSizes(), std::vector<uint16_t>({100, 0, 0}));
  EXPECT_EQ(rig.dos.archivePos, 100u);
  EXPECT_EQ(rig.x->run.dataFault, streamTooLong);
  EXPECT_LT(rig.dos.written.size(), 100u * 8 * 60);
  EXPECT_TRUE(std::equal(rig.dos.written.begin(), rig.dos.written.begin() + 40,
                         w.output.begin()));
}

// An archive that ends inside the member's data: the decoding stops at the
// short read, and the member is damaged.
TEST(ArchiveInput, ArchiveCutShortStopsTheMember) {
  std::mt19937 rng(2);
  const RefStreamWriter w = randomMember(rng, 800000);
  ASSERT_GT(w.bits.bytes.size(), 3u * kInputBufferSize);
  DecodeRig rig;
  const Bytes cut(w.bits.bytes.begin(), w.bits.bytes.begin() + 20000);
  rig.decode(cut, 800000, (long)w.bits.bytes.size());
  EXPECT_EQ(rig.dos.readSizes(), std::vector<uint16_t>({16384, 16384}));
  EXPECT_EQ(rig.x->run.dataFault, dataCutShort);
  EXPECT_LT(rig.dos.written.size(), 20000u * 8 * 60);
}

// A stream that ends before its last chunk is needed: that chunk is never
// read, and what is left of packedSize is the part the stream did not use.
TEST(ArchiveInput, UnneededChunkIsNotRead) {
  std::mt19937 rng(4);
  const RefStreamWriter w = randomMember(rng, 30000);
  ASSERT_LT(w.bits.bytes.size(), 16000u);
  Bytes padded = w.bits.bytes;
  padded.resize(40000, 0xA5);
  DecodeRig rig;
  rig.decode(padded, 30000, 40000);
  EXPECT_EQ(rig.dos.readSizes(), std::vector<uint16_t>({16384}));
  EXPECT_EQ(rig.dos.written, w.output);
  EXPECT_EQ(rig.x->run.dataFault, dataSound);
  EXPECT_EQ(rig.x->run.header.packedSize, 40000u - 16384);
}

// The fast decoder against the plain one, member after member on the same
// buffers: good streams, garbage, packed sizes too small and too large.
// Everything must agree: bytes, the order and sizes of
// reads and writes, and the state left behind.
// Decodes one member with each form, each rig going on from where its
// member before left it, and compares everything the two leave.
void expectFormsAgree(DecodeRig &plain, DecodeRig &fast, const Bytes &packed,
                      uint32_t unpacked, long packedSize,
                      const std::string &label) {
  plain.decode(packed, unpacked, packedSize, DecoderForm::plain);
  fast.decode(packed, unpacked, packedSize, DecoderForm::fast);
  ASSERT_EQ(plain.dos.requests, fast.dos.requests) << label;
  ASSERT_EQ(plain.dos.written, fast.dos.written) << label;
  const Extractor &a = *plain.x, &b = *fast.x;
  EXPECT_EQ(a.run.runningCrc, b.run.runningCrc) << label;
  EXPECT_EQ(a.run.header.unpackedSize, b.run.header.unpackedSize) << label;
  EXPECT_EQ(a.run.header.packedSize, b.run.header.packedSize) << label;
  EXPECT_EQ(a.input.readPos, b.input.readPos) << label;
  EXPECT_EQ(a.bits.bitBuffer, b.bits.bitBuffer) << label;
  EXPECT_EQ(a.bits.bitCount, b.bits.bitCount) << label;
  EXPECT_EQ(0,
            memcmp(a.input.inputBuffer, b.input.inputBuffer, kInputBufferSize))
      << label;
  EXPECT_EQ(0, memcmp(a.out.blockBuffer, b.out.blockBuffer, kBlockSize))
      << label;
  // The code tree itself; the fast form keeps a table beside it.
  EXPECT_EQ(0,
            memcmp(a.tree.frequency, b.tree.frequency, sizeof a.tree.frequency))
      << label;
  EXPECT_EQ(0, memcmp(a.tree.child, b.tree.child, sizeof a.tree.child))
      << label;
  EXPECT_EQ(0, memcmp(a.tree.parent, b.tree.parent, sizeof a.tree.parent))
      << label;
}

TEST(WindowDecoder, FastFormAgreesWithPlainFormOnAnyInput) {
  std::mt19937 rng(21);
  DecodeRig plain, fast;
  for (DecodeRig *rig : {&plain, &fast})
    for (unsigned i = 0; i < kInputBufferSize; i++)
      rig->x->input.inputBuffer[i] = (uint8_t)(i * 31 + 7);
  for (int member = 0; member < 60; member++) {
    Bytes packed;
    uint32_t unpacked;
    long packedSize = -1;
    const unsigned kind = member % 4;
    if (kind == 0) {
      const RefStreamWriter w = randomMember(rng, 1 + rng() % 100000, false);
      packed = w.bits.bytes;
      unpacked = (uint32_t)(w.output.size() - rng() % 3);
    } else {
      packed.resize(rng() % (kind == 1 ? 300 : 70000));
      for (uint8_t &b : packed)
        b = (uint8_t)(rng() % 5 ? rng() : 0xFF);
      unpacked = 1 + rng() % 150000;
      if (kind == 3)
        packedSize = (long)(rng() % (packed.size() + 20000));
    }
    expectFormsAgree(plain, fast, packed, unpacked, packedSize,
                     "member " + std::to_string(member));
  }
  // Streams the encoder makes of runs and short patterns: one match symbol
  // takes nearly every count, so the other codes grow to their longest, and
  // nearly every match copies from its own bytes. Ended one byte short,
  // exactly and one byte over.
  Bytes run(300000, 'r'), pattern(300000), broken(300000, 0);
  for (size_t i = 0; i < pattern.size(); i++)
    pattern[i] = (uint8_t)(i % 10 * 25);
  for (size_t i = rng() % 4000; i < broken.size(); i += 1 + rng() % 4000)
    broken[i] = (uint8_t)rng();
  const struct {
    const char *name;
    const Bytes &data;
  } streams[] = {{"run", run}, {"pattern", pattern}, {"broken run", broken}};
  for (const auto &c : streams)
    for (int level : {kFastLevel, kBestLevel}) {
      const Bytes packed = encodeMethod1(c.data.data(), c.data.size(), level);
      for (int cut : {-1, 0, 1})
        expectFormsAgree(
            plain, fast, packed, (uint32_t)(c.data.size() + cut), -1,
            std::string(c.name) + " level " + std::to_string(level) + " cut " +
                std::to_string(cut));
    }
}

} // namespace
