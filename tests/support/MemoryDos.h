// DOS services over one archive held in memory, for the programs that drive
// the header reader and the decoder without a whole run: the tests, the fuzz
// targets and the benchmark. Reads and seeks stay within the archive, and
// every read must land in the region its user names (guardBegin ..
// guardEnd, when set), which catches overruns inside a struct that the
// address sanitizer cannot see. endProgram is never expected here: neither
// the header reader nor the decoder ends the run.
//
// With `record` on (the default) it keeps every byte written, the console
// and each read and write request in order; with it off it only counts the
// bytes written, so that the benchmark times the decoder and nothing else.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Bytes.h"
#include "decode/ArchiveInput.h"
#include "port/ArchiveOnlyDos.h"

class MemoryDos : public ArchiveOnlyDos {
public:
  struct Request {
    char kind; // 'R' a read, 'W' a write
    uint16_t count;
    bool operator==(const Request &o) const {
      return kind == o.kind && count == o.count;
    }
  };

  const uint8_t *archive = nullptr;
  size_t archiveSize = 0;
  size_t archivePos = 0;
  const uint8_t *guardBegin = nullptr;
  const uint8_t *guardEnd = nullptr;

  bool record = true;
  size_t bytesWritten = 0; // counted whether recorded or not
  Bytes written;
  std::string console;
  std::vector<Request> requests;
  // With input given, where it stood at each read.
  const ArchiveInput *input = nullptr;
  std::vector<unsigned> readPosAtRead;

  // Serves size bytes at data, which the caller keeps, from their start,
  // and forgets what was recorded.
  void serve(const uint8_t *data, size_t size) {
    archive = data;
    archiveSize = size;
    archivePos = 0;
    bytesWritten = 0;
    written.clear();
    console.clear();
    requests.clear();
    readPosAtRead.clear();
  }
  // Serves a copy of data.
  void serve(Bytes data) {
    held_ = std::move(data);
    serve(held_.data(), held_.size());
  }

  std::vector<uint16_t> readSizes() const { return sizesOf('R'); }
  std::vector<uint16_t> writeSizes() const { return sizesOf('W'); }

  void displayOutput(uint8_t c) override {
    if (record)
      console += (char)c;
  }
  uint16_t read(DosHandle, void *buffer, uint16_t count) override {
    uint8_t *b = static_cast<uint8_t *>(buffer);
    if (guardBegin && (b < guardBegin || b + count > guardEnd))
      fail("a read outside the region it may fill");
    if (record) {
      requests.push_back({'R', count});
      if (input)
        readPosAtRead.push_back(input->readPos);
    }
    const size_t n = std::min<size_t>(count, archiveSize - archivePos);
    std::copy(archive + archivePos, archive + archivePos + n, b);
    archivePos += n;
    return (uint16_t)n;
  }
  bool write(DosHandle, const void *buffer, uint16_t count,
             uint16_t *done) override {
    bytesWritten += count;
    if (record) {
      requests.push_back({'W', count});
      const uint8_t *b = static_cast<const uint8_t *>(buffer);
      written.insert(written.end(), b, b + count);
    }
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
  void endProgram(uint8_t) override { fail("endProgram"); }

private:
  Bytes held_;

  std::vector<uint16_t> sizesOf(char kind) const {
    std::vector<uint16_t> sizes;
    for (const Request &r : requests)
      if (r.kind == kind)
        sizes.push_back(r.count);
    return sizes;
  }
  // Aborts, which the tests, libFuzzer and the replays all report.
  [[noreturn]] static void fail(const char *what) {
    std::fprintf(stderr, "MemoryDos: %s\n", what);
    std::abort();
  }
};
