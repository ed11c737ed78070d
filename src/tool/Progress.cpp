#include "tool/Progress.h"

#include <cstdio>
#include <unistd.h>

Progress::Progress(std::string what, uint64_t total, bool quiet)
    : what_(std::move(what)), total_(total),
      shown_(!quiet && isatty(STDERR_FILENO)) {}

void Progress::advance(uint64_t amount) {
  done_ += amount;
  if (!shown_)
    return;
  const int percent = total_ ? (int)(done_ * 100 / total_) : 100;
  const auto now = std::chrono::steady_clock::now();
  // At most ten redraws a second, and none while the figure stands still.
  if (percent == lastPercent_ ||
      (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)))
    return;
  lastPercent_ = percent;
  lastDraw_ = now;
  draw();
}

void Progress::draw() {
  const int percent = total_ ? (int)(done_ * 100 / total_) : 100;
  std::fprintf(stderr, "\r%s %3d%% (%llu of %llu bytes)\033[K", what_.c_str(),
               percent, (unsigned long long)done_, (unsigned long long)total_);
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::clear() {
  if (drawn_) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }
  lastPercent_ = -1;
}

void Progress::finish() {
  clear();
  shown_ = false;
}
