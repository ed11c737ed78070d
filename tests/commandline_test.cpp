// The command line: command tails as DOS hands them over, against the run
// options they give.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <string>

#include "driver/CommandLine.h"
#include "platform/sim/SimDos.h"

namespace {

// What one parse leaves: the options, and how many times the parse asked the simulated DOS for its
// switch character.
struct Parsed {
  RunOptions options;
  size_t switchQueries = 0;
};

// Parses tail (a carriage return is not added) into options that start out
// filled with junk, so that every default must be set by the parse.
Parsed parse(const std::string &tail, uint8_t switchCharacter = '/') {
  // A fresh SimDos for each parse, so its call log holds this parse's calls only.
  SimDos dos;
  dos.switchCharacter = switchCharacter;
  Parsed p;
  // Every byte starts as 0xA5, so a field the parse does not set keeps that junk and the case's
  // expected default is not met.
  std::memset(&p.options, 0xA5, sizeof p.options);
  // The tail is handed over as raw bytes. The cases show the parse stops at the first carriage
  // return or at the end of DOS's area, whichever comes first.
  parseCommandLine(dos, reinterpret_cast<const uint8_t *>(tail.data()),
                   p.options);
  for (const SimDos::Call &c : dos.calls)
    p.switchQueries += c.service == SimDos::switchCharacterCall;
  return p;
}

std::string prefixOf(const RunOptions &o) {
  return std::string(o.pathBuffer, o.prefixEnd);
}

const std::nullopt_t kNoWord = std::nullopt;

// One tail and the options it should give; switchCharacter is what the simulated DOS reports as
// its switch character.
struct TailCase {
  const char *what;
  std::string tail;
  uint8_t switchCharacter;
  bool keepPaths;
  bool restoreAttributes;
  std::string prefix;
  std::optional<std::string> word; // kNoWord: length 0
};

// gtest prints a case through PrintTo, so a failure names the case by its description rather than
// dumping its fields, which may hold control bytes.
void PrintTo(const TailCase &c, std::ostream *os) { *os << c.what; }

class CommandTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandTail, GivesRunOptions) {
  const TailCase &c = GetParam();
  const Parsed p = parse(c.tail, c.switchCharacter);
  const RunOptions &o = p.options;
  // However the tail reads, the switch character is asked for exactly once.
  EXPECT_EQ(p.switchQueries, 1u);
  EXPECT_EQ(o.keepPaths, c.keepPaths);
  EXPECT_EQ(o.restoreAttributes, c.restoreAttributes);
  // The prefix must end with a NUL inside pathBuffer, so prefixEnd is at most kPathBufferSize - 1.
  ASSERT_LE(o.prefixEnd, kPathBufferSize - 1);
  EXPECT_EQ(prefixOf(o), c.prefix);
  EXPECT_EQ(o.pathBuffer[o.prefixEnd], 0);
  // No word means a length of 0; a word must leave room in commandWord for its NUL, so its length
  // is below kCommandWordSize.
  if (!c.word) {
    EXPECT_EQ(o.commandWordLength, 0u);
  } else {
    // ASSERT rather than EXPECT: with a length out of range, the string built next would read past
    // commandWord.
    ASSERT_LT(o.commandWordLength, kCommandWordSize);
    EXPECT_EQ(std::string(o.commandWord, o.commandWordLength), *c.word);
    EXPECT_EQ(o.commandWord[o.commandWordLength], 0);
  }
}

// The longest tokens: the cases without a carriage return show that 126 bytes of tail are read. So
// 200 'w' bytes give a word of 126, "-e" and 200 'p' bytes give a prefix of 124 plus its
// backslash, and 125 'w' bytes and 0x82 end at that lead byte with "xyz" unread.
const std::string kLong126(126, 'w');
const std::string kArg124(124, 'p');

