#include "encode/Method1Encoder.h"

#include <string.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "encode/MatchTree.h"
#include "encode/SharedCount.h"
#include "encode/Source.h"
#include "encode/SymbolWriter.h"

namespace {

// Hash chains over the last 4096 positions: head_ by the hash of 3 bytes,
// prev_ by position; a chain ends where it leaves the window. A search first
// inserts the positions it needs, every one from 4096 before it up to it
// that is not in yet, so it sees exactly the window whichever searches came
// before it.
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

// Code lengths of the adaptive code, refreshed every so many symbols; what
// the parsers price literals and matches with.
struct Prices {
  uint8_t lengths[kSymbolCount];
  unsigned untilRefresh = 0;

  // True every 129th call, the first included: the lengths are due.
  bool due() {
    if (untilRefresh-- != 0)
      return false;
    untilRefresh = 128;
    return true;
  }
  unsigned literal(uint8_t b) const { return lengths[b]; }
  unsigned match(unsigned length, unsigned distance) const {
    return lengths[kFirstMatchSymbol + length - kMinMatch] +
           positionBits(positionUpper(distance));
  }
};

// The coder's latest lengths, for a search running ahead of it.
struct alignas(64) SharedLengths {
  std::atomic<uint8_t> lengths[kSymbolCount];

  void store(const uint8_t *from) {
    for (unsigned s = 0; s < kSymbolCount; s++)
      lengths[s].store(from[s], std::memory_order_relaxed);
  }
  void load(uint8_t *to) const {
    for (unsigned s = 0; s < kSymbolCount; s++)
      to[s] = lengths[s].load(std::memory_order_relaxed);
  }
};

struct Settings {
  unsigned chain; // earlier positions looked at per search
  unsigned nice;  // a match this long is taken at once
  bool lazy;
};

// Greedy or lazy parse from pos on. A match is taken only when it costs less
// than its bytes as literals; a lazy parse also puts it off by one byte when
// the match at the next byte, with a literal in front, covers the same
// ground for less.
//
// search(p) gives the longest match at p, search.more(p) whether the input
// goes on at p. code takes the symbols and keeps the prices: the coder
// prices by its own code, the search running ahead guesses from the coder's
// latest lengths.
template <class Search, class Code>
void greedyOrLazy(const Source &src, Search &search, Code &code,
                  const Settings &s, uint64_t pos) {
  const Prices &prices = code.prices;
  auto literalsCost = [&](uint64_t at, unsigned n) {
    unsigned bits = 0;
    const uint8_t *lit = src.at(at, at);
    for (unsigned k = 0; k < n; k++)
      bits += prices.literal(lit[k]);
    return bits;
  };
  Match pending = {0, 0};
  bool havePending = false;
  while (code.wanted() && search.more(pos)) {
    code.refresh();
    Match m = havePending ? pending : search(pos);
    havePending = false;
    if (m.length >= kMinMatch &&
        prices.match(m.length, m.distance) >= literalsCost(pos, m.length))
      m.length = 0;
    // A match of 3 bytes or more means the input goes on behind pos.
    if (m.length >= kMinMatch && s.lazy && m.length < s.nice) {
      const Match n = search(pos + 1);
      if (n.length > m.length) {
        // Both ways cover pos .. pos + n.length; the shorter one covers
        // the rest with literals.
        const unsigned now =
            prices.match(m.length, m.distance) +
            literalsCost(pos + m.length, n.length + 1 - m.length);
        const unsigned later =
            prices.literal(src.byte(pos)) + prices.match(n.length, n.distance);
        if (later < now) {
          code.literal(src.byte(pos));
          pos++;
          pending = n;
          havePending = true;
          continue;
        }
      }
    }
    if (m.length >= kMinMatch) {
      code.match(m.length, m.distance);
      pos += m.length;
    } else {
      code.literal(src.byte(pos));
      pos++;
    }
  }
}

// The coder's side of the parse: symbols go out, prices come from the code.
struct Coder {
  SymbolWriter &w;
  Prices prices;
  SharedLengths *shared = nullptr; // while a search runs ahead
  unsigned refreshes = 0;

