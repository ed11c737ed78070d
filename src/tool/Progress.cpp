/*
 * Draws a one-line progress report on standard error. advance adds up the bytes done and redraws
 * only when the percentage has changed and at least 100 ms have passed since the last draw. draw
 * sizes the line to the terminal's width. clear and finish erase it with a carriage return and the
 * erase-to-end-of-line escape. progressLine builds the text without touching the terminal,
 * counting each UTF-8 character as one column.
 */
#include "tool/Progress.h"

#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

Progress::Progress(std::string what, uint64_t total, bool quiet)
    : what_(std::move(what)), total_(total),
      shown_(!quiet && isatty(STDERR_FILENO)),
      start_(std::chrono::steady_clock::now()) {}

void Progress::advance(uint64_t amount) {
  done_ += amount;
  if (!shown_)
    return;
  // A zero total reads as 100%, which also avoids a division by zero.
  const int percent = total_ ? (int)(done_ * 100 / total_) : 100;
  const auto now = std::chrono::steady_clock::now();
  // At most ten redraws a second; the first at once, for what has started.
  if (drawn_ && (percent == lastPercent_ ||
                 now - lastDraw_ < std::chrono::milliseconds(100)))
    return;
  lastPercent_ = percent;
  lastDraw_ = now;
  draw();
}

void Progress::setItem(const std::string &item) { item_ = item; }

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" counts as
// one column.
static size_t columns(const std::string &text) {
  size_t n = 0;
  for (unsigned char c : text)
    n += (c & 0xC0) != 0x80;
  return n;
}

// The last keep columns of text, whole characters.
static std::string lastColumns(const std::string &text, size_t keep) {
  // Walks back from the end counting lead bytes, so the cut never falls inside a character. For
  // example, keep 2 of "abc" gives "bc".
  size_t cut = text.size(), n = 0;
  while (cut > 0 && n < keep) {
    cut--;
    if (((unsigned char)text[cut] & 0xC0) != 0x80)
      n++;
  }
  return text.substr(cut);
}

static std::string byteCount(double bytes) {
  const char *units[] = {"B", "kB", "MB", "GB", "TB"};
  int unit = 0;
  // Decimal units, stopping at TB. For example, 1500 gives "1.5 kB" and 999 gives "999 B".
  while (bytes >= 1000 && unit < 4) {
    bytes /= 1000;
    unit++;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit ? "%.1f %s" : "%.0f %s", bytes,
                units[unit]);
  return text;
}

std::string progressLine(const std::string &what, uint64_t done, uint64_t total,
                         double seconds, const std::string &item,
                         size_t width) {
  const int percent = total ? (int)(done * 100 / total) : 100;
  char head[160];
  std::snprintf(head, sizeof head, "%s %3d%% (%s of %s", what.c_str(), percent,
                byteCount((double)done).c_str(),
                byteCount((double)total).c_str());
  std::string line = head;
  // No rate is shown until half a second has passed.
  if (seconds >= 0.5)
    line += ", " + byteCount((double)done / seconds) + "/s";
  line += ")";
  // The item is added only if at least one column is left after two spaces. For example, width 60
  // with a 40-column line leaves room 18, so a 30-column item becomes "..." plus its last 15
  // columns. With room 3 or less, a long item is dropped.
  if (!item.empty() && columns(line) + 2 < width) {
    const size_t room = width - columns(line) - 2;
    line += "  ";
    line += columns(item) <= room ? item
            : room > 3            ? "..." + lastColumns(item, room - 3)
                                  : "";
  }
  // A head that alone is wider than width is also cut from the front.
  return columns(line) <= width ? line : lastColumns(line, width);
}

void Progress::draw() {
  // One column short of the width: a line that fills it leaves the cursor
  // waiting to wrap on some terminals.
  size_t width = 80;
  winsize size;
  // A ws_col of 0 or 1 is ignored and 80 is kept, so width - 1 never reaches zero.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
    width = size.ws_col;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_)
          .count();
  const std::string line =
      progressLine(what_, done_, total_, seconds, item_, width - 1);
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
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
  // After this, advance only counts. The destructor calls finish, so the line is rubbed out
  // whenever a Progress goes out of scope.
  shown_ = false;
}
