// UTF-8 text into the bytes of a DOS code page, for archives that DOS is to
// read: each character on its own, so that a character the code page cannot
// hold is named rather than dropped or guessed.
#pragma once

#include <memory>
#include <string>
#include <vector>

// One character of the text: its UTF-8 and its bytes in the code page.
struct EncodedCharacter {
  std::string utf8;
  std::string bytes;
};

struct EncodedText {
  std::vector<EncodedCharacter> characters; // those converted, in order
  std::vector<std::string> refused;     // UTF-8 of each character the code page
                                        // lacks, once each, in order
  size_t badUtf8At = std::string::npos; // the first byte that is no UTF-8
  bool ok() const { return refused.empty() && badUtf8At == std::string::npos; }
  std::string bytes() const; // the converted characters' bytes
};

class CodePageEncoder {
public:
  virtual ~CodePageEncoder() = default;
  // The code page's name as opened.
  virtual const std::string &codePage() const = 0;
  // text converted. A character is held only when its bytes read back as
  // that very character: one that the code page replaces by a look-alike
  // (a yen sign by the backslash) is refused, as one it lacks.
  virtual EncodedText encode(const std::string &text) const = 0;
};

// The converter into the code page named codePage (CP437, CP850, CP932,
// ...), nullptr when it is unknown. On the host it is the C library's iconv.
std::unique_ptr<CodePageEncoder>
openCodePageEncoder(const std::string &codePage);

// A character as messages name it: 'é' (U+00E9).
std::string describeCharacter(const std::string &utf8);