  bool wanted() const { return w.wanted; }
  // The search ahead guesses well enough from every 8th refresh.
  void refresh() {
    if (!prices.due())
      return;
    w.codeLengths(prices.lengths);
    if (shared && ++refreshes % 8 == 0)
      shared->store(prices.lengths);
  }
  void literal(uint8_t b) { w.literal(b); }
  void match(unsigned length, unsigned distance) { w.match(length, distance); }
};

// The side of a search running ahead: symbols go nowhere, prices are the
// coder's latest.
struct Guesser {
  const SharedLengths &shared;
  Prices prices;

  bool wanted() const { return true; }
  void refresh() {
    if (prices.due())
      shared.load(prices.lengths);
  }
  void literal(uint8_t) {}
  void match(unsigned, unsigned) {}
};

// Whether to borrow a thread for the search from pos on, and one is free:
// not for the last few hundred kilobytes.
bool worthALead(const Source &src, uint64_t pos, ThreadBudget *budget) {
  return src.end() - pos > (256 << 10) && budget && budget->tryTake();
}

// A thread borrowed from the budget, given back when it ends. A failure on
// it is kept for the thread that waits for it.
class Borrowed {
public:
  explicit Borrowed(ThreadBudget &budget) : budget_(budget) {}
  ~Borrowed() {
    if (thread_.joinable())
      thread_.join();
    budget_.give();
  }

  template <class Body> void start(Body body) {
    thread_ = std::thread([this, body] {
      try {
        body();
      } catch (const Abandoned &) {
      } catch (...) {
        error_ = std::current_exception();
        failed();
      }
    });
  }
  // Says on the side that waits that the thread failed; set by the owner.
  std::function<void()> failed;
  [[noreturn]] void rethrow() {
    if (error_)
      std::rethrow_exception(error_);
    throw Abandoned();
  }

private:
  ThreadBudget &budget_;
  std::thread thread_;
  std::exception_ptr error_;
};

// The search of a greedy or lazy parse as the coder sees it. At first it
// reads and searches itself. Once a thread is borrowed, at the start of a
// piece, that thread reads and runs the same parse ahead, by the coder's
// latest prices, and hands over the match it finds at every position it
// visits, in chunks; the coder takes matches from them, and searches only
// where its own parse strays from the guessed one. The longest match at a
// position depends on the input alone, so the stream does not depend on who
// searched.
class ChainSearch {
public:
  ChainSearch(Source &src, SharedCount &consumed, const Settings &s,
              Coder &coder, ThreadBudget *budget)
      : src_(src), consumed_(consumed), s_(s), coder_(coder), budget_(budget),
        chains_(new HashChains(src)) {}

  ~ChainSearch() {
    if (lead_) {
      // Nothing more will be taken: a search waiting for room ends.
      consumed_.abandon();
      ahead_->taken.abandon();
      lead_.reset();
    }
  }

  bool more(uint64_t pos) {
    pos_ = pos;
    if (pos >> Source::kPieceBits != piece_) {
      piece_ = pos >> Source::kPieceBits;
      consumed_.raise(pos);
      if (!lead_ && worthALead(src_, pos, budget_))
        startLead(pos);
    }
    if (!lead_)
      return src_.fill(pos);
    reach(pos);
    return pos < src_.end();
  }

  Match operator()(uint64_t p) {
    if (lead_) {
      reach(p);
      const Chunk &c = ahead_->chunks[chunk_ % kChunks];
      for (uint64_t at = entry_ ? at_ : c.first; entry_ < c.count;) {
        const uint32_t e = c.entries[entry_];
        at += e >> kDeltaShift;
        if (at > p)
          break;
        entry_++;
        at_ = at;
        if (at == p)
          return {e >> kLengthShift & 63, (e & 4095) + 1};
      }
    }
    return chains_->longest(p, s_.chain, s_.nice);
  }

private:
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
  // What the coder and the search ahead share, each part on cache lines of
  // its own.
  struct Ahead {
    SharedLengths lengths;
    SharedCount closed; // chunks handed over
    SharedCount taken;  // chunks the coder is done with
    Chunk chunks[kChunks];
  };

