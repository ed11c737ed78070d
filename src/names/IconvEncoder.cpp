// CodePageEncoder on the host: the C library's iconv, one character at a
// time, each checked by converting it back.
#include <cerrno>
#include <cstdio>
#include <iconv.h>
#include <map>

#include "names/Charset.h"
#include "names/CodePageEncoder.h"
#include "names/Utf8.h"

namespace {

class IconvEncoder : public CodePageEncoder {
public:
  IconvEncoder(iconv_t cd, std::unique_ptr<Charset> back,
               const std::string &codePage)
      : cd_(cd), back_(std::move(back)), codePage_(codePage) {}
  ~IconvEncoder() override { iconv_close(cd_); }
  IconvEncoder(const IconvEncoder &) = delete;
  IconvEncoder &operator=(const IconvEncoder &) = delete;

  const std::string &codePage() const override { return codePage_; }

  // Walks text one UTF-8 sequence at a time. Each character the code page holds is kept with its
  // bytes, and each refused one is listed once, in order of first appearance. Invalid UTF-8 stops
  // the walk with badUtf8At set, keeping what was gathered before it.
  EncodedText encode(const std::string &text) const override {
    EncodedText out;
    for (size_t i = 0; i < text.size();) {
      const size_t length = utf8SequenceAt(text, i);
      if (length == 0) {
        out.badUtf8At = i;
        return out;
      }
      const std::string utf8 = text.substr(i, length);
      i += length;
      std::string bytes;
      if (character(utf8, bytes)) {
        out.characters.push_back({utf8, bytes});
      } else {
        // A linear scan keeps refused free of duplicates, so a character refused three times is
        // listed once.
        bool said = false;
        for (const std::string &r : out.refused)
          said = said || r == utf8;
        if (!said)
          out.refused.push_back(utf8);
      }
    }
    return out;
  }

private:
  iconv_t cd_;
  std::unique_ptr<Charset> back_;
  std::string codePage_;
  // Earlier answers, mutable so that the const encode can fill it. An empty string marks a refused
  // character; a held character always has at least one byte, so the two never clash.
  mutable std::map<std::string, std::string> known_; // "" for refused

  // The bytes of one character, false when the code page cannot hold it.
  bool character(const std::string &utf8, std::string &bytes) const {
    const auto found = known_.find(utf8);
    if (found != known_.end()) {
      bytes = found->second;
      return !bytes.empty();
    }
    // Resets iconv's shift state so that the previous character cannot change how this one
    // converts.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char *from = const_cast<char *>(utf8.data());
    size_t left = utf8.size();
    char buffer[16];
    char *to = buffer;
    size_t room = sizeof buffer;
    const size_t done = iconv(cd_, &from, &left, &to, &room);
    if (done == (size_t)-1 || done > 0 || left != 0)
      bytes.clear(); // refused, or replaced (done counts replacements)
    else
      bytes.assign(buffer, (size_t)(to - buffer));
    bool clean = true;
    // Round trip through back_: bytes that read back as another character, or read back with a
    // fault, count as refused.
    if (!bytes.empty() && (back_->toUtf8(bytes, &clean) != utf8 || !clean))
      bytes.clear();
    known_[utf8] = bytes;
    return !bytes.empty();
  }
};

} // namespace

std::unique_ptr<CodePageEncoder>
openCodePageEncoder(const std::string &codePage) {
  std::unique_ptr<Charset> back = openCharset(codePage);
  if (!back)
    return nullptr;
  // back_ is opened first, because an encoder needs both directions. If this open fails, back is
  // released by its unique_ptr.
  const iconv_t cd = iconv_open(codePage.c_str(), "UTF-8");
  if (cd == (iconv_t)-1)
    return nullptr;
  return std::make_unique<IconvEncoder>(cd, std::move(back), codePage);
}