// The first argument is empty, so the tests are named only by what the lambda below builds.
INSTANTIATE_TEST_SUITE_P(
    , CommandTail,
    ::testing::Values(
        TailCase{"empty", "\r", '/', false, false, "", kNoWord},
        TailCase{"blanks only", " \t  \t\r", '/', false, false, "", kNoWord},
        TailCase{"dash x", "-x\r", '/', true, false, "", kNoWord},
        TailCase{"slash x", "/x\r", '/', true, false, "", kNoWord},
        TailCase{"upper case letters", "-X /A -E\r", '/', false, false, "",
                 kNoWord},
        TailCase{"xa", "-xa\r", '/', true, true, "", kNoWord},
        TailCase{"ax", "-ax\r", '/', true, true, "", kNoWord},
        TailCase{"dash inside", "-x-a\r", '/', true, true, "", kNoWord},
        TailCase{"double dash", "--x\r", '/', true, false, "", kNoWord},
        TailCase{"switch character inside a dash group", "-x/a\r", '/', true,
                 true, "", kNoWord},
        TailCase{"unknown letters and digits", "-q9Zx?\r", '/', true, false, "",
                 kNoWord},
        TailCase{"repeated letters", "-xx -x\r", '/', true, false, "", kNoWord},
        TailCase{"slash is a word when dash is the switch", "/x\r", '-', false,
                 false, "", "/x"},
        TailCase{"dash works whatever the switch", "-x\r", '-', true, false, "",
                 kNoWord},
        TailCase{"other switch character", "%x\r", '%', true, false, "",
                 kNoWord},
        TailCase{"prefix gets a backslash", "-eout\r", '/', false, false,
                 "out\\", kNoWord},
        TailCase{"prefix ending in backslash", "-eout\\\r", '/', false, false,
                 "out\\", kNoWord},
        TailCase{"prefix ending in slash", "-eout/\r", '/', false, false,
                 "out/", kNoWord},
        TailCase{"drive prefix is the root", "-ec:\r", '/', false, false,
                 "c:\\", kNoWord},
        TailCase{"e then blank", "-e\r", '/', false, false, "", kNoWord},
        TailCase{"e then space: next token is a word", "-e out\r", '/', false,
                 false, "", "out"},
        TailCase{"e takes the rest of its token", "-eoutxa\r", '/', false,
                 false, "outxa\\", kNoWord},
        TailCase{"letters before e count", "-xeout\r", '/', true, false,
                 "out\\", kNoWord},
        TailCase{"e at the end of a group", "-axe\r", '/', true, true, "",
                 kNoWord},
        TailCase{"the last e wins, even an empty one", "-eab -e\r", '/', false,
                 false, "", kNoWord},
        TailCase{"the last e wins", "-eab -x -ecd\r", '/', true, false, "cd\\",
                 kNoWord},
        TailCase{"tab ends the prefix", "-eout\tx\r", '/', false, false,
                 "out\\", "x"},
        TailCase{"last free word wins", "one two\r", '/', false, false, "",
                 "two"},
        TailCase{"a dash inside a word", "a-x\r", '/', false, false, "", "a-x"},
        TailCase{"words and switches mixed", " go -a\tother -x\r", '/', true,
                 true, "", "other"},
        TailCase{"lead byte takes a space, last word", "w\x82 b\r", '/', false,
                 false, "", "w\x82 b"},
        TailCase{"lead byte takes a tab into the prefix", "-ea\x81\tb\r", '/',
                 false, false, "a\x81\tb\\", kNoWord},
        TailCase{"second byte 5C is no separator", "-ed\x81\\\r", '/', false,
                 false, "d\x81\\\\", kNoWord},
        TailCase{"lead byte in a group is skipped, the next byte counts",
                 "-\x82"
                 "a\r",
                 '/', false, true, "", kNoWord},
        TailCase{"lead byte in a group, then e",
                 "-\x82"
                 "eout\r",
                 '/', false, false, "out\\", kNoWord},
        TailCase{"lone lead byte before the carriage return", "w\x82\rx\r", '/',
                 false, false, "", "w\x82"},
        TailCase{"lone lead byte ends a prefix", "-ea\x82\r", '/', false, false,
                 "a\x82\\", kNoWord},
        TailCase{"nothing after the carriage return", "-x\r-a go\r", '/', true,
                 false, "", kNoWord},
        TailCase{"longest word", kLong126 + "\r", '/', false, false, "",
                 kLong126},
        TailCase{"longest prefix", "-e" + kArg124 + "\r", '/', false, false,
                 kArg124 + "\\", kNoWord},
        // A tail without its carriage return ends where DOS's area ends.
        TailCase{"no carriage return", std::string(200, 'w'), '/', false, false,
                 "", kLong126},
        TailCase{"no carriage return in a prefix", "-e" + std::string(200, 'p'),
                 '/', false, false, kArg124 + "\\", kNoWord},
        TailCase{"a lead byte at the end of the area",
                 std::string(125, 'w') + "\x82" + "xyz", '/', false, false, "",
                 std::string(125, 'w') + "\x82"}),
    [](const ::testing::TestParamInfo<TailCase> &info) {
      // gtest takes only letters, digits and underscores in a test name, so every other character
      // of the description becomes '_': "dash x" gives "dash_x".
      std::string name;
      for (const char *p = info.param.what; *p; p++)
        name += std::isalnum((unsigned char)*p) ? *p : '_';
      return name;
    });

