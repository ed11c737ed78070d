// A progress line on standard error for long work, shown only when standard
// error is a terminal and the user did not ask for quiet; it is rubbed out
// when the work ends, so nothing of it stays in the output. It says what is
// done, how far (percent and bytes), how fast, and the item at work, cut to
// the terminal's width so that each redraw stays on one line.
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

  // Whether the line is shown at all.
  bool shown() const { return shown_; }
  void advance(uint64_t amount) override;
  // The item now at work (a member's name as the listing shows it).
  void setItem(const std::string &item);
  // Rubs the line out for other output; the next advance draws it again.
  void clear();
  // Rubs it out for good.
  void finish();

private:
  void draw();

  std::string what_, item_;
  uint64_t total_, done_ = 0;
  bool shown_;
  bool drawn_ = false;
  int lastPercent_ = -1;
  std::chrono::steady_clock::time_point start_, lastDraw_;
};

// The progress line's text for the work so far, at most width columns (the
// item is cut at the front, where "..." stands for what was cut), counting
// a UTF-8 character as one column.
std::string progressLine(const std::string &what, uint64_t done, uint64_t total,
                         double seconds, const std::string &item, size_t width);
