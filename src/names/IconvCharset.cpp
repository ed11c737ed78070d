// Charset on the host: the C library's iconv.
#include "names/Charset.h"

#include <cerrno>
#include <iconv.h>

#include "names/ControlEscapes.h"

namespace {

class IconvCharset : public Charset {
public:
  explicit IconvCharset(iconv_t cd) : cd_(cd) {}
  ~IconvCharset() override { iconv_close(cd_); }
  IconvCharset(const IconvCharset &) = delete;
  IconvCharset &operator=(const IconvCharset &) = delete;

  // iconv is offered one character at a time: one byte, then one more for
  // as long as it finds the character incomplete. A character it refuses
  // starts where the offer starts, wherever iconv stopped: glibc's CP949
  // takes the pair A2 E8 before it refuses it.
  std::string toUtf8(const std::string &in, bool *clean) const override {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    char buffer[256]; // more than any one character becomes
    size_t start = 0, offered = 1;
    while (start < in.size()) {
      char *from = const_cast<char *>(in.data()) + start;
      size_t left = offered;
      char *to = buffer;
      size_t room = sizeof buffer;
      const size_t done = iconv(cd_, &from, &left, &to, &room);
      out.append(buffer, (size_t)(to - buffer));
      if (done != (size_t)-1) {
        start += offered;
        offered = 1;
      } else if (errno == EINVAL && start + offered < in.size()) {
        offered++;
      } else {
        out += byteEscape((unsigned char)in[start]);
        start++;
        offered = 1;
        *clean = false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    // A code page with shift states closes the last one.
    char *to = buffer;
    size_t room = sizeof buffer;
    iconv(cd_, nullptr, nullptr, &to, &room);
    return out.append(buffer, (size_t)(to - buffer));
  }

private:
  iconv_t cd_;
};

} // namespace

std::unique_ptr<Charset> openCharset(const std::string &codePage) {
  const iconv_t cd = iconv_open("UTF-8", codePage.c_str());
  if (cd == (iconv_t)-1)
    return nullptr;
  return std::make_unique<IconvCharset>(cd);
}
