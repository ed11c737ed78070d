// Told how far long work has come, for whoever shows it.
#pragma once

#include <cstdint>

class ProgressSink {
public:
  virtual ~ProgressSink() = default;
  // amount more bytes done.
  virtual void advance(uint64_t amount) = 0;
};