  Source &src_;
  SharedCount &consumed_;
  const Settings s_;
  Coder &coder_;
  ThreadBudget *budget_;
  std::unique_ptr<HashChains> chains_;
  uint64_t pos_ = 0, piece_ = UINT64_MAX;
  // The chunk being read, the chunks known to be handed over, the next
  // entry and the position of the one before it.
  uint64_t chunk_ = 0, closed_ = 0, entry_ = 0, at_ = 0;
  std::unique_ptr<Ahead> ahead_;
  std::unique_ptr<Borrowed> lead_;

  // Goes on to the chunk that holds what the search found at p.
  void reach(uint64_t p) {
    for (;;) {
      if (chunk_ >= closed_) {
        consumed_.raise(pos_);
        try {
          closed_ = ahead_->closed.waitFor(chunk_ + 1);
        } catch (const Abandoned &) {
          lead_->rethrow();
        }
      }
      if (p < ahead_->chunks[chunk_ % kChunks].end)
        return;
      chunk_++;
      entry_ = 0;
      ahead_->taken.raise(chunk_);
    }
  }

  void startLead(uint64_t from) {
    lead_.reset(new Borrowed(*budget_));
    ahead_.reset(new Ahead());
    Ahead &ahead = *ahead_;
    lead_->failed = [&ahead] { ahead.closed.abandon(); };
    ahead.lengths.store(coder_.prices.lengths);
    coder_.shared = &ahead.lengths;
    Lead lead{src_, consumed_, ahead, s_, from};
    lead_->start([lead] { lead.run(); });
  }

  // The thread ahead: all it shares with the coder is in Ahead.
  struct Lead {
    Source &src;
    SharedCount &consumed;
    Ahead &ahead;
    const Settings s;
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
        if (pos >= closedAt + kCloseEvery ||
            lead.src.loaded() < pos + Source::kAhead)
          close(pos);
        return lead.src.fill(pos);
      }
      Match operator()(uint64_t p) {
        const Match m = chains.longest(p, lead.s.chain, lead.s.nice);
        if (chunk->count == kChunkEntries)
          close(p);
        chunk->entries[chunk->count++] = (uint32_t)(p - at) << kDeltaShift |
                                         m.length << kLengthShift |
                                         ((m.distance - 1) & 4095);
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
        if (closed >= kChunks)
          lead.ahead.taken.waitFor(closed - kChunks + 1);
        chunk = &lead.ahead.chunks[closed % kChunks];
        chunk->first = at = end;
        chunk->count = 0;
      }
    };
  };
};

// Symbol prices for the parse, in 1/16 bits.
struct ParsePrices {
  static const unsigned kScale = 16;
  uint32_t symbol[kSymbolCount];
  uint32_t position[kPositionUppers]; // by the upper 6 bits

  ParsePrices() {
    for (unsigned u = 0; u < kPositionUppers; u++)
      position[u] = positionBits(u) * kScale;
  }
  void setFromLengths(const float *lengths) {
    for (unsigned s = 0; s < kSymbolCount; s++)
      symbol[s] = (uint32_t)(lengths[s] * kScale + 0.5f);
  }
  uint32_t match(unsigned length, unsigned distance) const {
    return symbol[kFirstMatchSymbol + length - kMinMatch] +
           position[positionUpper(distance)];
  }
};

struct OptimalSettings {
  size_t block;    // bytes parsed at once
  unsigned passes; // parses of each block, each priced by the one before
};

// The matches of one block: those of position start + i are
// matches[firstMatch[i] .. firstMatch[i + 1] - 1].
struct Block {
  uint64_t start = 0;
  size_t n = 0;
  std::vector<uint32_t> firstMatch;
  std::vector<Match> matches;
};

