// The input as the decoder's window sees it: 60 spaces, then the data.
// Stream positions count from the first space, so the member's first byte
// stands at position 60 and a match may reach back to position 0.
//
// The input arrives in pieces and is kept in a ring of them, so memory stays
// fixed whatever the input's size. Each piece carries a copy of the window
// in front of it and of the bytes just behind it, so that every comparison
// around a position is made in the one piece that position lies in.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>

#include "archive/Method1Format.h"
#include "encode/ByteStreams.h"
#include "encode/SharedCount.h"

struct Match {
  unsigned length;
  unsigned distance; // 1 to 4096: the position in the stream is distance - 1
};

// Aligned to keep it off the cache lines of whatever lies beside it.
class alignas(64) Source {
public:
  static const unsigned kPieceBits = 16;
  static const uint64_t kPiece = (uint64_t)1 << kPieceBits;
  static const unsigned kSlots = 8; // pieces held at once
  // Reading at a position reaches from 4096 bytes before it (and a byte
  // more) to 60 after it, and the lazy parse looks one position further.
  static const size_t kBack = kWindowSize + 8;
  static const size_t kAhead = 128;
  // The stream's positions must fit the match finders' 32-bit tables.
  static const uint64_t kMaxEnd = UINT32_MAX - kPiece;

  // consumed: the lowest position a reader still needs, raised by the
  // encoder as it goes; a piece's slot is filled again only once every
  // position of the piece before it in that slot lies below.
  Source(ByteInput &in, SharedCount &consumed)
      : in_(in), consumed_(consumed), memory_(new uint8_t[kSlots * kStride]()) {
  }

  // The bytes at pos and after, for comparisons that start at or behind
  // `from` (by at most 4096) and reach at most 64 bytes beyond it; from may
  // lie up to 64 beyond a position filled.
  const uint8_t *at(uint64_t pos, uint64_t from) const {
    const uint64_t piece = from >> kPieceBits;
    return memory_.get() + (piece % kSlots) * kStride + kBack +
           (pos - (piece << kPieceBits));
  }
  uint8_t byte(uint64_t pos) const { return *at(pos, pos); }

  // The end of the stream, or UINT64_MAX while it is not known yet.
  uint64_t end() const { return end_.load(std::memory_order_acquire); }
  // Positions below this one have their bytes.
  uint64_t loaded() const { return loaded_.load(std::memory_order_acquire); }
  // Bytes to compare at pos: at most 60, and none past the end.
  unsigned maxLength(uint64_t pos) const {
    return (unsigned)std::min<uint64_t>(kMaxMatch, end() - pos);
  }

  // Only the one thread that reads: loads the bytes up to 128 behind upTo,
  // or to the end. False once upTo lies at or beyond the end.
  bool fill(uint64_t upTo) {
    while (loaded() < upTo + kAhead && end() == UINT64_MAX)
      readPiece();
    return upTo < end();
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
  static const size_t kStride = kBack + kPiece + kAhead;

  ByteInput &in_;
  SharedCount &consumed_;
  std::unique_ptr<uint8_t[]> memory_;
  uint64_t pieces_ = 0; // read so far
  std::atomic<uint64_t> loaded_{0};
  std::atomic<uint64_t> end_{UINT64_MAX};

  // Reads the next piece into its slot, once the piece that held the slot
  // is no longer needed: the window in front of it from the piece before,
  // and the first bytes of it behind the piece before.
  void readPiece() {
    const uint64_t k = pieces_;
    if (k >= kSlots)
      consumed_.waitFor((k - kSlots + 1) << kPieceBits);
    uint8_t *slot = memory_.get() + (k % kSlots) * kStride;
    uint8_t *body = slot + kBack;
    size_t got = 0;
    if (k == 0) {
      memset(body, ' ', kPresetSpaces);
      got = kPresetSpaces;
    } else {
      memcpy(slot, memory_.get() + ((k - 1) % kSlots) * kStride + kPiece,
             kBack);
    }
    while (got < kPiece) {
      const size_t n = in_.read(body + got, kPiece - got);
      if (n == 0)
        break;
      got += n;
    }
    if (k > 0)
      memcpy(memory_.get() + ((k - 1) % kSlots) * kStride + kBack + kPiece,
             body, kAhead);
    pieces_ = k + 1;
    const uint64_t loaded = (k << kPieceBits) + got;
    if (loaded > kMaxEnd)
      throw std::length_error("input of 4 GiB or more");
    loaded_.store(loaded, std::memory_order_release);
    if (got < kPiece)
      end_.store(loaded, std::memory_order_release);
  }
};
