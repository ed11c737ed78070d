// Text in a buffer of fixed size, always closed by a zero byte: the host
// platform's strings, with the C library alone. What does not fit is cut
// off and remembered, so that a path too long for its buffer is refused
// rather than taken for a shorter one.
#pragma once

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

template <size_t N> class FixedText {
public:
  FixedText() { text_[0] = '\0'; }
  explicit FixedText(const char *text) : FixedText() { add(text); }

  FixedText &add(const char *text, size_t count) {
    if (count > N - 1 - length_) {
      count = N - 1 - length_;
      cutOff_ = true;
    }
    memcpy(text_ + length_, text, count);
    length_ += count;
    text_[length_] = '\0';
    return *this;
  }
  FixedText &add(const char *text) { return add(text, strlen(text)); }
  FixedText &add(char c) { return add(&c, 1); }
  FixedText &addNumber(uint64_t n) {
    char digits[20];
    size_t i = sizeof digits;
    do
      digits[--i] = (char)('0' + n % 10);
    while ((n /= 10) != 0);
    return add(digits + i, sizeof digits - i);
  }

  void clear() {
    length_ = 0;
    cutOff_ = false;
    text_[0] = '\0';
  }
  // Keeps the first count bytes.
  void cut(size_t count) {
    if (count < length_) {
      length_ = count;
      text_[length_] = '\0';
    }
  }

  const char *c_str() const { return text_; }
  size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  // False once something added did not fit.
  bool whole() const { return !cutOff_; }
  bool equals(const char *text) const { return strcmp(text_, text) == 0; }
  char operator[](size_t i) const { return text_[i]; }

private:
  char text_[N];
  size_t length_ = 0;
  bool cutOff_ = false;
};

// A path of the host.
typedef FixedText<PATH_MAX> PathText;
