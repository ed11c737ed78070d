// The match finder of the greedy and lazy parses: hash chains over the last
// 4096 positions, head_ by the hash of 3 bytes, prev_ by position; a chain
// ends where it leaves the window. A search first inserts the positions it
// needs, every one from 4096 before it up to it that is not in yet, so it
// sees exactly the window whichever searches came before it. It is all
// here, in the header, for the parse's loop to take in.
#pragma once

#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "archive/Method1Format.h"
#include "encode/Source.h"

class HashChains {
public:
  explicit HashChains(const Source &src) : src_(src) {
    std::fill(head_, head_ + kHashSize, 0);
  }

  // The longest match at `at` (nearest first among equals), looking at up to
  // `chain` earlier positions; stops at `nice` bytes. Searches come in
  // rising positions.
  Match longest(uint64_t at, unsigned chain, unsigned nice) {
    catchUp(at);
    Match best = {0, 0};
    const unsigned limit = src_.maxLength(at);
    if (limit < kMinMatch)
      return best;
    nice = std::min(nice, limit);
    const uint8_t *cur = src_.at(at, at);
    const uint32_t pos = (uint32_t)at + kOffset;
    // A candidate can be longer only if it repeats the 4 bytes up to the
    // length to beat (3 bytes while that is 2); only then is it compared in
    // full.
    unsigned beat = kMinMatch - 1;
    uint32_t mask = 0xFFFFFF00, tail = load(cur - 1) & mask;
    for (uint32_t cand = head_[Source::hash(cur, kHashBits)];
         pos - cand <= kWindowSize && chain--; cand = prev_[cand & kPrevMask]) {
      const uint8_t *p = cur - (pos - cand);
      if ((load(p + beat - 3) & mask) != tail)
        continue;
      const unsigned len = Source::common(p, cur, 0, limit);
      if (len > beat) {
        best = {len, pos - cand};
        if (len >= nice)
          break;
        beat = len;
        mask = 0xFFFFFFFF;
        tail = load(cur + beat - 3);
      }
    }
    return best;
  }

private:
  static const unsigned kHashBits = 15;
  static const unsigned kHashSize = 1u << kHashBits;
  static const unsigned kPrevMask = 2 * kWindowSize - 1;
  // Positions are kept 8192 up, so that 0, which the tables start with,
  // lies out of every window.
  static const uint32_t kOffset = 2 * kWindowSize;
  const Source &src_;
  uint64_t next_ = 0; // the first position not inserted
  uint32_t head_[kHashSize];
  uint32_t prev_[kPrevMask + 1];

  static uint32_t load(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
  }

  // A position whose 3 bytes run past the end is never inserted.
  void catchUp(uint64_t at) {
    uint64_t pos = std::max(next_, at > kWindowSize ? at - kWindowSize : 0);
    const uint64_t end = src_.end();
    for (; pos < at && pos + kMinMatch <= end; pos++) {
      const unsigned h = Source::hash(src_.at(pos, at), kHashBits);
      prev_[pos & kPrevMask] = head_[h];
      head_[h] = (uint32_t)pos + kOffset;
    }
    next_ = std::max(next_, at);
  }
};
