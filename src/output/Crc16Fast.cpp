// The fast form of the CRC, for host builds only (the DOS program has the
// plain form of Crc16.cpp alone). It gives the same values as the plain
// form; the test Crc16.BlocksInAnySplitGiveTheSameCrc holds it to a bitwise
// reference.
//
// How: the CRC is linear, so sixteen bytes enter at once. The running value
// meets the first two bytes, and each byte k of the sixteen (0 to 15) adds
// its entry of kTables.t[15 - k]: the CRC of that byte followed by 15 - k
// zero bytes. The tables are made by the compiler; the remaining bytes
// enter one at a time.
#include "output/Crc16.h"

namespace {

struct SliceTables {
  // t[k][b]: the CRC of the byte b followed by k zero bytes.
  uint16_t t[16][256];
};

constexpr SliceTables makeSliceTables() {
  SliceTables s{};
  for (unsigned i = 0; i < 256; i++) {
    uint16_t v = (uint16_t)i;
    for (int bit = 0; bit < 8; bit++)
      v = (v & 1) ? (uint16_t)((v >> 1) ^ 0xA001) : (uint16_t)(v >> 1);
    s.t[0][i] = v;
  }
  for (unsigned k = 1; k < 16; k++)
    for (unsigned i = 0; i < 256; i++) {
      const uint16_t v = s.t[k - 1][i];
      s.t[k][i] = (uint16_t)((v >> 8) ^ s.t[0][v & 0xFF]);
    }
  return s;
}

constexpr SliceTables kTables = makeSliceTables();

} // namespace

void Crc16::buildTable() {
  for (unsigned i = 0; i < 256; i++)
    crcTable[i] = kTables.t[0][i];
}

uint16_t Crc16::update(uint16_t crc, const uint8_t *bytes,
                       uint16_t count) const {
  for (; count >= 16; bytes += 16, count -= 16) {
    const unsigned x = crc ^ (bytes[0] | bytes[1] << 8);
    unsigned v = kTables.t[15][x & 0xFF] ^ kTables.t[14][x >> 8];
    for (int k = 2; k < 16; k++)
      v ^= kTables.t[15 - k][bytes[k]];
    crc = (uint16_t)v;
  }
  for (uint16_t i = 0; i < count; i++)
    crc = updateByte(crc, bytes[i]);
  return crc;
}
