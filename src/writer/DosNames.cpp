/*
 * Converts member names, made of UTF-8 components separated by backslashes, into the bytes of a
 * DOS code page. Each component is checked against the 8.3 rules, counting bytes rather than
 * characters. When short names are asked for, a component that breaks the rules is given a
 * generated "~n" name that is unique in its directory. convertDosNames encodes each distinct
 * component once, keyed by its parent directory's path. It collects every problem as error text,
 * then renames components directory by directory and rewrites each member's name from the stored
 * components. convertDosText encodes free text in the same way, and nameMapText prints the
 * renamings as tab-separated lines.
 */
#include "writer/DosNames.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "archive/ByteClasses.h"
#include "names/ControlEscapes.h"

namespace {

// One-byte characters DOS refuses in a name, besides control characters.
const char kRefusedInNames[] = " \"*+,/:;<=>?[\\]|";

// The c != 0 test keeps strchr from matching the terminating NUL of kRefusedInNames; a 0 byte is
// refused anyway by c < 0x20.
bool refusedByte(unsigned char c) {
  return c < 0x20 || c == 0x7F || (c != 0 && std::strchr(kRefusedInNames, c));
}

bool isDot(const EncodedCharacter &c) { return c.utf8 == "."; }

size_t byteCount(const std::vector<EncodedCharacter> &chars) {
  size_t n = 0;
  for (const EncodedCharacter &c : chars)
    n += c.bytes.size();
  return n;
}

std::string upperAscii(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z')
      c = (char)(c - 'a' + 'A');
  return s;
}

// As many characters from the front as fit into room bytes.
std::vector<EncodedCharacter> cut(const std::vector<EncodedCharacter> &chars,
                                  size_t room) {
  std::vector<EncodedCharacter> out;
  size_t used = 0;
  for (const EncodedCharacter &c : chars) {
    // The cut stops at the first character that does not fit, so a multi-byte character is never
    // split. For example, with room 3, characters of 1, 2 and 1 bytes give the first two.
    if (used + c.bytes.size() > room)
      break;
    used += c.bytes.size();
    out.push_back(c);
  }
  return out;
}

void append(std::string &bytes, std::string &shown,
            const std::vector<EncodedCharacter> &chars) {
  for (const EncodedCharacter &c : chars) {
    bytes += c.bytes;
    shown += c.utf8;
  }
}

// Always returns at least one part: an empty name gives {""} and "A\B\" ends with an empty part.
// When find returns npos, substr takes the rest of the name.
std::vector<std::string> splitName(const std::string &name) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = name.find('\\', start);
    parts.push_back(name.substr(start, at - start));
    if (at == std::string::npos)
      return parts;
    start = at + 1;
  }
}

// Joins the first count parts. A count of 0 gives the empty string, which is the key of the top
// directory in convertDosNames.
std::string join(const std::vector<std::string> &parts, size_t count,
                 char separator) {
  std::string out;
  for (size_t k = 0; k < count; k++)
    out += (k ? std::string(1, separator) : std::string()) + parts[k];
  return out;
}

// The host path of the component that has `after` components behind it in
// the member at path.
std::string hostPathOf(std::string path, size_t after) {
  // Each step drops the last '/'-separated component, so "a/b/c" with after = 1 gives "a/b".
  for (; after > 0; after--)
    path.erase(path.find_last_of('/'));
  return path;
}

// "a character CP437 cannot hold, 'ツ' (U+30C4)", or "characters ...,
// 'ツ' (U+30C4), 'ー' (U+30FC) and 'ル' (U+30EB)"; with text, each with the
// line of text it is first met on.
std::string charactersRefused(const std::string &page,
                              const std::vector<std::string> &refused,
                              const std::string *text) {
  std::string out = refused.size() == 1 ? "a character " : "characters ";
  out += page + " cannot hold";
  for (size_t i = 0; i < refused.size(); i++) {
    // For three characters this builds ", A, B and C". For one it builds ", A".
    out += i == 0 ? ", " : i + 1 == refused.size() ? " and " : ", ";
    out += describeCharacter(refused[i]);
    if (text) {
      const size_t at = text->find(refused[i]);
      out += " on line " +
             std::to_string(
                 1 + std::count(text->begin(), text->begin() + (long)at, '\n'));
    }
  }
  return out;
}

} // namespace

// The limits count encoded bytes, so one two-byte character uses 2 of the 8. Only single-byte
// characters are tested against refusedByte. "README.TXT" (6 and 3 bytes) passes; "A." (a dot with
// no extension), ".X" (empty base) and "A.B.C" (two dots) fail.
bool isDosNameOf(const std::vector<EncodedCharacter> &name) {
  size_t dot = name.size();
  for (size_t i = 0; i < name.size(); i++) {
    if (isDot(name[i])) {
      if (dot != name.size())
        return false; // a second dot
      dot = i;
    } else if (name[i].bytes.size() == 1 &&
               refusedByte((unsigned char)name[i].bytes[0])) {
      return false;
    }
  }
  const std::vector<EncodedCharacter> base(name.begin(),
                                           name.begin() + (long)dot);
  const std::vector<EncodedCharacter> ext(
      dot == name.size() ? name.end() : name.begin() + (long)dot + 1,
      name.end());
  const size_t baseBytes = byteCount(base), extBytes = byteCount(ext);
  return baseBytes >= 1 && baseBytes <= 8 && extBytes <= 3 &&
         (dot == name.size() || extBytes >= 1);
}

