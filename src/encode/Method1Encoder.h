// The compressor of method-1 members: a parse of the input into literals and
// matches (3 to 60 bytes, at most 4096 bytes back, the 60 spaces in front of
// the member included), written with the extractor's own adaptive code.
//
// Levels:
//   kFastLevel    greedy parse with short hash chains
//   kDefaultLevel lazy parse over deeper chains: a match is put off by one
//                 byte when the next one is worth more, judged by the
//                 code's current lengths
//   kBestLevel    the cheapest parse of each 32 KB block by a shortest
//                 path over every match a binary-tree finder reports, twice
//                 over: the second pass prices symbols by the code lengths
//                 the code goes through while coding the first
//
// The input is read and the output written in pieces, so memory is fixed
// whatever the input's size. With a thread borrowed, the match search runs
// ahead of the coder on it; the stream comes out the same either way.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "encode/ByteStreams.h"

const int kFastLevel = 1;
const int kDefaultLevel = 2;
const int kBestLevel = 3;

// Threads at work, a number of slots shared by everyone who works: whoever
// holds one runs a thread. An encoding borrows one when it is free.
class ThreadBudget {
public:
  explicit ThreadBudget(unsigned slots) : free_(slots) {}
  bool tryTake() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_ == 0)
      return false;
    free_--;
    return true;
  }
  // Waits for a slot.
  void take() {
    std::unique_lock<std::mutex> lock(mutex_);
    given_.wait(lock, [&] { return free_ > 0; });
    free_--;
  }
  void give() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      free_++;
    }
    given_.notify_one();
  }

private:
  std::mutex mutex_;
  std::condition_variable given_;
  unsigned free_;
};

// Reads `in` to its end and writes the packed stream to `out`; nothing at
// all for an empty input. The decoder gives back exactly the input: no
// match runs past its end. With a budget, a thread is borrowed from it
// whenever one is free. Gives false when `out` wanted no more, the stream
// then being cut short. Inputs of 4 GiB or more are refused
// (std::length_error).
bool encodeMethod1(ByteInput &in, ByteOutput &out, int level,
                   ThreadBudget *budget = nullptr);

// The packed stream of data[0 .. size - 1], on this thread alone.
std::vector<uint8_t> encodeMethod1(const uint8_t *data, size_t size,
                                   int level = kDefaultLevel);
