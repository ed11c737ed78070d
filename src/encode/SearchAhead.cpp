#include "encode/SearchAhead.h"

#include <memory>

#include "encode/GreedyLazy.h"
#include "encode/HashChains.h"

namespace {

// The thread ahead: all it shares with the coder is in SearchAhead.
struct Lead {
  typedef SearchAhead::Chunk Chunk;
  Source &src;
  SearchAhead &ahead;
  const ChainSettings s;
  const uint64_t from;

  void run() const {
    std::unique_ptr<Search> search(new Search(*this));
    Guesser guesser{ahead.lengths, Prices()};
    greedyOrLazy(src, *search, guesser, s, from);
    search->close(UINT64_MAX);
  }

  struct Search {
    const Lead &lead;
    HashChains chains;
    uint64_t closed = 0, closedAt;
    Chunk *chunk;
    uint64_t at; // the last entry's position

    explicit Search(const Lead &l)
        : lead(l), chains(l.src), closedAt(l.from), chunk(&l.ahead.chunks[0]),
          at(l.from) {
      chunk->first = l.from;
      chunk->count = 0;
    }

    bool more(uint64_t pos) {
      // Before a wait for room in the input, the coder must be able to
      // come up to pos.
      if (pos >= closedAt + SearchAhead::kCloseEvery ||
          lead.src.loaded() < pos + Source::kAhead)
        close(pos);
      return lead.src.fill(pos);
    }
    Match operator()(uint64_t p) {
      const Match m = chains.longest(p, lead.s.chain, lead.s.nice);
      if (chunk->count == SearchAhead::kChunkEntries)
        close(p);
      chunk->entries[chunk->count++] =
          (uint32_t)(p - at) << SearchAhead::kDeltaShift |
          m.length << SearchAhead::kLengthShift | ((m.distance - 1) & 4095);
      at = p;
      return m;
    }

    // Hands the chunk over: every position below end has been searched
    // if it is to be. The next chunk's place must have been read.
    void close(uint64_t end) {
      chunk->end = end;
      lead.ahead.closed.raise(++closed);
      closedAt = end;
      if (end == UINT64_MAX)
        return;
      if (closed >= SearchAhead::kChunks)
        lead.ahead.taken.waitFor(closed - SearchAhead::kChunks + 1);
      chunk = &lead.ahead.chunks[closed % SearchAhead::kChunks];
      chunk->first = at = end;
      chunk->count = 0;
    }
  };
};

} // namespace

void startSearchAhead(Borrowed &thread, Source &src, SearchAhead &ahead,
                      const ChainSettings &s, uint64_t from) {
  thread.failed = [&ahead] { ahead.closed.abandon(); };
  Lead lead{src, ahead, s, from};
  thread.start([lead] { lead.run(); });
}
