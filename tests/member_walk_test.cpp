// The walk over the members and how it ends, with the byte each end is
// found at and the words the readers and wrap's payload check say of it; and
// the order in which payload discovery tries its ways.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "PayloadBuilder.h"
#include "Samples.h"
#include "reader/ArchiveImage.h"
#include "reader/MemberWalk.h"

namespace {

// Two stored members behind the keyword "KW": where each header stands and
// where the end byte does.
struct Fixture {
  Member a = Member::stored("A.TXT", bytesOf("hello"));
  Member b = Member::stored("B.BIN", noiseOf(40, 3));
  size_t first = 3; // behind "KW" and its zero byte
  size_t second = first + a.bytes().size();
  size_t endByte = second + b.bytes().size();
  size_t bHeaderSize = b.bytes().size() - b.data.size();
};

struct EndCase {
  const char *name;
  std::function<Bytes(const Fixture &)> file;
  ArchiveEndKind kind;
  size_t members; // how many the walk gives
  std::function<size_t(const Fixture &, const Bytes &)> offset;
  // The words for reading and for the payload check, %A standing for the
  // end's offset, %S for the file's size, %H and %E for the header and the
  // data's end of the member cut short.
  const char *reading;
  const char *payload;
};

void PrintTo(const EndCase &c, std::ostream *os) { *os << c.name; }

Bytes whole(const Fixture &f, bool endByte = true) {
  return payloadOf("KW", {f.a, f.b}, endByte);
}

Bytes cut(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

const EndCase kEnds[] = {
    {"EndByte", [](const Fixture &f) { return whole(f); },
     ArchiveEndKind::endByte, 2,
     [](const Fixture &f, const Bytes &) { return f.endByte; }, "", ""},
    {"BytesBehindTheEndByte",
     [](const Fixture &f) {
       Bytes b = whole(f);
       b.push_back('x');
       b.push_back('y');
       return b;
     },
     ArchiveEndKind::endByte, 2,
     [](const Fixture &f, const Bytes &) { return f.endByte; }, "",
     "2 bytes behind the end byte at byte %A"},
    {"NoEndByte", [](const Fixture &f) { return whole(f, false); },
     ArchiveEndKind::endOfFile, 2,
     [](const Fixture &f, const Bytes &) { return f.endByte; }, "", ""},
    {"CutShortInAHeader",
     [](const Fixture &f) { return cut(whole(f), f.second + 10); },
     ArchiveEndKind::cutShortInHeader, 1,
     [](const Fixture &f, const Bytes &) { return f.second; },
     "the archive is cut short at byte %A",
     "the file ends inside the member header at byte %A"},
    {"CutShortInData",
     [](const Fixture &f) {
       return cut(whole(f), f.second + f.bHeaderSize + 10);
     },
     ArchiveEndKind::cutShortInData, 2,
     [](const Fixture &, const Bytes &file) { return file.size(); },
     "the archive is cut short in the data of B.BIN",
     "the data of B.BIN (header at byte %H) runs to byte %E, past the file's "
     "end at byte %S"},
    {"DamagedHeader",
     [](const Fixture &f) {
       Member b = f.b;
       b.checksumDelta = 1;
       return payloadOf("KW", {f.a, b});
     },
     ArchiveEndKind::damagedHeader, 1,
     [](const Fixture &f, const Bytes &) { return f.second; },
     "damaged member header at byte %A", "damaged member header at byte %A"},
};

std::string expand(std::string text, const std::string &key,
                   const std::string &value) {
  for (size_t at; (at = text.find(key)) != std::string::npos;)
    text.replace(at, key.size(), value);
  return text;
}

class WalkEnds : public ::testing::TestWithParam<EndCase> {};

// Each end is found at its byte whatever the position a reader of the data
// left behind: the walk, not its caller, moves to the next header.
TEST_P(WalkEnds, AreValuesWithTheirByteAndWords) {
  const EndCase &c = GetParam();
  const Fixture f;
  const Bytes file = c.file(f);
  for (const size_t leftAt : {SIZE_MAX, (size_t)0, file.size() + 7}) {
    SCOPED_TRACE(leftAt);
    MemberWalk walk(file.data(), file.size(), 0);
    auto header = std::make_unique<MemberHeader>();
    MemberEntry entry;
    std::vector<MemberEntry> seen;
    while (walk.next(*header, entry)) {
      seen.push_back(entry);
      if (leftAt != SIZE_MAX)
        walk.dos().setPosition(leftAt);
    }
    const ArchiveEnd &end = walk.end();
    EXPECT_EQ(end.kind, c.kind);
    EXPECT_EQ(end.offset, c.offset(f, file));
    ASSERT_EQ(seen.size(), c.members);
    EXPECT_EQ(seen[0].headerOffset, f.first);
    if (seen.size() > 1) {
      EXPECT_EQ(seen[1].headerOffset, f.second);
    }
    EXPECT_EQ(end.sound(), c.kind == ArchiveEndKind::endByte ||
                               c.kind == ArchiveEndKind::endOfFile);

    std::string reading = expand(c.reading, "%A", std::to_string(end.offset));
    std::string payload = expand(c.payload, "%A", std::to_string(end.offset));
    payload = expand(payload, "%S", std::to_string(file.size()));
    payload = expand(payload, "%H", std::to_string(f.second));
    payload =
        expand(payload, "%E", std::to_string(f.second + f.b.bytes().size()));
    const std::string cutName =
        c.kind == ArchiveEndKind::cutShortInData ? end.member.name : "";
    if (c.kind == ArchiveEndKind::cutShortInData) {
      EXPECT_EQ(end.memberIndex, 1u);
    }
    EXPECT_EQ(endText(end, EndWords::reading, cutName), reading);
    EXPECT_EQ(endText(end, EndWords::payload, cutName), payload);
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, WalkEnds, ::testing::ValuesIn(kEnds),
                         [](const auto &info) { return info.param.name; });

// Discovery takes the first way in its order that finds a payload, even
// where a later one finds another. Each file holds two payloads; without
// the first, the later way finds the second.
struct OrderCase {
  const char *name;
  size_t firstAt, secondAt; // where the two payloads stand
  size_t imageEnd;          // an MZ header's, or 0 for none
  PayloadFound first, second;
};

void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.name; }

const OrderCase kOrders[] = {
    {"AtStartBeforeThe1869ByteLayout", 0, 1869, 0, PayloadFound::atStart,
     PayloadFound::layout1869},
    {"The1869ByteLayoutBeforeTheMzImageEnd", 1869, 1000, 1000,
     PayloadFound::layout1869, PayloadFound::mzImageEnd},
    {"TheMzImageEndBeforeAScan", 3000, 500, 3000, PayloadFound::mzImageEnd,
     PayloadFound::scan},
};

class DiscoveryOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(DiscoveryOrder, TakesTheEarlierWay) {
  const OrderCase &c = GetParam();
  const Bytes one = payloadOf("ONE", {Member::stored("ONE.TXT", {'1'})});
  const Bytes two = payloadOf("TWO", {Member::stored("TWO.TXT", {'2'})});
  // Noise without zero bytes, so that no keyword area ends in it.
  Bytes file = noiseOf(4000, 5);
  for (uint8_t &b : file)
    b = b ? b : 1;
  if (c.imageEnd)
    file = withMzHeader(file, c.imageEnd);
  // A zero byte in front ends the bytes before, so that a scan starts the
  // keyword where it is placed.
  auto place = [&](Bytes &into, const Bytes &payload, size_t at) {
    std::memcpy(into.data() + at, payload.data(), payload.size());
    if (at > 0)
      into[at - 1] = 0;
  };
  Bytes both = file;
  place(both, one, c.firstAt);
  place(both, two, c.secondAt);
  Bytes secondOnly = file;
  place(secondOnly, two, c.secondAt);

  ArchiveLayout layout;
  ASSERT_EQ(findArchiveLayout(both.data(), both.size(), &layout), "");
  EXPECT_EQ(layout.found, c.first);
  EXPECT_EQ(layout.payloadStart, c.firstAt);

  ASSERT_EQ(findArchiveLayout(secondOnly.data(), secondOnly.size(), &layout),
            "");
  EXPECT_EQ(layout.found, c.second);
  EXPECT_EQ(layout.payloadStart, c.secondAt);
}

INSTANTIATE_TEST_SUITE_P(Files, DiscoveryOrder, ::testing::ValuesIn(kOrders),
                         [](const auto &info) { return info.param.name; });

} // namespace
