#include "output/Crc16.h"

void Crc16::buildTable() {
  for (uint16_t i = 0; i < 256; i++) {
    uint16_t v = i;
    for (int bit = 0; bit < 8; bit++)
      v = (v & 1) ? (uint16_t)((v >> 1) ^ 0xA001) : (uint16_t)(v >> 1);
    crcTable[i] = v;
  }
#if __STDC_HOSTED__
  for (uint16_t i = 0; i < 256; i++) {
    uint16_t v = crcTable[i];
    for (int k = 0; k < 15; k++) {
      v = updateByte(v, 0);
      sliceTable[k][i] = v;
    }
  }
#endif
}

uint16_t Crc16::update(uint16_t crc, const uint8_t *bytes,
                       uint16_t count) const {
#if __STDC_HOSTED__
  // The CRC is linear: the running value meets the first two bytes, the
  // other fourteen enter on their own.
  for (; count >= 16; bytes += 16, count -= 16) {
    const unsigned x = crc ^ (bytes[0] | bytes[1] << 8);
    unsigned v = sliceTable[14][x & 0xFF] ^ sliceTable[13][x >> 8];
    for (int k = 2; k < 15; k++)
      v ^= sliceTable[14 - k][bytes[k]];
    crc = (uint16_t)(v ^ crcTable[bytes[15]]);
  }
#endif
  for (uint16_t i = 0; i < count; i++)
    crc = updateByte(crc, bytes[i]);
  return crc;
}
