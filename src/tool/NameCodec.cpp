/*
 * Turns the stored bytes of member names into UTF-8 text through a charset chosen when the codec
 * is built. raw keeps the bytes as they are. auto picks CP932 when every non-ASCII name converts
 * from it without a fault, and CP437 otherwise. Any other name is opened as given. readable splits
 * a name at '/', converts each component on its own, and escapes any '/' that conversion produced,
 * so that it cannot pass for a separator.
 */
#include "tool/NameCodec.h"

#include <stdexcept>
#include <strings.h>

#include "platform/host/ControlEscapes.h"
#include "platform/host/PathComponents.h"

namespace {

const char kRaw[] = "raw";
const char kAuto[] = "auto";

bool plainAscii(const std::string &name) {
  for (char c : name)
    if ((unsigned char)c >= 0x80)
      return false;
  return true;
}

// Every component of every name that is not plain ASCII converts from
// CP932 without a fault, and there is at least one such name.
bool readsAsCp932(const std::vector<std::string> &names) {
  // Without a CP932 converter, auto cannot prefer it and falls back to CP437.
  const std::unique_ptr<Charset> cp932 = openCharset("CP932");
  if (!cp932)
    return false;
  // One flag is passed into every conversion, so a fault in any component of any name rules CP932
  // out.
  bool any = false, clean = true;
  for (const std::string &name : names) {
    if (plainAscii(name))
      continue;
    any = true;
    mapComponents(
        name, [&](const std::string &c) { return cp932->toUtf8(c, &clean); },
        '/');
  }
  // Names that are all plain ASCII give no evidence, so auto then takes CP437. For example,
  // {"README.TXT"} leaves any false.
  return any && clean;
}

} // namespace

NameCodec::NameCodec(const std::string &codePage,
                     const std::vector<std::string> &names)
    : codePage_(codePage) {
  // raw is matched without regard to case and kept in its lower-case spelling. It leaves charset_
  // empty, so text returns the stored bytes unchanged.
  if (strcasecmp(codePage.c_str(), kRaw) == 0) {
    codePage_ = kRaw;
    return;
  }
  if (strcasecmp(codePage.c_str(), kAuto) == 0)
    codePage_ = readsAsCp932(names) ? "CP932" : "CP437";
  // Opened only after auto is resolved, so an unknown name throws here, at construction, rather
  // than on first use.
  charset_ = openCharset(codePage_);
  if (!charset_)
    throw std::runtime_error("unknown code page " + codePage_);
}

bool NameCodec::known(const std::string &codePage) {
  if (strcasecmp(codePage.c_str(), kRaw) == 0 ||
      strcasecmp(codePage.c_str(), kAuto) == 0)
    return true;
  return openCharset(codePage) != nullptr;
}

std::string NameCodec::text(const std::string &stored) const {
  bool clean = true;
  // The fault flag is dropped: a name that does not convert cleanly still comes back as whatever
  // toUtf8 returned.
  return charset_ ? charset_->toUtf8(stored, &clean) : stored;
}

std::string NameCodec::component(const std::string &stored) const {
  std::string out;
  // A '/' can only appear here through conversion of one component. Escaping it keeps the '/' that
  // readable joins with as the only separators.
  for (char c : text(stored))
    out += c == '/' ? byteEscape('/') : std::string(1, c);
  return out;
}

std::string NameCodec::readable(const std::string &stored) const {
  return mapComponents(
      stored, [this](const std::string &c) { return component(c); }, '/');
}
