// The packed bytes as a bit stream, most significant bit of each byte first,
// through a 16-bit buffer aligned to the top: the next bit is bit 15 and the
// bits below the valid ones are 0.
//
// Notes:
// - readBit fetches only when no bit is held, and then two bytes at once;
// - readBits fetches one byte whenever 8 or fewer bits are held, even when
//   they would do;
// - so at most 15 fetched bits are left unconsumed after any call, and a
//   well-formed stream makes the reader fetch at most one byte beyond its
//   packed data.
#pragma once

#include <stdint.h>

#include "decode/ArchiveInput.h"

struct BitReader {
  uint16_t bitBuffer; // fetched bits not yet consumed, aligned to the top
  uint8_t bitCount;   // valid bits in bitBuffer, at most 15 between calls
  ArchiveInput *input;

  void reset() {
    bitBuffer = 0;
    bitCount = 0;
  }

  unsigned readBit() {
    if (bitCount == 0) {
      const uint8_t first = input->fetchByte();
      bitBuffer = (uint16_t)(first << 8 | input->fetchByte());
      bitCount = 16;
    }
    const unsigned bit = bitBuffer >> 15;
    bitBuffer = (uint16_t)(bitBuffer << 1);
    bitCount--;
    return bit;
  }

  // The bits consumed so far reach beyond the packed data: more bytes were
  // fetched past it than the bits still held can account for.
  bool usedBitsPastEnd() const { return input->bytesPastEnd() * 8 > bitCount; }

  // n from 1 to 8; the first bit consumed is the result's top bit.
  unsigned readBits(uint8_t n) {
    if (bitCount <= 8) {
      bitBuffer |= (uint16_t)(input->fetchByte() << (8 - bitCount));
      bitCount = (uint8_t)(bitCount + 8);
    }
    const unsigned value = bitBuffer >> (16 - n);
    bitBuffer = (uint16_t)(bitBuffer << n);
    bitCount = (uint8_t)(bitCount - n);
    return value;
  }
};
