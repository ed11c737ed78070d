// Byte strings, and their CRC-16/ARC (reflected polynomial 0xA001, starting
// at 0) computed bit by bit, apart from the extractor's table: the yardstick
// of the tests, the fuzz targets and the benchmark.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const std::string &s) { return Bytes(s.begin(), s.end()); }

// The bytes as hex pairs, each followed by a blank, for a failure's message.
inline std::string hexOf(const std::string &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes)
    out += {digits[c >> 4], digits[c & 15], ' '};
  return out;
}

inline uint16_t referenceCrc16(const uint8_t *data, size_t size) {
  uint16_t crc = 0;
  for (size_t i = 0; i < size; i++) {
    crc ^= data[i];
    for (int k = 0; k < 8; k++)
      crc = (crc & 1) ? (uint16_t)((crc >> 1) ^ 0xA001) : (uint16_t)(crc >> 1);
  }
  return crc;
}

inline uint16_t referenceCrc16(const Bytes &data) {
  return referenceCrc16(data.data(), data.size());
}
