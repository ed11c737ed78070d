// A match finder that gives, at each position, every match worth pricing:
// for each length from 3 up to the longest, the nearest earlier position
// that repeats that many bytes. A position code costs 9 bits 64 bytes back
// and 14 bits 4096 bytes back, so a shorter match nearby can beat a longer
// one far away; the parse needs them all.
//
// The positions of the window are kept in binary search trees ordered by the
// bytes that follow them (one tree per hash of their first 3 bytes), each
// tree rooted at its newest position: every search inserts its own position
// as the new root, splitting the tree into the positions ordered below and
// above it. Along the path, positions only get older, and the nearest
// position that shares at least n bytes with the new one always lies on it,
// so the matches come out in rising length and falling nearness, each the
// nearest of its length.
//
// Notes:
// - a node two positions can be told apart by only beyond 60 bytes is
//   replaced by the newer one, which serves every later search as well;
// - a node more than 4096 positions back ends the path: all below it are
//   older still. Nodes live in a ring of 8192 so that one exactly 4096 back
//   is still whole;
// - the search depth is bounded, which only matters on long repetitive runs.
#pragma once

#include <stdint.h>

#include <algorithm>

#include "encode/Source.h"

class MatchTree {
public:
  MatchTree(const Source &src, unsigned depth) : src_(src), depth_(depth) {
    std::fill(head_, head_ + kHashSize, kNone);
  }

  // Inserts pos and writes its matches to out (at most 58), rising in length;
  // gives their number.
  unsigned findAndInsert(uint64_t pos, Match *out) { return walk(pos, out); }
  // Inserts pos without reporting matches.
  void insert(uint64_t pos) { walk(pos, nullptr); }

private:
  static const unsigned kHashBits = 12;
  static const unsigned kHashSize = 1u << kHashBits;
  static const unsigned kRing = 2 * kWindowSize;
  static constexpr uint32_t kNone = UINT32_MAX;

  const Source &src_;
  unsigned depth_;
  uint32_t head_[kHashSize];
  uint32_t below_[kRing]; // subtree of positions whose bytes order lower
  uint32_t above_[kRing]; // and higher

  unsigned walk(uint64_t pos, Match *out) {
    const unsigned limit = src_.maxLength(pos);
    if (limit < kMinMatch)
      return 0;
    const uint8_t *cur = src_.at(pos, pos);
    const unsigned h = Source::hash(cur, kHashBits);
    uint32_t cand = head_[h];
    head_[h] = (uint32_t)pos;
    // Where the next node found below (above) the new one is to hang, and how
    // many bytes every node left on that side shares with the new one.
    uint32_t *lowLink = &below_[pos % kRing], *highLink = &above_[pos % kRing];
    unsigned lowCommon = 0, highCommon = 0, best = kMinMatch - 1, n = 0;
    for (unsigned depth = depth_;; depth--) {
      if (cand == kNone || pos - cand > kWindowSize || depth == 0) {
        *lowLink = *highLink = kNone;
        return n;
      }
      const uint8_t *p = src_.at(cand, pos);
      unsigned len = std::min(lowCommon, highCommon);
      if (p[len] == cur[len]) {
        len = Source::common(p, cur, len + 1, limit);
        if (len > best) {
          best = len;
          if (out)
            out[n++] = {len, (unsigned)(pos - cand)};
          if (len == limit) {
            *lowLink = below_[cand % kRing];
            *highLink = above_[cand % kRing];
            return n;
          }
        }
      }
      if (p[len] < cur[len]) {
        *lowLink = cand;
        lowLink = &above_[cand % kRing];
        cand = *lowLink;
        lowCommon = len;
      } else {
        *highLink = cand;
        highLink = &below_[cand % kRing];
        cand = *highLink;
        highCommon = len;
      }
    }
  }
};
