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
  // codePage: a name openCharset knows (CP437, CP850, CP932, ...), "raw" for
  // the stored bytes as they are, or "auto": CP932 when at least one of names
  // is not plain ASCII and every such name converts from CP932 without a fault,
  // CP437 otherwise. Throws std::runtime_error for a code page openCharset
  // does not know.
  NameCodec(const std::string &codePage, const std::vector<std::string> &names);
  // Over a converter opened some other way (names/TableCharset.h), named
  // codePage; charset must not be null.
  NameCodec(std::unique_ptr<Charset> charset, const std::string &codePage);
  NameCodec(const NameCodec &) = delete;
  NameCodec &operator=(const NameCodec &) = delete;

  // Whether codePage is "auto", "raw" or a code page openCharset knows.
  static bool known(const std::string &codePage);

  // The code page in use: the one given, the one auto chose, or "raw".
  const std::string &codePage() const { return codePage_; }

  // A whole stored name, "/" between its components.
  std::string readable(const std::string &stored) const;
  // One component, holding no separator as the extractor sees them.
  std::string component(const std::string &stored) const;
  // Text that has no components (the keyword): converted alike, a slash
  // kept.
  std::string text(const std::string &stored) const;

private:
  std::string codePage_;
  std::unique_ptr<Charset> charset_; // none for raw
};
