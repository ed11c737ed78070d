// What the encoder reads from and writes to, a piece at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <vector>

// Where the bytes to encode come from: read gives up to max bytes, 0 at the
// end. It may throw; the encoder passes the exception on.
class ByteInput {
public:
  virtual ~ByteInput() = default;
  virtual size_t read(uint8_t *to, size_t max) = 0;
};

// Where the packed bytes go. write gives false when the rest is not wanted
// (the member is to be stored after all); the encoder then stops soon. It
// may throw; the encoder passes the exception on.
class ByteOutput {
public:
  virtual ~ByteOutput() = default;
  virtual bool write(const uint8_t *bytes, size_t count) = 0;
};

// The whole input in memory.
class MemoryInput : public ByteInput {
public:
  MemoryInput(const uint8_t *data, size_t size) : data_(data), left_(size) {}
  size_t read(uint8_t *to, size_t max) override {
    const size_t n = std::min(max, left_);
    if (n)
      memcpy(to, data_, n);
    data_ += n;
    left_ -= n;
    return n;
  }

private:
  const uint8_t *data_;
  size_t left_;
};

// Appends to a vector.
class VectorOutput : public ByteOutput {
public:
  explicit VectorOutput(std::vector<uint8_t> &out) : out_(out) {}
  bool write(const uint8_t *bytes, size_t count) override {
    out_.insert(out_.end(), bytes, bytes + count);
    return true;
  }

private:
  std::vector<uint8_t> &out_;
};
