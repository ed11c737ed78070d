// A count that one thread raises and others wait for: how far the stage of
// an encoding that runs ahead has come, or the one behind it. Either side
// may give up the work; every wait then throws Abandoned, on both sides.
#pragma once

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

struct Abandoned {};

// Aligned to keep it off the cache lines of whatever lies beside it.
class alignas(64) SharedCount {
public:
  explicit SharedCount(uint64_t value = 0) : value_(value) {}

  uint64_t get() const { return value_.load(std::memory_order_acquire); }

  // Only ever upwards.
  void raise(uint64_t value) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      value_.store(value, std::memory_order_release);
    }
    changed_.notify_all();
  }

  // Waits until the count reaches at least `value`; gives the count.
  uint64_t waitFor(uint64_t value) {
    uint64_t now = get();
    if (now >= value)
      return now;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] {
      return abandoned_ || value_.load(std::memory_order_relaxed) >= value;
    });
    if (abandoned_)
      throw Abandoned();
    return value_.load(std::memory_order_relaxed);
  }

  void abandon() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      abandoned_ = true;
    }
    changed_.notify_all();
  }

private:
  std::atomic<uint64_t> value_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool abandoned_ = false;
};
