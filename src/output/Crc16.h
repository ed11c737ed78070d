// CRC-16/ARC: polynomial 0x8005 taken in reflected form (0xA001, bytes enter
// lowest bit first), initial value 0, no final XOR. The check value of the
// nine digits "123456789" is 0xBB3D.
//
// update comes in two forms that give the same values: the plain form
// (Crc16.cpp), a byte a step through the one table, is the one the DOS
// program has; the fast form (Crc16Fast.cpp, host builds only) takes
// sixteen bytes a step. The build compiles one of the two.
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
  uint16_t crcTable[256]; // the CRC of each byte value alone
};
