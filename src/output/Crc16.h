// CRC-16/ARC: polynomial 0x8005 taken in reflected form (0xA001, bytes enter
// lowest bit first), initial value 0, no final XOR. The check value of the
// nine digits "123456789" is 0xBB3D.
#pragma once

#include <stdint.h>

class Crc16 {
public:
  void buildTable();

  uint16_t updateByte(uint16_t crc, uint8_t byte) const {
    return (uint16_t)((crc >> 8) ^ crcTable[(crc ^ byte) & 0xFF]);
  }

  // The same as updateByte over bytes[0 .. count - 1], in that order.
  uint16_t update(uint16_t crc, const uint8_t *bytes, uint16_t count) const;

private:
  uint16_t crcTable[256];
#if __STDC_HOSTED__
  // Host builds take sixteen bytes per step: sliceTable[k][b] is the CRC of
  // the byte b followed by k + 1 zero bytes. The DOS program keeps to the
  // single table.
  uint16_t sliceTable[15][256];
#endif
};
