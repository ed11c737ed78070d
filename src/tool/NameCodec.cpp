#include "tool/NameCodec.h"

#include <cerrno>
#include <stdexcept>
#include <strings.h>

#include "platform/host/ControlEscapes.h"
#include "platform/host/PathComponents.h"

namespace {

const char kRaw[] = "raw";
const char kAuto[] = "auto";

// in converted by cd; a byte that starts no character of the code page
// becomes \xNN and clears *clean.
std::string convert(iconv_t cd, const std::string &in, bool *clean) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  char *from = const_cast<char *>(in.data());
  size_t left = in.size();
  char buffer[256];
  char *to;
  size_t room;
  while (left) {
    to = buffer;
    room = sizeof buffer;
    const size_t done = iconv(cd, &from, &left, &to, &room);
    out.append(buffer, (size_t)(to - buffer));
    if (done == (size_t)-1 && errno != E2BIG) {
      out += byteEscape((unsigned char)*from);
      from++;
      left--;
      *clean = false;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  // A code page with shift states closes the last one.
  to = buffer;
  room = sizeof buffer;
  iconv(cd, nullptr, nullptr, &to, &room);
  return out.append(buffer, (size_t)(to - buffer));
}

bool plainAscii(const std::string &name) {
  for (char c : name)
    if ((unsigned char)c >= 0x80)
      return false;
  return true;
}

iconv_t openToUtf8(const std::string &codePage) {
  return iconv_open("UTF-8", codePage.c_str());
}

// Every component of every name that is not plain ASCII converts from
// CP932 without a fault, and there is at least one such name.
bool readsAsCp932(const std::vector<std::string> &names) {
  const iconv_t cd = openToUtf8("CP932");
  if (cd == (iconv_t)-1)
    return false;
  bool any = false, clean = true;
  for (const std::string &name : names) {
    if (plainAscii(name))
      continue;
    any = true;
    mapComponents(
        name, [&](const std::string &c) { return convert(cd, c, &clean); },
        '/');
  }
  iconv_close(cd);
  return any && clean;
}

} // namespace

NameCodec::NameCodec(const std::string &codePage,
                     const std::vector<std::string> &names)
    : codePage_(codePage) {
  if (strcasecmp(codePage.c_str(), kRaw) == 0) {
    codePage_ = kRaw;
    return;
  }
  if (strcasecmp(codePage.c_str(), kAuto) == 0)
    codePage_ = readsAsCp932(names) ? "CP932" : "CP437";
  cd_ = openToUtf8(codePage_);
  if (cd_ == (iconv_t)-1)
    throw std::runtime_error("unknown code page " + codePage_);
}

NameCodec::~NameCodec() {
  if (cd_ != (iconv_t)-1)
    iconv_close(cd_);
}

bool NameCodec::known(const std::string &codePage) {
  if (strcasecmp(codePage.c_str(), kRaw) == 0 ||
      strcasecmp(codePage.c_str(), kAuto) == 0)
    return true;
  const iconv_t cd = openToUtf8(codePage);
  if (cd == (iconv_t)-1)
    return false;
  iconv_close(cd);
  return true;
}

std::string NameCodec::text(const std::string &stored) const {
  bool clean = true;
  return cd_ == (iconv_t)-1 ? stored : convert(cd_, stored, &clean);
}

std::string NameCodec::component(const std::string &stored) const {
  std::string out;
  for (char c : text(stored))
    out += c == '/' ? byteEscape('/') : std::string(1, c);
  return out;
}

std::string NameCodec::readable(const std::string &stored) const {
  return mapComponents(
      stored, [this](const std::string &c) { return component(c); }, '/');
}
