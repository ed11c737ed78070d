// The plain form of the CRC, the DOS program's: the one table, built at run
// time (less code than its 512 bytes as data), and a byte a step.
#include "output/Crc16.h"

void Crc16::buildTable() {
  for (uint16_t i = 0; i < 256; i++) {
    uint16_t v = i;
    for (int bit = 0; bit < 8; bit++)
      v = (v & 1) ? (uint16_t)((v >> 1) ^ 0xA001) : (uint16_t)(v >> 1);
    crcTable[i] = v;
  }
}

uint16_t Crc16::update(uint16_t crc, const uint8_t *bytes,
                       uint16_t count) const {
  for (uint16_t i = 0; i < count; i++)
    crc = updateByte(crc, bytes[i]);
  return crc;
}
