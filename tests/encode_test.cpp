#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "DecodeRig.h"
#include "Samples.h"
#include "encode/Method1Encoder.h"

namespace {

// Decodes with the core decoder twice, over windows filled with different
// bytes: a match that reached a byte the member never wrote (other than the
// 60 spaces) would make the two differ.
Bytes decodeTwice(const Bytes &packed, size_t size, bool *sameBoth) {
  Bytes outputs[2];
  for (int fill = 0; fill < 2; fill++) {
    DecodeRig rig;
    memset(rig.x->out.blockBuffer, fill ? 0xFF : 0x00, kBlockSize);
    rig.decode(packed, (uint32_t)size);
    outputs[fill] = rig.dos.written;
  }
  *sameBoth = outputs[0] == outputs[1];
  return outputs[0];
}

Bytes ownExecutable() {
  std::ifstream f("/proc/self/exe", std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

struct Input {
  std::string name;
  Bytes data;
};

std::vector<Input> inputs() {
  std::mt19937 rng(1);
  std::vector<Input> v;
  v.push_back({"empty", {}});
  v.push_back({"one byte", {'x'}});
  v.push_back({"two spaces", {' ', ' '}});
  v.push_back({"three bytes", {'a', 'b', 'c'}});
  v.push_back({"spaces that the preset ones match", Bytes(200, ' ')});
  for (size_t n : {4095u, 4096u, 4097u})
    v.push_back({"words " + std::to_string(n), codeLikeTextOf(rng, n)});
  Bytes noise(100000);
  for (uint8_t &b : noise)
    b = (uint8_t)rng();
  v.push_back({"incompressible", noise});
  Bytes runs;
  for (int k = 0; k < 40; k++)
    runs.insert(runs.end(), 1000 + rng() % 9000, (uint8_t)(rng() % 3));
  v.push_back({"long runs", runs});
  // Every position repeats the 60 bytes before it: the slow level takes a
  // match of the greatest length whole when it lies at most 64 bytes back,
  // so the 64- and 65-byte patterns fall on either side of that.
  v.push_back({"one byte repeated", Bytes(200000, 'a')});
  for (size_t period : {10u, 64u, 65u}) {
    Bytes pattern(150000);
    for (size_t i = 0; i < pattern.size(); i++)
      pattern[i] = (uint8_t)('0' + i % period * 7 % 75);
    v.push_back({std::to_string(period) + "-byte pattern", pattern});
  }
  Bytes broken(200000, 'z');
  for (size_t i = rng() % 700; i < broken.size(); i += 1 + rng() % 700)
    broken[i] = (uint8_t)rng();
  v.push_back({"a run broken by stray bytes", broken});
  // Many symbols: several rebuilds of the code tree.
  v.push_back({"text 3 MB", codeLikeTextOf(rng, 3 << 20)});
  Bytes exe = ownExecutable();
  exe.resize(std::min<size_t>(exe.size(), 3 << 20));
  v.push_back({"executable", exe});
  return v;
}

TEST(Method1Encoder, RoundTripsAtEveryLevel) {
  for (const Input &in : inputs()) {
    size_t sizes[4] = {};
    for (int level : {kFastLevel, kDefaultLevel, kBestLevel}) {
      const Bytes packed = encodeMethod1(in.data.data(), in.data.size(), level);
      sizes[level] = packed.size();
      if (in.data.empty()) {
        EXPECT_TRUE(packed.empty());
        continue;
      }
      bool same = false;
      const Bytes back = decodeTwice(packed, in.data.size(), &same);
      ASSERT_TRUE(back == in.data) << in.name << " level " << level;
      EXPECT_TRUE(same) << in.name << " reaches unwritten window bytes";
    }
    // Noise grows by the code's cost alone; the rest shrinks, and on text
    // and code the slow level beats the default one.
    if (in.name == "incompressible") {
      EXPECT_LT(sizes[kDefaultLevel], in.data.size() * 103 / 100);
    } else if (in.data.size() > 1000) {
      EXPECT_LT(sizes[kDefaultLevel], in.data.size() / 2) << in.name;
      EXPECT_LE(sizes[kDefaultLevel], sizes[kFastLevel]) << in.name;
    }
    if (in.data.size() > 1000000) {
      EXPECT_LT(sizes[kBestLevel], sizes[kDefaultLevel]) << in.name;
    }
  }
}

// Hands the data out in reads of uneven sizes, as a file or a pipe may.
class TrickleInput : public ByteInput {
public:
  explicit TrickleInput(const Bytes &data) : data_(data) {}
  size_t read(uint8_t *to, size_t max) override {
    static const size_t kSizes[] = {1, 7, 4093, 65536, 100003, 60};
    const size_t n = std::min({max, kSizes[reads_++ % 6], data_.size() - at_});
    memcpy(to, data_.data() + at_, n);
    at_ += n;
    return n;
  }

private:
  const Bytes &data_;
  size_t at_ = 0, reads_ = 0;
};

uint64_t fnv1a(const Bytes &bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes)
    h = (h ^ b) * 1099511628211ull;
  return h;
}

// The packed bytes are part of what an archive is: the same input gives the
// same stream as it always has, at every level, however the input arrives.
TEST(Method1Encoder, StreamStaysAsItWas) {
  std::mt19937 rng(2);
  Bytes in = codeLikeTextOf(rng, 3 << 20);
  for (size_t i = 1 << 20; i < (1 << 20) + 200000; i++)
    in[i] = (uint8_t)rng();
  const uint64_t expected[] = {0, 0x07f1d2a74d8638b2, 0xefe239faa31a3780,
                               0xe4ce27a6bae40642};
  for (int level : {kFastLevel, kDefaultLevel, kBestLevel}) {
    Bytes packed;
    TrickleInput input(in);
    VectorOutput output(packed);
    EXPECT_TRUE(encodeMethod1(input, output, level));
    EXPECT_EQ(fnv1a(packed), expected[level]) << "level " << level;
  }
}

// The 60 spaces in front of a member are in reach from its first byte: 60
// spaces are one match, 3 bytes.
TEST(Method1Encoder, UsesThePresetSpaces) {
  const Bytes spaces(60, ' ');
  for (int level : {kFastLevel, kDefaultLevel, kBestLevel})
    EXPECT_EQ(encodeMethod1(spaces.data(), spaces.size(), level).size(), 3u)
        << level;
}

} // namespace
