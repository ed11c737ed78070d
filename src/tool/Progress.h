// A progress line on standard error for long work, shown only when standard
// error is a terminal and the user did not ask for quiet; it is rubbed out
// when the work ends, so nothing of it stays in the output.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "reader/ProgressSink.h"

class Progress : public ProgressSink {
public:
  Progress(std::string what, uint64_t total, bool quiet);
  ~Progress() { finish(); }
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  void advance(uint64_t amount) override;
  // Rubs the line out for other output; the next advance draws it again.
  void clear();
  // Rubs it out for good.
  void finish();

private:
  void draw();

  std::string what_;
  uint64_t total_, done_ = 0;
  bool shown_;
  bool drawn_ = false;
  int lastPercent_ = -1;
  std::chrono::steady_clock::time_point lastDraw_;
};
