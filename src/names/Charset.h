// A code page's bytes as UTF-8. What cannot be converted is shown rather
// than guessed: a byte that starts no character of the code page, or a lead
// byte that the text ends behind, becomes the text \xNN (byteEscape), and
// conversion goes on at the next byte. Each call starts in the code page's
// initial state.
#pragma once

#include <memory>
#include <string>

class Charset {
public:
  virtual ~Charset() = default;

  // in converted to UTF-8; an escaped byte clears *clean, which is left as
  // it is otherwise.
  virtual std::string toUtf8(const std::string &in, bool *clean) const = 0;
};

// The converter of the code page named codePage (CP437, CP850, CP932, ...),
// nullptr when it is unknown. On the host the names are those the C
// library's iconv knows.
std::unique_ptr<Charset> openCharset(const std::string &codePage);
