// Which patch block sfxtool takes: a stub holds exactly one, and in a
// self-extracting file only the block in the stub's image counts, never one
// that the payload holds.
#include "tool_support.h"

#include <algorithm>
#include <functional>

#include "archive/StubInfo.h"
#include "tool/ExitStatus.h"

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

// What list says of the nested archive once changed: its Kind line (%zu for
// the outer stub's length), or, for a stub that is refused as damaged, the
// reason.
struct ReadCase {
  const char *name;
  // Changes the nested archive; stub is the length of the outer stub.
  std::function<void(Bytes &file, size_t stub)> change;
  const char *kind;    // null when the file is refused
  const char *refusal; // part of the refusal
};

const char *const kHost = "host extractor, payload at byte %zu";

const ReadCase kReadCases[] = {
    {"MemberHoldingABlock", [](Bytes &, size_t) {}, kHost, nullptr},
    // The symbol tables behind the loaded segments are not the image.
    {"SecondBlockBehindTheImage",
     [](Bytes &file, size_t stub) {
       const size_t block = firstBlockIn(file);
       std::copy_n(file.begin() + block, kStubInfoSize,
                   file.begin() + stub - kStubInfoSize);
     },
     kHost, nullptr},
    {"SecondBlockInTheImage",
     [](Bytes &file, size_t) {
       const size_t block = firstBlockIn(file);
       std::copy_n(file.begin() + block, kStubInfoSize,
                   file.begin() + block - 2 * kStubInfoSize);
     },
     nullptr, "a damaged extractor: its image holds more than one patch block"},
    {"OffsetInsideTheBlock",
     [](Bytes &file, size_t) {
       const size_t block = firstBlockIn(file);
       setPayloadOffset(file, block, (uint32_t)block + kStubInfoSize - 1);
     },
     nullptr, "inside the extractor's own image"},
    {"OffsetPastTheEnd",
     [](Bytes &file, size_t) {
       setPayloadOffset(file, firstBlockIn(file), (uint32_t)file.size() + 1);
     },
     nullptr, "past the end of the file"},
};

void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }

class PatchBlockRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PatchBlockRead, OnlyTheBlockInTheStubsImageCounts) {
  const ReadCase &c = GetParam();
  ScratchDir dir;
  Bytes file = nestedArchive(dir);
  Bytes stub;
  ASSERT_TRUE(readBytes(SFX_STUB_PATH, stub));
  ASSERT_LT(firstBlockIn(stub), stub.size());
  c.change(file, stub.size());
  writeBytes(dir / "ARC", file);

  const ProgramResult r = runTool({"list", "ARC"}, dir.path);
  if (!c.kind) {
    EXPECT_EQ(r.exitCode, exitNoArchive);
    EXPECT_TRUE(contains(r.err, c.refusal)) << r.err;
    EXPECT_EQ(r.out, "");
    return;
  }
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, kindLine(c.kind, stub.size()))) << r.out;
  EXPECT_TRUE(contains(r.out, " INNER.EXE\n")) << r.out;
  EXPECT_TRUE(contains(r.out, " 1 member\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "Warning:")) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Archives, PatchBlockRead,
                         ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase> &info) {
                           return std::string(info.param.name);
                         });

// A decoy: a stub whose block points past a first payload to a second one,
// the first with a member holding the block's magic. The file's extractor
// reads the second; so must every reader of the tool, and it must say that
// another reading finds the first.
Bytes decoyArchive(const std::string &stubPath, size_t *realAt) {
  Bytes file;
  readBytes(stubPath, file);
  const size_t block = firstBlockIn(file);
  Bytes magic(std::begin(kStubMagic), std::end(kStubMagic));
  magic.resize(kStubInfoSize);
  const Bytes decoy =
      payloadOf("", {Member::stored("DECOY.TXT", magic),
                     Member::stored("README.TXT", bytesOf("decoy\r\n"))});
  const Bytes real =
      payloadOf("", {Member::stored("REAL.TXT", bytesOf("real\r\n")),
                     Member::stored("AUTOVOXT.BAT", bytesOf("@echo\r\n"))});
  file.insert(file.end(), decoy.begin(), decoy.end());
  *realAt = file.size();
  file.insert(file.end(), real.begin(), real.end());
  setPayloadOffset(file, block, (uint32_t)*realAt);
  return file;
}

class DecoyPayload : public ::testing::TestWithParam<bool> {};

TEST_P(DecoyPayload, EveryReaderTakesWhatTheExtractorReadsAndWarns) {
  const bool dos = GetParam();
  ScratchDir dir;
  size_t realAt;
  writeBytes(dir / "ARC.EXE",
             decoyArchive(dos ? dosStubPath() : SFX_STUB_PATH, &realAt));
  chmod((dir / "ARC.EXE").c_str(), 0755);

  const ProgramResult list = runTool({"list", "ARC.EXE"}, dir.path);
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_TRUE(contains(list.out, "payload at byte " + std::to_string(realAt)))
      << list.out;
  EXPECT_TRUE(contains(list.out, "\nWarning: two readings of the file "
                                 "disagree"))
      << list.out;
  EXPECT_TRUE(contains(list.out, " REAL.TXT\n")) << list.out;
  EXPECT_TRUE(contains(list.out, "Auto-run batch: AUTOVOXT.BAT")) << list.out;
  EXPECT_FALSE(contains(list.out, "DECOY")) << list.out;

  const ProgramResult json = runTool({"list", "--json", "ARC.EXE"}, dir.path);
  EXPECT_EQ(json.exitCode, 0) << json.err;
  EXPECT_TRUE(contains(json.out, "\"warnings\": [\n        \"two readings"))
      << json.out;
  EXPECT_TRUE(contains(json.out, "\"REAL.TXT\"")) << json.out;

  const ProgramResult test = runTool({"test", "ARC.EXE"}, dir.path);
  EXPECT_EQ(test.exitCode, exitDamaged);
  EXPECT_TRUE(contains(test.out, "OK      REAL.TXT\n")) << test.out;
  EXPECT_TRUE(contains(test.out, "Failed: two readings")) << test.out;

  const ProgramResult extract =
      runTool({"extract", "ARC.EXE", "-d", "out"}, dir.path);
  EXPECT_EQ(extract.exitCode, 0) << extract.err;
  EXPECT_TRUE(contains(extract.err, "warning: two readings")) << extract.err;
  EXPECT_EQ(entriesOf(dir / "out"),
            (std::set<std::string>{"REAL.TXT", "AUTOVOXT.BAT"}));

  const ProgramResult payload =
      runTool({"payload", "ARC.EXE", "-o", "p.raw"}, dir.path);
  EXPECT_EQ(payload.exitCode, 0) << payload.err;
  Bytes file, raw;
  readBytes(dir / "ARC.EXE", file);
  readBytes(dir / "p.raw", raw);
  EXPECT_EQ(raw, Bytes(file.begin() + (long)realAt, file.end()));

  if (!dos) { // the extractor itself, for the same members
    mkdir((dir / "run").c_str(), 0755);
    const ProgramResult run = runProgram({dir / "ARC.EXE"}, dir / "run");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(entriesOf(dir / "run"),
              (std::set<std::string>{"REAL.TXT", "AUTOVOXT.BAT"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Stubs, DecoyPayload, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Dos" : "Host");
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
