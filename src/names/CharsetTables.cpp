/*
 * Converts code-page bytes to UTF-8 from the generated tables. Each byte is looked up alone first,
 * and failing that as the lead of a pair whose row is found by binary search. The UTF-8 bytes of
 * each code point are built by hand.
 */
#include "names/CharsetTables.h"

#include <algorithm>

#include "names/ControlEscapes.h"

namespace {

// Chooses the form by range: one byte below 0x80, two below 0x800, three below 0x10000, else four.
// For example, U+00E9 gives 0xC3 0xA9.
void appendUtf8(std::string &out, uint32_t c) {
  if (c < 0x80) {
    out += (char)c;
  } else if (c < 0x800) {
    out += (char)(0xC0 | c >> 6);
    out += (char)(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += (char)(0xE0 | c >> 12);
    out += (char)(0x80 | (c >> 6 & 0x3F));
    out += (char)(0x80 | (c & 0x3F));
  } else {
    out += (char)(0xF0 | c >> 18);
    out += (char)(0x80 | (c >> 12 & 0x3F));
    out += (char)(0x80 | (c >> 6 & 0x3F));
    out += (char)(0x80 | (c & 0x3F));
  }
}

// Needs rows sorted by ascending lead byte for lower_bound. Returns null when the lead byte has no
// row.
const DoubleByteRow *rowOf(const CodePageTable &table, uint8_t lead) {
  const DoubleByteRow *end = table.rows + table.rowCount;
  const DoubleByteRow *row = std::lower_bound(
      table.rows, end, lead,
      [](const DoubleByteRow &r, uint8_t l) { return r.lead < l; });
  return row != end && row->lead == lead ? row : nullptr;
}

} // namespace

std::string tableToUtf8(const CodePageTable &table, const std::string &in,
                        bool *clean) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); i++) {
    const uint8_t byte = (uint8_t)in[i];
    if (table.codePoint[byte] != kUnmappedByte) {
      appendUtf8(out, (uint32_t)table.codePoint[byte]);
      continue;
    }
    // A lead byte at the last position has no byte behind it, so it is escaped.
    const DoubleByteRow *row = i + 1 < in.size() ? rowOf(table, byte) : nullptr;
    const uint16_t pair =
        row ? row->codePoint[(uint8_t)in[i + 1]] : kUnmappedPair;
    if (pair != kUnmappedPair) {
      appendUtf8(out, pair);
      i++;
    } else {
      out += byteEscape(byte);
      *clean = false;
    }
  }
  return out;
}
