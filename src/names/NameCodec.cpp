#include "names/NameCodec.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <strings.h>
#include <utility>

#include "names/ControlEscapes.h"
#include "names/PathComponents.h"
#include "names/Utf8.h"
#include "names/Utf8Charset.h"

namespace {

const char kRaw[] = "raw";
const char kAuto[] = "auto";

bool plainAscii(const std::string &name) {
  for (char c : name)
    if ((unsigned char)c >= 0x80)
      return false;
  return true;
}

// Every component of every name and every text converts from CP932
// without a fault.
bool readsAsCp932(const std::vector<std::string> &names,
                  const std::vector<std::string> &texts) {
  const std::unique_ptr<Charset> cp932 = openCharset("CP932");
  if (!cp932)
    return false;
  bool clean = true;
  for (const std::string &name : names)
    mapComponents(
        name, [&](const std::string &c) { return cp932->toUtf8(c, &clean); },
        '/');
  for (const std::string &text : texts)
    cp932->toUtf8(text, &clean);
  return clean;
}

// The converter of codePage: UTF-8 needs none of openCharset's.
std::unique_ptr<Charset> charsetOf(const std::string &codePage) {
  return isUtf8CodePage(codePage) ? openUtf8Charset() : openCharset(codePage);
}

bool isDotName(const std::string &name) { return name == "." || name == ".."; }

// Each byte of text that is not valid UTF-8 as \xNN: a code page converter
// may hand over what it decoded without judging it (a lone surrogate).
std::string validUtf8(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t length = utf8SequenceAt(text, i);
    if (length == 0) {
      out += byteEscape((unsigned char)text[i]);
      i++;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

// text without its control characters.
std::string withoutControls(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t control = controlCharacterAt(text, i);
    if (control == 0)
      out += text[i++];
    i += control;
  }
  return out;
}

// The stored bytes of a component whose conversion cannot stand as a name:
// printable ASCII kept, every other byte and the slash escaped.
std::string escapedBytes(const std::string &stored) {
  std::string out;
  for (char c : stored)
    out += c >= 0x20 && c < 0x7F && c != '/' ? std::string(1, c)
                                             : byteEscape((unsigned char)c);
  if (out.empty() || isDotName(out)) {
    out.clear();
    for (char c : stored)
      out += byteEscape((unsigned char)c);
  }
  return out;
}

// The longest name common file systems take, in bytes.
const size_t kNameMax = 255;

// A converted name longer than a file system takes, cut to fit: its start,
// cut at a character (never inside a \xNN), "~" and eight hex digits of the
// stored bytes' hash, so that two long names that share their start stay
// apart, and its extension when that is short.
std::string fitted(const std::string &name, const std::string &stored) {
  if (name.size() <= kNameMax)
    return name;
  uint32_t hash = 2166136261u; // FNV-1a
  for (char c : stored)
    hash = (hash ^ (uint8_t)c) * 16777619u;
  char tag[16];
  std::snprintf(tag, sizeof tag, "~%08X", hash);
  const size_t dot = name.rfind('.');
  const std::string extension =
      dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot)
                                                          : "";
  size_t cut = utf8Cut(name, kNameMax - std::strlen(tag) - extension.size());
  for (size_t k = 1; k <= 3 && k <= cut; k++)
    if (name.compare(cut - k, 2, "\\x") == 0) {
      cut -= k; // not inside an escape
      break;
    }
  return name.substr(0, cut) + tag + extension;
}

} // namespace

std::string
NameCodec::automaticCodePage(const std::vector<std::string> &names,
                             const std::vector<std::string> &texts) {
  std::vector<std::string> nonAsciiNames, nonAsciiTexts;
  bool utf8 = true;
  for (const std::string &name : names)
    if (!plainAscii(name)) {
      nonAsciiNames.push_back(name);
      utf8 = utf8 && isValidUtf8(name);
    }
  for (const std::string &text : texts)
    if (!plainAscii(text)) {
      nonAsciiTexts.push_back(text);
      utf8 = utf8 && isValidUtf8(text);
    }
  if (nonAsciiNames.empty() && nonAsciiTexts.empty())
    return "CP437";
  if (utf8)
    return "UTF-8";
  return readsAsCp932(nonAsciiNames, nonAsciiTexts) ? "CP932" : "CP437";
}

NameCodec::NameCodec(const std::string &codePage,
                     const std::vector<std::string> &names,
                     const std::vector<std::string> &texts)
    : codePage_(codePage) {
  if (strcasecmp(codePage.c_str(), kRaw) == 0) {
    codePage_ = kRaw;
    return;
  }
  if (automatic(codePage))
    codePage_ = automaticCodePage(names, texts);
  charset_ = charsetOf(codePage_);
  if (!charset_)
    throw std::runtime_error("unknown code page " + codePage_);
  twoByteRule_ = !isUtf8CodePage(codePage_);
}

NameCodec::NameCodec(std::unique_ptr<Charset> charset,
                     const std::string &codePage)
    : codePage_(codePage), charset_(std::move(charset)),
      twoByteRule_(!isUtf8CodePage(codePage)) {}

bool NameCodec::automatic(const std::string &codePage) {
  return strcasecmp(codePage.c_str(), kAuto) == 0;
}

bool NameCodec::known(const std::string &codePage) {
  if (strcasecmp(codePage.c_str(), kRaw) == 0 ||
      strcasecmp(codePage.c_str(), kAuto) == 0)
    return true;
  return charsetOf(codePage) != nullptr;
}

std::string NameCodec::text(const std::string &stored) const {
  bool clean = true;
  return charset_ ? charset_->toUtf8(stored, &clean) : stored;
}

// A converted component is a name only its own bytes make: a code page may
// turn several bytes into a NUL, a control character, a slash, a dot or
// nothing at all (UTF-7 reads "+AAA-" as NUL and "+AC4ALg-" as "..", a
// stateful one reads an escape sequence as nothing), and the checks on the
// stored bytes see none of that. So control characters become \xNN, as
// unconvertible bytes do, and a component that converts to nothing, or to
// "." or ".." once its control characters are left out, is given as its
// stored bytes, escaped.
std::string NameCodec::component(const std::string &stored) const {
  std::string converted;
  for (char c : charset_ ? validUtf8(text(stored)) : stored)
    converted += c == '/' ? byteEscape('/') : std::string(1, c);
  if (!charset_) // the stored bytes, as the host program writes them
    return converted;
  const std::string shown = escapeControls(converted, false);
  if (stored.empty())
    return shown;
  if (shown.empty() || isDotName(withoutControls(converted)))
    return fitted(escapedBytes(stored), stored);
  return fitted(shown, stored);
}

std::string NameCodec::readable(const std::string &stored) const {
  return mapComponents(
      stored, [this](const std::string &c) { return component(c); }, '/',
      twoByteRule_);
}