// Steps over each lead byte together with the byte after it. The result is true only when a lead
// byte is the last byte, where it would pair with a following backslash.
bool swallowsSeparator(const std::string &bytes) {
  for (size_t i = 0; i < bytes.size(); i++)
    if (isLeadByte((uint8_t)bytes[i]) && ++i == bytes.size())
      return true;
  return false;
}

// Spaces and dots are dropped. ASCII letters are upper-cased, refused ASCII bytes become "_", and
// other characters are kept. The extension is cut to 3 bytes and the base is cut so that base,
// "~n" and extension fit in 8.3. The result is never in taken, compared in upper case, and shown
// receives its UTF-8 form.
std::string shortDosName(const std::vector<EncodedCharacter> &name,
                         bool directory, const std::set<std::string> &taken,
                         std::string *shown,
                         std::map<std::string, unsigned> *tried) {
  // Leading dots are left out; the last dot left starts the extension.
  size_t first = 0;
  while (first < name.size() && isDot(name[first]))
    first++;
  size_t dot = name.size();
  for (size_t i = first; i < name.size(); i++)
    if (isDot(name[i]))
      dot = i;
  auto clean = [](std::vector<EncodedCharacter> chars, bool asciiOnly) {
    std::vector<EncodedCharacter> out;
    for (EncodedCharacter c : chars) {
      if (c.utf8 == " " || c.utf8 == ".")
        continue;
      if (c.bytes.size() == 1 && (unsigned char)c.bytes[0] < 0x80) {
        c.bytes = upperAscii(c.bytes);
        if (refusedByte((unsigned char)c.bytes[0]))
          c.bytes = "_";
        c.utf8 = c.bytes;
      } else if (asciiOnly) {
        c = {"_", "_"};
      }
      out.push_back(c);
    }
    return out;
  };
  std::vector<EncodedCharacter> base =
      clean({name.begin() + (long)first, name.begin() + (long)dot}, false);
  const std::vector<EncodedCharacter> rest(
      dot == name.size() ? name.end() : name.begin() + (long)dot + 1,
      name.end());
  std::vector<EncodedCharacter> ext = cut(clean(rest, false), 3);
  // A directory's extension whose last byte would be taken for a lead byte
  // keeps to ASCII.
  std::string extBytes, unused;
  append(extBytes, unused, ext);
  // When the directory's extension would end in a lead byte, it is rebuilt with every non-ASCII
  // character as "_".
  if (directory && swallowsSeparator(extBytes))
    ext = cut(clean(rest, true), 3);
  // A name of only dots or spaces, such as "...", leaves no base, so "_" stands in.
  if (base.empty())
    base.push_back({"_", "_"});

  // Names taken only add up: a basis goes on where it stopped last.
  std::string basis, unusedText;
  append(basis, unusedText, cut(base, 6));
  append(basis += '.', unusedText, ext);
  // The counter is keyed by the first six base bytes, a dot and the extension. For example, "Long
  // File Name.txt" has the basis "LONGFI.TXT" and first tries "LONGFI~1.TXT", then "LONGFI~2.TXT".
  // A later name with the same basis goes on from where the counter stopped.
  unsigned &last = (*tried)[upperAscii(basis)];
  for (unsigned n = last + 1;; n++) {
    last = n;
    const std::string tail = "~" + std::to_string(n);
    if (tail.size() >= 8)
      return std::string(); // never reached: no directory holds so many
    std::string bytes, text;
    // From n = 10 the tail takes 3 bytes and the base shrinks to 5, as in "LONGF~10.TXT".
    append(bytes, text, cut(base, 8 - tail.size()));
    bytes += tail;
    text += tail;
    if (!ext.empty()) {
      bytes += '.';
      text += '.';
      append(bytes, text, ext);
    }
    if (taken.count(upperAscii(bytes)) == 0) {
      *shown = text;
      return bytes;
    }
  }
}

