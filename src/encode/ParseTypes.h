// What the parses of the encoder share: the prices a greedy or lazy parse
// judges matches by, the two sides such a parse runs on (the coder, and the
// search that guesses ahead of it), and the threads borrowed to run ahead.
#pragma once

#include <stdint.h>

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

#include "archive/Method1Format.h"
#include "encode/Method1Encoder.h"
#include "encode/SharedCount.h"
#include "encode/Source.h"
#include "encode/SymbolWriter.h"

// How a greedy or lazy parse searches and takes matches.
struct ChainSettings {
  unsigned chain; // earlier positions looked at per search
  unsigned nice;  // a match this long is taken at once
  bool lazy;
};

// Code lengths of the adaptive code, refreshed every so many symbols; what
// the parses price literals and matches with.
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

// The coder's side of a parse: symbols go out, prices come from the code.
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
inline bool worthALead(const Source &src, uint64_t pos, ThreadBudget *budget) {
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
