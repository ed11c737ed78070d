// The members' data for sfxtool make: each file read in pieces and
// compressed on worker threads, a few members ahead of the archive, and
// written into the archive in order behind its header. Memory stays bounded
// whatever the files' sizes (see Packer.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "writer/OutputFile.h"

// One file to become a member's data, with the size it had when found, or
// bytes the tool made (data, of that size; path then only names them).
struct PackFile {
  std::string path;
  uint64_t size;
  std::shared_ptr<const std::vector<uint8_t>> data;
};

struct PackOptions {
  bool store = false; // method 0 for every member
  int level = 0;
  unsigned threads = 1; // at work at once, the archive's writer aside
  // Told of each piece of a file as it is read to be packed (not when a
  // stored file is read again for its copy), from the worker threads, one
  // call at a time; may be empty.
  std::function<void(uint64_t bytes)> packed;
};

// What a member's header says of its data.
struct PackedData {
  int method;
  uint32_t packedSize;
  uint32_t size;
  uint16_t crc;
};

class Packer {
public:
  Packer(const std::vector<PackFile> &files, const PackOptions &options);
  ~Packer();
  Packer(const Packer &) = delete;
  Packer &operator=(const Packer &) = delete;

  // Writes member i, the members before it written, to out: the header
  // that `header` makes for its data, then the data. A file that cannot be
  // read, or that changes while it is read, throws std::runtime_error.
  PackedData write(size_t i, AtomicFile &out,
                   const std::function<Bytes(const PackedData &)> &header);

private:
  struct Work;
  std::unique_ptr<Work> work_;
};
