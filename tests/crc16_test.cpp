// The CRC against the bitwise reference. This file is built twice: into
// sfx_tests with the host's fast form (Crc16Fast.cpp), and into
// sfx_crc16_plain_test with the plain form the DOS program has (Crc16.cpp),
// which host builds otherwise leave out.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <random>

#include "Bytes.h"
#include "output/Crc16.h"

namespace {

// The CRC of blocks in any split, sixteen bytes a step or one, is the CRC of
// the bytes in one piece, computed bit by bit.
TEST(Crc16, BlocksInAnySplitGiveTheSameCrc) {
  Crc16 crc;
  crc.buildTable();
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc.update(0, digits, 9), 0xBB3D);
  std::mt19937 rng(1);
  Bytes data(5000);
  for (uint8_t &b : data)
    b = (uint8_t)rng();
  for (int trial = 0; trial < 50; trial++) {
    uint16_t value = 0;
    for (size_t at = 0; at < data.size();) {
      const uint16_t n =
          (uint16_t)std::min<size_t>(rng() % 40, data.size() - at);
      value = crc.update(value, data.data() + at, n);
      at += n;
    }
    ASSERT_EQ(value, referenceCrc16(data));
  }
}

} // namespace