// Gathers every match the tree reports in the block at start. Matches are
// cut at the block's end, so each block's parse stands alone.
void collect(Source &src, MatchTree &tree, size_t blockSize, uint64_t start,
             Block &b) {
  const unsigned kMaxMatches = kMaxMatch - kMinMatch + 1;
  src.fill(start + blockSize);
  b.start = start;
  b.n = (size_t)std::min<uint64_t>(blockSize, src.end() - start);
  b.firstMatch.resize(b.n + 1);
  b.matches.clear();
  for (size_t i = 0; i < b.n; i++) {
    b.firstMatch[i] = (uint32_t)b.matches.size();
    Match m[kMaxMatches];
    unsigned count = tree.findAndInsert(start + i, m);
    // Cut the first match that runs past the block to its end; longer
    // ones are dropped.
    const unsigned room = (unsigned)(b.n - i);
    for (unsigned k = 0; k < count; k++) {
      if (m[k].length >= room) {
        m[k].length = room;
        count = room >= kMinMatch ? k + 1 : 0;
        break;
      }
    }
    b.matches.insert(b.matches.end(), m, m + count);
  }
  b.firstMatch[b.n] = (uint32_t)b.matches.size();
}

// The cheapest parse of each block by its prices: a shortest path over the
// block's positions, where a literal leads one position on and every match
// the tree reports, and every shorter length of it, leads as far as its
// length. The first pass prices symbols by the code lengths at the block's
// start; each further pass by the mean code lengths that the code went
// through while a trial copy of it coded the pass before.
class Optimal {
public:
  Optimal(const Source &src, SymbolWriter &w, const OptimalSettings &s)
      : src_(src), w_(w), s_(s), cost_(s.block + 1), step_(s.block + 1) {}

  void code(const Block &b) {
    const size_t n = b.n;
    w_.codeLengths(codeLengths_);
    for (unsigned k = 0; k < kSymbolCount; k++)
      lengths_[k] = codeLengths_[k];
    for (unsigned pass = 0;; pass++) {
      prices_.setFromLengths(lengths_);
      cost_[0] = 0;
      std::fill(cost_.begin() + 1, cost_.begin() + n + 1, UINT32_MAX);
      for (size_t i = 0; i < n; i++) {
        const uint32_t here = cost_[i];
        const uint32_t viaLiteral =
            here + prices_.symbol[src_.byte(b.start + i)];
        if (viaLiteral < cost_[i + 1]) {
          cost_[i + 1] = viaLiteral;
          step_[i + 1] = {1, 0};
        }
        unsigned length = kMinMatch;
        for (uint32_t k = b.firstMatch[i]; k < b.firstMatch[i + 1]; k++) {
          const Match m = b.matches[k];
          const uint32_t base =
              here + prices_.position[positionUpper(m.distance)];
          const uint32_t *lengthPrice =
              prices_.symbol + kFirstMatchSymbol - kMinMatch;
          for (; length <= m.length; length++) {
            const uint32_t c = base + lengthPrice[length];
            if (c < cost_[i + length]) {
              cost_[i + length] = c;
              step_[i + length] = {length, m.distance};
            }
          }
        }
      }
      parse_.clear();
      for (size_t i = n; i > 0; i -= step_[i].length)
        parse_.push_back(step_[i]);
      std::reverse(parse_.begin(), parse_.end());
      if (pass + 1 == s_.passes)
        break;
      // Code the parse with a trial copy of the code, sampling every
      // symbol's code length every 64 symbols.
      AdaptiveHuffman trial = w_.coder.tree;
      float sum[kSymbolCount] = {};
      unsigned samples = 0;
      uint64_t at = b.start;
      for (size_t k = 0; k < parse_.size(); k++) {
        if (k % 64 == 0) {
          codeLengthsOf(trial, codeLengths_);
          for (unsigned j = 0; j < kSymbolCount; j++)
            sum[j] += codeLengths_[j];
          samples++;
        }
        trial.update(parse_[k].length == 1
                         ? src_.byte(at)
                         : kFirstMatchSymbol + parse_[k].length - kMinMatch);
        at += parse_[k].length;
      }
      for (unsigned j = 0; j < kSymbolCount; j++)
        lengths_[j] = sum[j] / (float)samples;
    }
    uint64_t at = b.start;
    for (const Match &m : parse_) {
      if (m.length == 1)
        w_.literal(src_.byte(at));
      else
        w_.match(m.length, m.distance);
      at += m.length;
    }
  }

private:
  const Source &src_;
  SymbolWriter &w_;
  const OptimalSettings s_;
  std::vector<uint32_t> cost_;
  std::vector<Match> step_; // the last step into each position
  std::vector<Match> parse_;
  ParsePrices prices_;
  float lengths_[kSymbolCount];
  uint8_t codeLengths_[kSymbolCount];
};