// Returns whether any component needed a short name, and, when short names are made, the
// renamings. Every problem found is appended to errors, and each member's name is replaced by its
// stored bytes.
DosNamesResult convertDosNames(std::vector<InputFile> &members,
                               const CodePageEncoder &encoder, bool shortNames,
                               std::vector<std::string> &errors) {
  struct Entry {
    EncodedText text;
    bool directory = false;
    bool converted = false;
    bool needsShort = false;
    std::string bytes, shown; // as stored
  };
  // By the directory's host name, then by the component's.
  std::map<std::string, std::map<std::string, Entry>> dirs;
  std::vector<std::pair<std::string, std::string>> met; // in member order
  const std::string page = encoder.codePage();
  DosNamesResult result;

  for (InputFile &m : members) {
    // The UTF-8 name is kept in original because m.name is overwritten at the end and the stored
    // paths are rebuilt from original.
    m.original = m.name;
    const std::vector<std::string> parts = splitName(m.name);
    for (size_t k = 0; k < parts.size(); k++) {
      const std::string dir = join(parts, k, '\\');
      // A component shared by several members, such as directory "A" in "A\X" and "A\Y", is
      // inserted only once. It is therefore encoded and reported only once.
      auto inserted = dirs[dir].emplace(parts[k], Entry());
      Entry &e = inserted.first->second;
      if (!inserted.second)
        continue;
      met.emplace_back(dir, parts[k]);
      // A component is a directory when further parts follow it in the name.
      e.directory = k + 1 < parts.size();
      e.text = encoder.encode(parts[k]);
      const std::string where =
          printablePath(hostPathOf(m.path, parts.size() - 1 - k));
      if (e.text.badUtf8At != std::string::npos)
        errors.push_back("a name that is not UTF-8, which cannot be "
                         "converted to " +
                         page + ": " + where);
      if (!e.text.refused.empty())
        errors.push_back(charactersRefused(page, e.text.refused, nullptr) +
                         ", in the name " + where);
      e.converted = e.text.ok();
      if (!e.converted)
        continue;
      e.bytes = e.text.bytes();
      e.shown = parts[k];
      const bool dosName = isDosNameOf(e.text.characters);
      // A directory whose stored bytes end in a lead byte also needs a short name, even when it is
      // a valid 8.3 name.
      e.needsShort = !dosName || (e.directory && swallowsSeparator(e.bytes));
      if (e.needsShort)
        result.longNames = true;
      // Without short names, only a name that breaks 8.3 is an error; a directory renamed only for
      // a trailing lead byte is not.
      if (!dosName && !shortNames)
        errors.push_back("not a DOS 8.3 name: " + where);
    }
  }

  if (shortNames) {
    for (auto &dir : dirs) {
      // taken starts with the names that keep their own bytes, and each generated name is added to
      // it, so siblings never collide. Renaming follows the map's order of UTF-8 component names,
      // not member order.
      std::set<std::string> taken;
      std::map<std::string, unsigned> tried;
      for (const auto &c : dir.second)
        if (c.second.converted && !c.second.needsShort)
          taken.insert(upperAscii(c.second.bytes));
      for (auto &c : dir.second) {
        Entry &e = c.second;
        if (!e.converted || !e.needsShort)
          continue;
        e.bytes = shortDosName(e.text.characters, e.directory, taken, &e.shown,
                               &tried);
        taken.insert(upperAscii(e.bytes));
      }
    }
  }

  // The stored names, and the stored path of each directory shown.
  auto storedPath = [&](const std::vector<std::string> &parts, size_t count,
                        bool shown) {
    std::string out;
    for (size_t k = 0; k < count; k++) {
      // The entry already exists for every component, because the first pass inserted all of them.
      const Entry &e = dirs[join(parts, k, '\\')][parts[k]];
      out += (k ? "\\" : "") + (shown ? e.shown : e.bytes);
    }
    return out;
  };
  for (InputFile &m : members) {
    const std::vector<std::string> parts = splitName(m.original);
    m.name = storedPath(parts, parts.size(), false);
  }
  // met keeps member order, so the map lists renamed components in the order they were first seen.
  // Each entry pairs the original path, joined with '/', with the stored path made from the shown
  // text and joined with backslashes.
  if (shortNames)
    for (const auto &where : met) {
      const Entry &e = dirs[where.first][where.second];
      if (!e.converted || !e.needsShort)
        continue;
      std::vector<std::string> parts = where.first.empty()
                                           ? std::vector<std::string>()
                                           : splitName(where.first);
      parts.push_back(where.second);
      result.mapped.push_back({join(parts, parts.size(), '/'),
                               storedPath(parts, parts.size(), true)});
    }
  return result;
}

std::string convertDosText(const std::string &text,
                           const CodePageEncoder &encoder,
                           const std::string &what,
                           std::vector<std::string> &errors) {
  // Problems are appended to errors, and the encoded bytes are returned in either case. A bad
  // UTF-8 sequence is located by its byte offset; a refused character is located by the line it is
  // first met on.
  const EncodedText encoded = encoder.encode(text);
  if (encoded.badUtf8At != std::string::npos)
    errors.push_back(what + " is not UTF-8 (byte " +
                     std::to_string(encoded.badUtf8At) +
                     "), which cannot be converted to " + encoder.codePage());
  if (!encoded.refused.empty())
    errors.push_back(
        charactersRefused(encoder.codePage(), encoded.refused, &text) +
        ", in " + what);
  return encoded.bytes();
}

std::string nameMapText(const std::vector<NameMapEntry> &mapped,
                        const char *lineEnd) {
  std::string out;
  for (const NameMapEntry &e : mapped)
    out += e.original + "\t" + e.stored + lineEnd;
  return out;
}
