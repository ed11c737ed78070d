// Stored names as people read them. A stored name is a DOS path in the bytes
// of some code page: its separators are found on those bytes, exactly where
// the extractor finds them (a backslash or a slash, never the byte behind a
// lead byte), and each component between them is converted to UTF-8 by the
// code page's Charset. "/" stands between the components.
//
// What cannot be converted is shown rather than guessed: a byte the code page
// does not define, or a lead byte that the name ends behind, becomes the text
// \xNN (with upper-case hex digits), and so does a slash that is the second
// byte of a two-byte character, which no host file name can hold. Control
// characters become \xNN too: a code page may make a NUL or an escape
// sequence of bytes that are none. A component that converts to nothing, or
// to "." or ".." once its control characters are left out (UTF-7 reads
// "..+AAA-" as two dots and a NUL), is given as its stored bytes, printable
// ASCII kept and the rest escaped. A converted name is therefore always valid
// UTF-8, and none of its components is empty, "." or "..", or holds a "/", a
// NUL or another control character: it means to a file system exactly the
// components the extractor found. The raw code page keeps the stored bytes,
// as the host program does, a slash inside a component escaped.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "names/Charset.h"

class NameCodec {
public:
  // codePage: a name openCharset knows (CP437, CP850, CP932, ...), UTF-8
  // (names/Utf8Charset.h), "raw" for the stored bytes as they are, or "auto",
  // the code page automaticCodePage chooses from names and texts (the
  // message's bytes). Throws std::runtime_error for a code page openCharset
  // does not know.
  NameCodec(const std::string &codePage, const std::vector<std::string> &names,
            const std::vector<std::string> &texts = {});
  // Over a converter opened some other way (names/TableCharset.h), named
  // codePage; charset must not be null.
  NameCodec(std::unique_ptr<Charset> charset, const std::string &codePage);
  NameCodec(const NameCodec &) = delete;
  NameCodec &operator=(const NameCodec &) = delete;

  // Whether codePage is "auto", "raw", UTF-8 or a code page openCharset
  // knows.
  static bool known(const std::string &codePage);
  // Whether codePage is "auto", in any case: whether the texts count.
  static bool automatic(const std::string &codePage);

  // What "auto" reads an archive in, from its stored names and its other
  // texts, by those that are not plain ASCII: "UTF-8" when every one is valid
  // UTF-8; else "CP932" when every one converts from CP932 without a fault
  // (a name component by component, as the extractor finds them); else
  // "CP437". With none (every name and text plain ASCII, which reads alike
  // in all three) it is "CP437", as it always was. A text valid both as
  // UTF-8 and as CP932 reads as UTF-8.
  static std::string automaticCodePage(const std::vector<std::string> &names,
                                       const std::vector<std::string> &texts);

  // The code page in use: the one given, the one auto chose, or "raw".
  const std::string &codePage() const { return codePage_; }

  // Whether a lead byte takes the byte behind it along, so that a separator
  // there is none: the extractor's rule for DOS code pages, false for UTF-8.
  bool twoByteRule() const { return twoByteRule_; }

  // A whole stored name, "/" between its components.
  std::string readable(const std::string &stored) const;
  // One component, holding no separator as the code page's rule finds them.
  std::string component(const std::string &stored) const;
  // Text that has no components (the keyword): converted alike, a slash
  // kept.
  std::string text(const std::string &stored) const;

private:
  std::string codePage_;
  std::unique_ptr<Charset> charset_; // none for raw
  bool twoByteRule_ = true;
};
