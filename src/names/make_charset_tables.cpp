// Writes CharsetTables.inc, the tables of TableCharset, from the host's
// openCharset (the C library's iconv):
//   make_charset_tables OUTPUT
// Every byte and every pair of bytes of each code page is converted by iconv;
// a byte that converts alone is kept with its code point, a pair whose lead
// byte does not is kept with the pair's. Then every byte and every pair of
// bytes is converted again with tableToUtf8 over the tables, which must give
// exactly what iconv gives, clean flag included. Anything the tables cannot
// hold (a byte that becomes more than one character, a pair beyond the Basic
// Multilingual Plane, a code page with a state that reaches from one
// character to the next) fails the build with a message naming the code page
// and the bytes. The file is written only when every code page passes.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "names/Charset.h"
#include "names/CharsetTables.h"
#include "names/ControlEscapes.h"
#include "names/GeneratedSource.h"

namespace {

// The code pages of DOS and Windows that the C library's iconv knows and
// that have no state, in the order a selector lists them: CP437 first, then
// by number, KOI8-R last. CP1255 and CP1258 are not among them: iconv
// combines a combining mark with the character before it there, a state the
// tables cannot hold.
const char *const kCodePages[] = {
    "CP437",  "CP737",  "CP775",  "CP850",  "CP852",  "CP855",
    "CP857",  "CP858",  "CP860",  "CP861",  "CP862",  "CP863",
    "CP864",  "CP865",  "CP866",  "CP869",  "CP874",  "CP932",
    "CP936",  "CP949",  "CP950",  "CP1125", "CP1250", "CP1251",
    "CP1252", "CP1253", "CP1254", "CP1256", "CP1257", "KOI8-R",
};

std::string hexBytes(const std::string &bytes) {
  std::string out;
  for (unsigned char c : bytes)
    out += byteEscape(c);
  return out;
}

[[noreturn]] void fail(const char *codePage, const std::string &bytes,
                       const std::string &why) {
  throw std::runtime_error(std::string(codePage) + ": " + hexBytes(bytes) +
                           " " + why);
}

// The one code point that utf8 holds, -1 when it holds none or more than one.
int32_t onlyCodePoint(const std::string &utf8) {
  if (utf8.empty())
    return -1;
  const uint8_t first = (uint8_t)utf8[0];
  const size_t length = first < 0x80             ? 1
                        : (first & 0xE0) == 0xC0 ? 2
                        : (first & 0xF0) == 0xE0 ? 3
                        : (first & 0xF8) == 0xF0 ? 4
                                                 : 0;
  if (length == 0 || utf8.size() != length)
    return -1;
  int32_t c = length == 1 ? first : first & (0x7F >> length);
  for (size_t i = 1; i < length; i++) {
    if (((uint8_t)utf8[i] & 0xC0) != 0x80)
      return -1;
    c = c << 6 | ((uint8_t)utf8[i] & 0x3F);
  }
  return c;
}

// What iconv makes of bytes: the text and whether it was clean.
struct Converted {
  std::string text;
  bool clean = true;
  bool operator==(const Converted &o) const {
    return text == o.text && clean == o.clean;
  }
};

Converted byIconv(const Charset &charset, const std::string &bytes) {
  Converted r;
  r.text = charset.toUtf8(bytes, &r.clean);
  return r;
}

// A code page's tables, before they are written.
struct PageTables {
  CodePageTable table;
  std::vector<DoubleByteRow> rows;
};

PageTables probe(const char *codePage, const Charset &charset) {
  PageTables page{};
  page.table.name = codePage;
  for (int b = 0; b < 256; b++) {
    const std::string byte(1, (char)b);
    const Converted alone = byIconv(charset, byte);
    if (!alone.clean) {
      page.table.codePoint[b] = kUnmappedByte;
      continue;
    }
    page.table.codePoint[b] = onlyCodePoint(alone.text);
    if (page.table.codePoint[b] < 0)
      fail(codePage, byte, "becomes other than one character");
  }
  for (int lead = 0; lead < 256; lead++) {
    if (page.table.codePoint[lead] != kUnmappedByte)
      continue;
    DoubleByteRow row{};
    row.lead = (uint8_t)lead;
    bool any = false;
    for (int trail = 0; trail < 256; trail++) {
      const std::string pair{(char)lead, (char)trail};
      const Converted both = byIconv(charset, pair);
      if (!both.clean)
        continue;
      const int32_t c = onlyCodePoint(both.text);
      if (c <= (int32_t)kUnmappedPair || c > 0xFFFF)
        fail(codePage, pair,
             "becomes other than one character of U+0001 to U+FFFF");
      row.codePoint[trail] = (uint16_t)c;
      any = true;
    }
    if (any)
      page.rows.push_back(row);
  }
  page.table.rows = page.rows.data();
  page.table.rowCount = page.rows.size();
  return page;
}

// Every byte and every pair of bytes converts with the tables as with iconv.
void verify(const PageTables &page, const Charset &charset) {
  std::vector<std::string> inputs;
  for (int first = 0; first < 256; first++) {
    inputs.push_back(std::string(1, (char)first));
    for (int second = 0; second < 256; second++)
      inputs.push_back(std::string{(char)first, (char)second});
  }
  for (const std::string &in : inputs) {
    Converted tables;
    tables.text = tableToUtf8(page.table, in, &tables.clean);
    const Converted iconv = byIconv(charset, in);
    if (!(tables == iconv))
      fail(page.table.name, in,
           "becomes \"" + iconv.text + "\" with iconv but \"" + tables.text +
               "\" with the tables: iconv keeps a state or a lead byte "
               "behaves unlike the tables assume");
  }
}

template <typename T> std::vector<long> numbersOf(const T (&codePoints)[256]) {
  return std::vector<long>(codePoints, codePoints + 256);
}

std::string tablesSource() {
  std::ostringstream rows, tables;
  tables << "const CodePageTable kCodePageTables[] = {\n";
  for (size_t i = 0; i < sizeof kCodePages / sizeof *kCodePages; i++) {
    const char *codePage = kCodePages[i];
    const std::unique_ptr<Charset> charset = openCharset(codePage);
    if (!charset)
      throw std::runtime_error(std::string(codePage) +
                               ": iconv does not know this code page");
    const PageTables page = probe(codePage, *charset);
    verify(page, *charset);

    const std::string rowsName = "kRows" + std::to_string(i);
    if (!page.rows.empty()) {
      rows << "// " << codePage << "\nconst DoubleByteRow " << rowsName
           << "[] = {\n";
      for (const DoubleByteRow &row : page.rows) {
        rows << "{" << (int)row.lead << ",";
        writeNumbers(rows, numbersOf(row.codePoint));
        rows << "},\n";
      }
      rows << "};\n";
    }
    tables << "{\"" << codePage << "\",";
    writeNumbers(tables, numbersOf(page.table.codePoint));
    tables << ",\n"
           << (page.rows.empty() ? "nullptr" : rowsName) << ","
           << page.rows.size() << "},\n";
  }
  tables << "};\n";
  return "// Written by make_charset_tables from the C library's iconv.\n" +
         rows.str() + tables.str();
}

} // namespace

int main(int argc, char **argv) {
  return writeGeneratedSource("make_charset_tables", argc, argv, tablesSource);
}
