// What the fuzz targets share: a DOS that serves one archive from memory and
// collects what is written, the decoder wired to it, and an independent
// writer of payloads for the seed corpora.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "driver/Extractor.h"
#include "platform/ArchiveOnlyDos.h"

using Bytes = std::vector<uint8_t>;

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

// CRC-16/ARC from a table made here bit by bit, apart from the extractor's.
inline uint16_t bitwiseCrc16(const uint8_t *data, size_t size) {
  static const std::vector<uint16_t> table = [] {
    std::vector<uint16_t> t(256);
    for (unsigned i = 0; i < 256; i++) {
      uint16_t c = (uint16_t)i;
      for (int k = 0; k < 8; k++)
        c = (c & 1) ? (uint16_t)((c >> 1) ^ 0xA001) : (uint16_t)(c >> 1);
      t[i] = c;
    }
    return t;
  }();
  uint16_t crc = 0;
  for (size_t i = 0; i < size; i++)
    crc = (uint16_t)(crc >> 8 ^ table[(crc ^ data[i]) & 0xFF]);
  return crc;
}

// One archive in memory, read from its start; everything written goes to
// `written`. Every request is bounded by the region the caller said it may
// fill (guardBegin .. guardEnd), which catches overruns inside a struct that
// the address sanitizer cannot see.
class MemoryDos : public ArchiveOnlyDos {
public:
  const uint8_t *archive = nullptr;
  size_t archiveSize = 0;
  size_t archivePos = 0;
  Bytes written;
  std::vector<uint16_t> readSizes;
  std::vector<uint16_t> writeSizes;
  const uint8_t *guardBegin = nullptr;
  const uint8_t *guardEnd = nullptr;

  void reset(const uint8_t *data, size_t size) {
    archive = data;
    archiveSize = size;
    archivePos = 0;
    written.clear();
    readSizes.clear();
    writeSizes.clear();
  }

  uint16_t read(DosHandle, void *buffer, uint16_t count) override {
    const uint8_t *b = static_cast<const uint8_t *>(buffer);
    if (guardBegin)
      FUZZ_CHECK(b >= guardBegin && b + count <= guardEnd);
    readSizes.push_back(count);
    const size_t n = std::min<size_t>(count, archiveSize - archivePos);
    std::copy(archive + archivePos, archive + archivePos + n,
              static_cast<uint8_t *>(buffer));
    archivePos += n;
    return (uint16_t)n;
  }
  bool write(DosHandle, const void *buffer, uint16_t count,
             uint16_t *done) override {
    const uint8_t *b = static_cast<const uint8_t *>(buffer);
    writeSizes.push_back(count);
    written.insert(written.end(), b, b + count);
    *done = count;
    return true;
  }
  bool seekFromStart(DosHandle, uint32_t offset) override {
    archivePos = std::min<size_t>(offset, archiveSize);
    return true;
  }
  void seekForward(DosHandle, uint32_t offset) override {
    archivePos = std::min<size_t>(archivePos + offset, archiveSize);
  }
  void endProgram(uint8_t) override {
    // Only the decoder and the header reader run here: neither ends the run.
    FUZZ_CHECK(!"endProgram");
  }
};

// What one decode left behind.
struct DecodeResult {
  Bytes written;
  std::vector<uint16_t> readSizes;
  std::vector<uint16_t> writeSizes;
  uint16_t crc;
  DataFault fault;
  uint32_t packedLeft;
};

// The extractor's decoder over one member held in memory, writing to a file.
struct DecodeRig {
  std::unique_ptr<Extractor> x{new Extractor()};
  MemoryDos dos;

  DecodeRig() {
    RunState &run = x->run;
    x->connect(dos);
    run.archiveHandle = 6;
    run.outputHandle = 5;
    run.outputName = "OUT";
    x->out.crc.buildTable();
    x->window.buildPositionTables();
  }

  // The decoder in the given form. The window and the input buffer keep what an
  // earlier member left, which a damaged stream may reach: both start from
  // zeros here, so that every decode of the same input starts alike.
  DecodeResult decode(const uint8_t *packed, size_t size, uint32_t packedSize,
                      uint32_t unpackedSize, DecoderForm form) {
    std::fill(std::begin(x->input.inputBuffer), std::end(x->input.inputBuffer),
              0);
    std::fill(std::begin(x->out.blockBuffer), std::end(x->out.blockBuffer), 0);
    dos.reset(packed, size);
    dos.guardBegin = x->input.inputBuffer;
    dos.guardEnd = x->input.inputBuffer + kInputBufferSize;
    RunState &run = x->run;
    run.header.packedSize = packedSize;
    run.header.unpackedSize = unpackedSize;
    run.runningCrc = 0;
    run.dataFault = dataSound;
    x->input.markEmpty();
    x->window.decodeMemberAs(form, x->bits, x->tree, x->out);
    return DecodeResult{dos.written,    dos.readSizes, dos.writeSizes,
                        run.runningCrc, run.dataFault, run.header.packedSize};
  }
};

// Payloads for the seed corpora, written here byte by byte.
struct SeedMember {
  std::string name;
  Bytes data;
  int method = 0;  // 1: packed by the encoder
  bool crc = true; // CRC behind the name
  Bytes packed;    // the member data as stored
};

inline Bytes memberBytes(const SeedMember &m) {
  const Bytes &stored = m.method == 1 ? m.packed : m.data;
  Bytes rest;
  const char *id = m.method == 1 ? "-zq1-" : "-zq0-";
  rest.insert(rest.end(), id, id + 5);
  auto put16 = [&](uint32_t v) {
    rest.push_back((uint8_t)v);
    rest.push_back((uint8_t)(v >> 8));
  };
  put16((uint32_t)stored.size() & 0xFFFF);
  put16((uint32_t)stored.size() >> 16);
  put16((uint32_t)m.data.size() & 0xFFFF);
  put16((uint32_t)m.data.size() >> 16);
  put16(0x6000); // 12:00:00
  put16(0x5A21); // 2025-01-01
  rest.push_back(0x20);
  rest.push_back(0); // level
  rest.push_back((uint8_t)m.name.size());
  rest.insert(rest.end(), m.name.begin(), m.name.end());
  if (m.crc)
    put16(bitwiseCrc16(m.data.data(), m.data.size()));
  uint8_t sum = 0;
  for (uint8_t b : rest)
    sum = (uint8_t)(sum + b);
  Bytes out{(uint8_t)rest.size(), sum};
  out.insert(out.end(), rest.begin(), rest.end());
  out.insert(out.end(), stored.begin(), stored.end());
  return out;
}

inline Bytes seedPayload(const std::string &keyword,
                         const std::vector<SeedMember> &members,
                         bool endByte = true) {
  Bytes out(keyword.begin(), keyword.end());
  out.push_back(0);
  for (const SeedMember &m : members) {
    const Bytes b = memberBytes(m);
    out.insert(out.end(), b.begin(), b.end());
  }
  if (endByte)
    out.push_back(0);
  return out;
}
