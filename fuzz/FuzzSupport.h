// What the fuzz targets share beyond the test support (tests/support/): a
// check that aborts, little-endian fields, and a decode from fresh buffers
// with what it left behind.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "Bytes.h"
#include "DecodeRig.h"

// A broken invariant: says which and aborts, which libFuzzer and the replay
// tests both report as a failure.
#define FUZZ_CHECK(cond)                                                       \
  do {                                                                         \
    if (!(cond)) {                                                             \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__,    \
                   #cond);                                                     \
      std::abort();                                                            \
    }                                                                          \
  } while (0)

inline uint32_t le32At(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
         (uint32_t)p[3] << 24;
}

// What one decode left behind.
struct DecodeResult {
  Bytes written;
  std::vector<uint16_t> readSizes;
  std::vector<uint16_t> writeSizes;
  uint16_t crc;
  DataFault fault;
  uint32_t packedLeft;
};

// The plain or the fast form of the decoder over size
// bytes at packed. The window and the input buffer keep what an earlier
// member left, which a damaged stream may reach: both start from zeros here,
// so that every decode of the same input starts alike.
inline DecodeResult decodeFresh(DecodeRig &rig, const uint8_t *packed,
                                size_t size, uint32_t packedSize,
                                uint32_t unpackedSize, DecoderForm form) {
  Extractor &x = *rig.x;
  std::fill(std::begin(x.input.inputBuffer), std::end(x.input.inputBuffer), 0);
  std::fill(std::begin(x.out.blockBuffer), std::end(x.out.blockBuffer), 0);
  rig.dos.serve(packed, size);
  rig.decode(packedSize, unpackedSize, form);
  return DecodeResult{rig.dos.written,      rig.dos.readSizes(),
                      rig.dos.writeSizes(), x.run.runningCrc,
                      x.run.dataFault,      x.run.header.packedSize};
}
