// Writes StubCodePages.inc, the compact tables of CP437 and CP932 that the
// host extractors convert names with (platform/host/StubNames.h), from the
// tables sfxtool converts with (CharsetTables.inc, which make_charset_tables
// wrote and checked against iconv), so that both convert alike:
//   make_stub_code_pages OUTPUT
// Anything the compact form cannot hold fails the build with a message
// naming the code page and the bytes.
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "encode/Method1Encoder.h"
#include "names/CharsetTables.h"
#include "names/GeneratedSource.h"
#include "platform/host/StubNames.h"

// kCodePageTables, written by make_charset_tables.
#include "CharsetTables.inc"

namespace {

std::string hexBytes(const std::string &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char b : bytes)
    hex.append(hex.empty() ? "" : " ")
        .append(1, digits[b >> 4])
        .append(1, digits[b & 15]);
  return hex;
}

[[noreturn]] void fail(const char *codePage, const std::string &bytes,
                       const std::string &why) {
  throw std::runtime_error(std::string(codePage) + ": " + hexBytes(bytes) +
                           " " + why);
}

const CodePageTable &tableNamed(const std::string &name) {
  for (const CodePageTable &table : kCodePageTables)
    if (name == table.name)
      return table;
  fail(name.c_str(), "", "is not among the tables");
}

// The high half of a single-byte table as the stubs hold it: the code point
// of each byte from 0x80, 0 for one that maps to nothing alone. The low half
// must be ASCII.
std::vector<long> highHalf(const CodePageTable &table) {
  std::vector<long> high;
  for (int b = 0; b < 256; b++) {
    const int32_t c = table.codePoint[b];
    if (b < 0x80 && c != b)
      fail(table.name, std::string(1, (char)b), "is not ASCII");
    if (b >= 0x80)
      high.push_back(c == kUnmappedByte ? 0 : c);
  }
  return high;
}

void writeArray(std::ostream &out, const char *declaration,
                const std::vector<long> &numbers) {
  out << declaration << " = ";
  writeNumbers(out, numbers);
  out << ";\n";
}

// CP932's pairs as a stub unpacks them (StubNames.cpp): each pair's code
// point less the one of the pair that maps before it, 0 for a pair that maps
// to nothing; the low bytes of all of them, then the high bytes; packed by
// the archives' own method, whose decoder every extractor holds.
std::vector<long> packedPairs(const std::vector<long> &pairs) {
  std::vector<uint8_t> planes(2 * pairs.size());
  long before = 0;
  for (size_t i = 0; i < pairs.size(); i++) {
    if (pairs[i] == 0)
      continue;
    const long delta = (pairs[i] - before) & 0xFFFF;
    if (delta == 0)
      fail("CP932", "", "maps two pairs in a row to one character");
    planes[i] = (uint8_t)delta;
    planes[pairs.size() + i] = (uint8_t)(delta >> 8);
    before = pairs[i];
  }
  const std::vector<uint8_t> packed =
      encodeMethod1(planes.data(), planes.size(), kBestLevel);
  return std::vector<long>(packed.begin(), packed.end());
}

// The stubs' tables: CP437's and CP932's high halves; CP932's pairs by row
// (kStubCp932Row: a lead byte's row, 0xFF for none; the rows hold the
// kStubTrailCount trail bytes from 0x40 to 0xFC, 0x7F left out) with the
// rows of user-defined characters left out, which the stubs compute; and a
// bitmap of the pairs that map, for a stub that can only tell them.
std::string stubTablesSource() {
  const CodePageTable &cp437 = tableNamed("CP437"),
                      &cp932 = tableNamed("CP932");
  std::ostringstream out;
  out << "// Written by make_stub_code_pages from the checked tables of "
         "CharsetTables.inc.\n";
  writeArray(out, "const uint16_t kStubCp437High[128]", highHalf(cp437));
  writeArray(out, "const uint16_t kStubCp932High[128]", highHalf(cp932));
  std::vector<long> rowOf(kStubLastLead - kStubFirstLead + 1, 0xFF);
  std::vector<long> pairs, defined;
  long rows = 0;
  for (size_t r = 0; r < cp932.rowCount; r++) {
    const DoubleByteRow &row = cp932.rows[r];
    if (row.lead < kStubFirstLead || row.lead > kStubLastLead)
      fail("CP932", std::string(1, (char)row.lead), "is an unexpected lead");
    std::vector<long> cells;
    bool userDefined =
        row.lead >= kStubUserFirstLead && row.lead <= kStubUserLastLead;
    for (int trail = 0; trail < 256; trail++) {
      const int cell = stubTrailIndex((uint8_t)trail);
      const uint16_t c = row.codePoint[trail];
      if (cell < 0) {
        if (c != kUnmappedPair)
          fail("CP932", std::string{(char)row.lead, (char)trail},
               "maps, but its trail byte is outside the rows");
        continue;
      }
      cells.push_back(c);
      userDefined = userDefined && c == stubUserDefined(row.lead, trail);
    }
    if (row.lead >= kStubUserFirstLead && row.lead <= kStubUserLastLead &&
        !userDefined)
      fail("CP932", std::string(1, (char)row.lead),
           "does not lead user-defined characters in order");
    if (userDefined)
      continue;
    rowOf[row.lead - kStubFirstLead] = rows++;
    pairs.insert(pairs.end(), cells.begin(), cells.end());
    for (int byte = 0; byte < kStubTrailCount / 8 + 1; byte++) {
      long bits = 0;
      for (int bit = 0; bit < 8; bit++) {
        const int cell = byte * 8 + bit;
        if (cell < kStubTrailCount && cells[cell] != kUnmappedPair)
          bits |= 1L << bit;
      }
      defined.push_back(bits);
    }
  }
  out << "const int kStubCp932Rows = " << rows << ";\n";
  const std::vector<long> packed = packedPairs(pairs);
  const std::string packedName =
      "const uint8_t kStubCp932Packed[" + std::to_string(packed.size()) + "]";
  writeArray(out, packedName.c_str(), packed);
  writeArray(out, "const uint8_t kStubCp932Row[]", rowOf);
  writeArray(out,
             "const uint16_t kStubCp932Pairs[kStubCp932Rows * kStubTrailCount]",
             pairs);
  writeArray(out,
             "const uint8_t kStubCp932Defined[kStubCp932Rows * "
             "(kStubTrailCount / 8 + 1)]",
             defined);
  return out.str();
}

} // namespace

int main(int argc, char **argv) {
  return writeGeneratedSource("make_stub_code_pages", argc, argv,
                              stubTablesSource);
}
