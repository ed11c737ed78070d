// The search ahead of a greedy or lazy parse: a borrowed thread reads the
// input and runs the same parse as the coder, by the coder's latest prices,
// and hands over the match it finds at every position it visits, in
// chunks. The coder's side (ChainSearch) takes matches from them. All the
// two threads share is a SearchAhead.
#pragma once

#include <stdint.h>

#include "encode/ParseTypes.h"
#include "encode/SharedCount.h"
#include "encode/Source.h"

// What the coder and the search ahead share, each part on cache lines of
// its own.
struct SearchAhead {
  // A chunk holds up to kChunkEntries matches, each as the distance from
  // the position of the one before (from `first` for the first), the length
  // and the distance less 1. The search visits every position it searches
  // at least once in 60, so the distance fits its 14 bits.
  static const unsigned kChunkEntries = 4096;
  static const unsigned kChunks = 16;
  static const unsigned kLengthShift = 12, kDeltaShift = 18;
  static const uint64_t kCloseEvery = 8192; // positions at most per chunk
  struct Chunk {
    uint64_t first; // the first entry's position lies at or behind it
    uint64_t end;   // the search had passed every position below it
    uint32_t count;
    uint32_t entries[kChunkEntries];
  };

  SharedLengths lengths;
  SharedCount closed; // chunks handed over
  SharedCount taken;  // chunks the coder is done with
  Chunk chunks[kChunks];
};

// Starts the search from `from` on `thread`, by the prices in
// ahead.lengths, which must hold the coder's lengths by then. A failure on
// the thread abandons ahead.closed, so that the coder stops waiting for it.
// The thread reads src from then on: the coder no longer does.
void startSearchAhead(Borrowed &thread, Source &src, SearchAhead &ahead,
                      const ChainSettings &s, uint64_t from);