// The best level, block by block: the tree's matches of a block gathered,
// then the block parsed and coded. Once a thread is borrowed, at the start
// of a block, it gathers the blocks ahead (up to two) while the coder
// parses; the parse depends on the gathered matches and on the code as it
// stands at the block's start, as before.
void optimal(Source &src, SharedCount &consumed, SymbolWriter &w,
             const OptimalSettings &s, ThreadBudget *budget) {
  std::unique_ptr<MatchTree> tree(new MatchTree(src, 48));
  std::unique_ptr<Optimal> coder(new Optimal(src, w, s));
  const unsigned kBlocks = 3;
  Block blocks[kBlocks];
  src.fill(0);
  // The spaces are in the window before the first byte.
  for (uint64_t pos = 0; pos < kPresetSpaces; pos++)
    tree->insert(pos);
  uint64_t start = kPresetSpaces;
  for (; w.wanted && src.fill(start); start += blocks[0].n) {
    if (worthALead(src, start, budget)) {
      SharedCount done; // blocks gathered below this position
      Borrowed lead(*budget);
      lead.failed = [&] { done.abandon(); };
      // However the coder leaves, the thread ahead stops waiting for it.
      struct Leave {
        SharedCount &consumed;
        ~Leave() { consumed.abandon(); }
      } leave{consumed};
      MatchTree *t = tree.get();
      lead.start([&, t, start] {
        uint64_t at = start;
        for (unsigned j = 0; at < src.end(); j++) {
          // The block that held this place must have been coded.
          Block &b = blocks[j % kBlocks];
          consumed.waitFor(b.start + b.n);
          collect(src, *t, s.block, at, b);
          at += b.n;
          done.raise(at);
        }
        done.raise(UINT64_MAX);
      });
      try {
        for (unsigned j = 0; w.wanted; j++) {
          if (done.waitFor(start + 1) == UINT64_MAX && start >= src.end())
            break;
          coder->code(blocks[j % kBlocks]);
          start += blocks[j % kBlocks].n;
          consumed.raise(start);
        }
      } catch (const Abandoned &) {
        lead.rethrow();
      }
      return;
    }
    collect(src, *tree, s.block, start, blocks[0]);
    coder->code(blocks[0]);
    consumed.raise(start + blocks[0].n);
  }
}

} // namespace

bool encodeMethod1(ByteInput &in, ByteOutput &out, int level,
                   ThreadBudget *budget) {
  SharedCount consumed;
  // Large tables live on the heap: the source holds its pieces, the hash
  // chains 160 KB, the tree 80 KB.
  std::unique_ptr<Source> src(new Source(in, consumed));
  std::unique_ptr<SymbolWriter> w(new SymbolWriter(out));
  if (level >= kBestLevel) {
    optimal(*src, consumed, *w, {32768, 2}, budget);
  } else {
    const Settings s = level <= kFastLevel ? Settings{8, 32, false}
                                           : Settings{96, kMaxMatch, true};
    Coder coder{*w, Prices()};
    ChainSearch search(*src, consumed, s, coder, budget);
    greedyOrLazy(*src, search, coder, s, kPresetSpaces);
  }
  w->finish();
  return w->wanted;
}

std::vector<uint8_t> encodeMethod1(const uint8_t *data, size_t size,
                                   int level) {
  std::vector<uint8_t> out;
  out.reserve(size / 2 + 16);
  MemoryInput in(data, size);
  VectorOutput sink(out);
  encodeMethod1(in, sink, level);
  return out;
}
