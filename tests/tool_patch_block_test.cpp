// Which patch block sfxtool takes: a stub holds exactly one, and in a
// self-extracting file only the block of the stub part counts, never one that
// a member of the payload holds.
#include "tool_support.h"

#include <algorithm>
#include <functional>

#include "archive/StubInfo.h"

using namespace tooltest;

namespace {

size_t firstBlockIn(const Bytes &file) {
  return (size_t)(std::search(file.begin(), file.end(), std::begin(kStubMagic),
                              std::end(kStubMagic)) -
                  file.begin());
}

void setPayloadOffset(Bytes &file, size_t block, uint32_t offset) {
  putLe32(file.data() + block + kStubOffsetField, offset);
}

// A host archive whose one member is a whole host archive, stored: its block
// lies in the outer payload.
Bytes nestedArchive(const ScratchDir &dir) {
  Bytes inner;
  readBytes(wrapHostArchive(
                dir, payloadOf("", {Member::stored("a.txt", bytesOf("a"))}),
                "INNER.EXE"),
            inner);
  Bytes outer;
  readBytes(wrapHostArchive(dir,
                            payloadOf("", {Member::stored("INNER.EXE", inner)}),
                            "OUTER.EXE"),
            outer);
  return outer;
}

// A block that is not the stub part's is not taken: the payload is then found
// as behind any program, by the scan.
const char *const kScanned = "unknown program with data appended, payload at "
                             "byte %zu, found by a scan";

struct ReadCase {
  const char *name;
  // Changes the nested archive; stub is the length of the outer stub.
  std::function<void(Bytes &file, size_t stub)> change;
  const char *kind; // the Kind line's text: %zu for the outer stub's length
};

const ReadCase kReadCases[] = {
    {"MemberHoldingABlock", [](Bytes &, size_t) {},
     "host extractor, payload at byte %zu"},
    {"SecondBlockInTheStubPart",
     [](Bytes &file, size_t stub) {
       const size_t block = firstBlockIn(file);
       std::copy_n(file.begin() + block, kStubInfoSize,
                   file.begin() + stub - kStubInfoSize);
     },
     kScanned},
    {"OffsetInsideTheBlock",
     [](Bytes &file, size_t) {
       const size_t block = firstBlockIn(file);
       setPayloadOffset(file, block, (uint32_t)block + kStubInfoSize - 1);
     },
     kScanned},
    {"OffsetPastTheEnd",
     [](Bytes &file, size_t) {
       setPayloadOffset(file, firstBlockIn(file), (uint32_t)file.size() + 1);
     },
     kScanned},
};

void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }

class PatchBlockRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PatchBlockRead, OnlyTheStubPartsOneBlockCounts) {
  const ReadCase &c = GetParam();
  ScratchDir dir;
  Bytes file = nestedArchive(dir);
  Bytes stub;
  ASSERT_TRUE(readBytes(SFX_STUB_PATH, stub));
  ASSERT_LT(firstBlockIn(stub), stub.size());
  c.change(file, stub.size());
  writeBytes(dir / "ARC", file);

  const ProgramResult r = runTool({"list", "ARC"}, dir.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, kindLine(c.kind, stub.size()))) << r.out;
  EXPECT_TRUE(contains(r.out, " INNER.EXE\n")) << r.out;
  EXPECT_TRUE(contains(r.out, " 1 member\n")) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Archives, PatchBlockRead,
                         ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase> &info) {
                           return std::string(info.param.name);
                         });

// A stub to be filled in must hold exactly one block: make and wrap refuse
// one with two before writing anything.
TEST(PatchBlockWrite, StubWithTwoBlocksIsRefused) {
  ScratchDir dir;
  Bytes stub;
  ASSERT_TRUE(readBytes(SFX_STUB_PATH, stub));
  Bytes twice = stub;
  twice.insert(twice.end(), stub.begin(), stub.end());
  writeBytes(dir / "TWICE", twice);
  writeBytes(dir / "a.txt", bytesOf("a"));
  writeBytes(dir / "p.raw", payloadOf("", {}));
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"make", "a.txt", "--stub", "TWICE", "-o",
                                 "OUT"},
        {"wrap", "p.raw", "--stub", "TWICE", "-o", "OUT"}}) {
    SCOPED_TRACE(args[0]);
    const ProgramResult r = runTool(args, dir.path);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "the stub holds more than one patch block"))
        << r.err;
    EXPECT_FALSE(pathExists(dir / "OUT"));
  }
}

} // namespace
