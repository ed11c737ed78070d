// Numbers in the archive and in the patch block are little-endian. Byte is
// uint8_t or a const or volatile form of it.
#pragma once

#include <stdint.h>

template <typename Byte> inline uint16_t le16(Byte *p) {
  return (uint16_t)(p[0] | p[1] << 8);
}

template <typename Byte> inline uint32_t le32(Byte *p) {
  return (uint32_t)le16(p) | (uint32_t)le16(p + 2) << 16;
}

template <typename Byte> inline void putLe16(Byte *p, uint16_t value) {
  p[0] = (uint8_t)value;
  p[1] = (uint8_t)(value >> 8);
}

template <typename Byte> inline void putLe32(Byte *p, uint32_t value) {
  putLe16(p, (uint16_t)value);
  putLe16(p + 2, (uint16_t)(value >> 16));
}
