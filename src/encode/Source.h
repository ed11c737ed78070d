// The input as the decoder's window sees it: 60 spaces, then the data.
// Stream positions count from the first space, so the member's first byte
// stands at position 60 and a match may reach back to position 0.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "decode/Method1Format.h"

struct Match {
  unsigned length;
  unsigned distance; // 1 to 4096: the position in the stream is distance - 1
};

// Near the start the bytes come from a copy with the spaces in front;
// further on, where no match can reach back to the spaces, straight from the
// data. Nothing else is copied, so memory stays fixed whatever the input.
class Source {
public:
  Source(const uint8_t *data, size_t size)
      : data_(data), end_(kPresetSpaces + size) {
    memset(head_, ' ', kPresetSpaces);
    memcpy(head_ + kPresetSpaces, data,
           std::min(size, sizeof head_ - kPresetSpaces));
  }
  size_t end() const { return end_; }
  // The bytes at pos and after, for comparisons that start at or behind
  // `from` and reach at most 60 bytes beyond it.
  const uint8_t *at(size_t pos, size_t from) const {
    return from < kHeadEnd ? head_ + pos : data_ + (pos - kPresetSpaces);
  }
  uint8_t byte(size_t pos) const { return *at(pos, pos); }
  // Bytes to compare at pos: at most 60, and none past the end.
  unsigned maxLength(size_t pos) const {
    return (unsigned)std::min<size_t>(kMaxMatch, end_ - pos);
  }

  // The match finders' hash of the 3 bytes at p, of `bits` bits.
  static unsigned hash(const uint8_t *p, unsigned bits) {
    const uint32_t v = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    return (v * 2654435761u) >> (32 - bits);
  }

  // How many bytes a and b have in common, up to limit.
  static unsigned common(const uint8_t *a, const uint8_t *b, unsigned from,
                         unsigned limit) {
    unsigned n = from;
    while (n + 8 <= limit) {
      uint64_t x, y;
      memcpy(&x, a + n, 8);
      memcpy(&y, b + n, 8);
      if (x != y)
        return n + (unsigned)(__builtin_ctzll(x ^ y) >> 3);
      n += 8;
    }
    while (n < limit && a[n] == b[n])
      n++;
    return n;
  }

private:
  // Positions below this one compare inside head_: any match from there
  // reaches at most 4096 back and 60 ahead.
  static const size_t kHeadEnd = kWindowSize + 2 * kPresetSpaces;
  const uint8_t *data_;
  size_t end_;
  uint8_t head_[kHeadEnd + 64];
};
