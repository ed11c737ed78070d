// The tables of TableCharset: what each byte of a code page converts to
// alone, and what each pair of a lead byte and the byte behind it converts
// to. make_charset_tables writes them into CharsetTables.inc from the host's
// openCharset (the C library's iconv) and checks there that tableToUtf8 over
// them converts every byte and every pair of bytes exactly as iconv does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The code point of a byte that maps to no character alone.
constexpr int32_t kUnmappedByte = -1;
// The code point of a pair that maps to no character: no pair maps to U+0000.
constexpr uint16_t kUnmappedPair = 0;

// The pairs of one lead byte. Every code point of a pair is in the Basic
// Multilingual Plane.
struct DoubleByteRow {
  uint8_t lead;
  uint16_t codePoint[256]; // by the byte behind the lead byte
};

struct CodePageTable {
  const char *name;
  int32_t codePoint[256]; // by the byte
  const DoubleByteRow
      *rows; // by ascending lead byte; none in a single-byte page
  size_t rowCount;
};

// in converted with table, one position at a time: a byte that maps alone
// becomes its character; else a lead byte and the byte behind it that map as
// a pair become theirs; else the byte becomes \xNN (byteEscape), *clean is
// cleared and conversion goes on at the next byte.
std::string tableToUtf8(const CodePageTable &table, const std::string &in,
                        bool *clean);