// The copy of one token: what it reports and where the tail stands after it.
TEST(CopyToken, ReportsLengthLastCharacterAndEndingBlank) {
  // One token copied from start: the bytes copied, the first byte of the last character (0 when
  // nothing is copied), the blank that ended it, and the position just past that blank.
  struct Case {
    std::string tail;
    uint8_t start;
    std::string copied;
    uint8_t lastCharacter;
    uint8_t endedBy;
    uint8_t positionAfter;
  } cases[] = {
      {"ab cd\r", 0, "ab", 'b', ' ', 3},
      {"ab cd\r", 3, "cd", 'd', '\r', 6},
      {"ab\tcd\r", 0, "ab", 'b', '\t', 3},
      {" x\r", 0, "", 0, ' ', 1},
      {"\r", 0, "", 0, '\r', 1},
      // The last character is the two-byte one: its first byte is reported.
      {"a\x81\\ b\r", 0, "a\x81\\", 0x81, ' ', 4},
      {"a\x81 b\r", 0, "a\x81 b", 'b', '\r', 5},
      {"a\x82\r", 0, "a\x82", 0x82, '\r', 3},
  };
  for (const Case &c : cases) {
    // Filled with 0x5A first, so the NUL found after the copied bytes must have been written by
    // copyToken.
    char destination[kCommandWordSize];
    std::memset(destination, 0x5A, sizeof destination);
    // copyToken moves position past the blank that ends the token: "ab cd\r" from 0 stops at 3,
    // the 'c'.
    uint8_t position = c.start;
    const CopiedToken t =
        copyToken(reinterpret_cast<const uint8_t *>(c.tail.data()), position,
                  destination);
    // length counts the copied bytes; destination holds them and a NUL right after.
    EXPECT_EQ(std::string(destination, t.length), c.copied) << c.tail;
    EXPECT_EQ(destination[t.length], 0) << c.tail;
    EXPECT_EQ(t.lastCharacter, c.lastCharacter) << c.tail;
    EXPECT_EQ(t.endedBy, c.endedBy) << c.tail;
    EXPECT_EQ(position, c.positionAfter) << c.tail;
  }
}

// A lead byte has 100 or 111 as its top three bits, that is 0x80 to 0x9F or 0xE0 to 0xFF; the
// checks after the loop pin both edges of the gap, 0x9F and 0xE0 against 0xA0 and 0xDF.
TEST(ByteClasses, MatchTheirRanges) {
  for (int b = 0; b < 256; b++) {
    const uint8_t c = (uint8_t)b;
    EXPECT_EQ(isBlank(c), b == 0x0D || b == 0x09 || b == 0x20) << b;
    EXPECT_EQ(isSeparator(c), b == '\\' || b == '/') << b;
    const int top3 = b >> 5;
    EXPECT_EQ(isLeadByte(c), top3 == 4 || top3 == 7) << b;
  }
  // The colon of a drive letter is no separator, and a line feed is no blank: only carriage
  // return, tab and space are.
  EXPECT_FALSE(isSeparator(':'));
  EXPECT_FALSE(isBlank('\n'));
  EXPECT_TRUE(isLeadByte(0x9F));
  EXPECT_FALSE(isLeadByte(0xA0));
  EXPECT_FALSE(isLeadByte(0xDF));
  EXPECT_TRUE(isLeadByte(0xE0));
}

} // namespace
