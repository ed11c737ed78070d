// Payloads behind programs that are not our stubs: found by the 1869-byte
// layout, where an MS-DOS executable's header ends its image, or by a scan,
// and then listed, tested, extracted and taken out as exactly as behind our
// own stubs. Files that hold no payload are refused, quickly even when large.
#include "tool_support.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>

#include "archive/LittleEndian.h"
#include "archive/StubInfo.h"
#include "encode/Method1Encoder.h"
#include "tool/ExitStatus.h"

using namespace tooltest;

namespace {

const char *const kKeyword = "GO";

// A compressed member in a directory, a stored one and an empty one.
const std::vector<TreeFile> &tree() {
  static const std::vector<TreeFile> files = [] {
    std::mt19937 rng(21);
    return std::vector<TreeFile>{
        {"DOCS/README.TXT", wordsOf(rng, 5000), 0},
        {"BIN/TOOL.COM", noiseOf(rng, 3000), 0},
        {"EMPTY.DAT", {}, 0},
    };
  }();
  return files;
}

std::string storedName(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

const Bytes &payload() {
  static const Bytes bytes = [] {
    std::vector<Member> members;
    for (const TreeFile &f : tree())
      members.push_back(
          f.path == "DOCS/README.TXT"
              ? Member::compressed(storedName(f.path), f.data,
                                   encodeMethod1(f.data.data(), f.data.size()))
              : Member::stored(storedName(f.path), f.data));
    return payloadOf(kKeyword, members);
  }();
  return bytes;
}

// A zero byte, then a header the extractor rejects though it starts like one.
Bytes falseStart(const std::function<void(Member &)> &spoil) {
  Member m = Member::stored("FALSE.TXT", bytesOf("false start"));
  spoil(m);
  Bytes out{0};
  const Bytes b = m.bytes();
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

void put(Bytes &stub, size_t at, const Bytes &part) {
  std::copy(part.begin(), part.end(), stub.begin() + (long)at);
}

struct LayoutCase {
  const char *name;
  std::function<Bytes()> stub; // the bytes in front of the payload
  const char *kind; // the Kind line's text: %zu for the payload's offset
  // The stub's last bytes that hold no zero byte: the keyword area the scan
  // finds starts in front of them.
  size_t keywordTakesIn;
};

void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }

const LayoutCase kLayouts[] = {
    {"OurDosStub",
     [] {
       Bytes stub;
       readBytes(dosStubPath(), stub);
       const auto block =
           std::search(stub.begin(), stub.end(), std::begin(kStubMagic),
                       std::end(kStubMagic));
       if (block != stub.end())
         fillStubInfo(&*block, (uint32_t)stub.size(), "");
       return stub;
     },
     "DOS extractor, payload at byte %zu", 0},
    {"ForeignStubOf1869Bytes", [] { return noiseOf(1869, 1); },
     "unknown program with data appended, payload at byte %zu, found by the "
     "1869-byte layout",
     0},
    {"DosStubOf1869BytesWithAnotherImageLength",
     [] { return withMzHeader(noiseOf(1869, 2), 1500); },
     "DOS executable with data appended, payload at byte %zu, found by the "
     "1869-byte layout",
     0},
    {"MzImageEndingInItsLastPage",
     [] { return withMzHeader(noiseOf(2500, 3), 2500); },
     "DOS executable with data appended, payload at byte %zu, found where "
     "its MZ header says the image ends",
     0},
    {"MzImageOfFullPages", [] { return withMzHeader(noiseOf(4096, 4), 4096); },
     "DOS executable with data appended, payload at byte %zu, found where "
     "its MZ header says the image ends",
     0},
    {"MzImageOfAnotherLength",
     [] { return withMzHeader(padded(5000, 5), 3000); },
     "DOS executable with data appended, payload at byte %zu, found by a scan",
     0},
    {"ForeignStubFoundByTheScan", [] { return padded(3001, 6); },
     "unknown program with data appended, payload at byte %zu, found by a "
     "scan",
     0},
    {"ShortForeignStub", [] { return padded(40, 7); },
     "unknown program with data appended, payload at byte %zu, found by a "
     "scan",
     0},
    {"FalseStartsBeforeThePayload",
     [] {
       Bytes stub = padded(4000, 8);
       put(stub, 500, falseStart([](Member &m) { m.checksumDelta = 1; }));
       put(stub, 1000, falseStart([](Member &m) { m.methodId = "-zq2-"; }));
       put(stub, 1500, falseStart([](Member &m) { m.nameLengthDelta = 3; }));
       put(stub, 2000, falseStart([](Member &m) {
             m.unpackedOverride = (int64_t)m.data.size() + 1;
           }));
       // A sound header without the keyword's zero byte in front.
       Bytes noZero = falseStart([](Member &) {});
       noZero[0] = 'x';
       put(stub, 2500, noZero);
       return stub;
     },
     "unknown program with data appended, payload at byte %zu, found by a "
     "scan",
     0},
    {"StubTailTakenIntoTheKeyword",
     [] {
       Bytes stub = padded(3000, 9);
       put(stub, stub.size() - 6, bytesOf(std::string("\0setup", 6)));
       return stub;
     },
     "unknown program with data appended, payload at byte %zu, found by a "
     "scan",
     5},
};

class ForeignLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ForeignLayout, IsListedTestedAndExtractedExactly) {
  const LayoutCase &c = GetParam();
  ScratchDir dir;
  Bytes file = c.stub();
  ASSERT_FALSE(file.empty());
  const size_t start = file.size() - c.keywordTakesIn;
  const std::string tail(file.begin() + (long)start, file.end());
  file.insert(file.end(), payload().begin(), payload().end());
  writeBytes(dir / "ARC", file);

  ProgramResult r = runTool({"list", "--show-keyword", "ARC"}, dir.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  char kind[200];
  std::snprintf(kind, sizeof kind, c.kind, start);
  EXPECT_TRUE(contains(r.out, "Kind:    " + std::string(kind) + "\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "Keyword: \"" + tail + kKeyword + "\"\n"))
      << r.out;
  // list shows "/" between directories.
  for (const TreeFile &f : tree())
    EXPECT_TRUE(contains(r.out, " " + f.path + "\n")) << r.out;
  EXPECT_TRUE(contains(r.out, " 3 members\n")) << r.out;

  r = runTool({"test", "ARC"}, dir.path);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "No errors in 3 members.\n")) << r.out;

  r = runTool({"extract", "-q", "ARC", "-d", "out", "-x"}, dir.path);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  for (const TreeFile &f : tree()) {
    Bytes got;
    EXPECT_TRUE(readBytes(dir / "out/" + f.path, got)) << f.path;
    EXPECT_TRUE(got == f.data) << f.path;
  }

  r = runTool({"payload", "ARC", "-o", "p.raw"}, dir.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  Bytes taken;
  ASSERT_TRUE(readBytes(dir / "p.raw", taken));
  EXPECT_TRUE(taken == Bytes(file.begin() + (long)start, file.end()));
}

INSTANTIATE_TEST_SUITE_P(Stubs, ForeignLayout, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase> &info) {
                           return std::string(info.param.name);
                         });

// Where a payload starts well, its first header sound, it is the archive,
// even when it breaks later and a sound payload follows: list and test say
// what is wrong, as for any damaged archive.
TEST(ForeignLayout, APayloadThatBreaksLaterIsReportedNotSkipped) {
  std::vector<Member> members = {
      Member::stored("FIRST.TXT", bytesOf("first")),
      Member::stored("SECOND.TXT", bytesOf("second"))};
  members[1].checksumDelta = 1;
  const Bytes broken = payloadOf("", members);
  const size_t damagedAt = 1 + members[0].bytes().size();
  for (const Bytes &stub : {noiseOf(1869, 10), padded(3000, 11)}) {
    SCOPED_TRACE(stub.size());
    ScratchDir dir;
    Bytes file = stub;
    file.insert(file.end(), broken.begin(), broken.end());
    const Bytes gap = padded(100, 12);
    file.insert(file.end(), gap.begin(), gap.end());
    file.insert(file.end(), payload().begin(), payload().end());
    writeBytes(dir / "ARC", file);

    const std::string damaged = "sfxtool: ARC: damaged member header at byte " +
                                std::to_string(stub.size() + damagedAt) + "\n";
    ProgramResult r = runTool({"list", "ARC"}, dir.path);
    EXPECT_EQ(r.exitCode, exitDamaged);
    EXPECT_TRUE(contains(r.out, "payload at byte " +
                                    std::to_string(stub.size()) + ", found"))
        << r.out;
    EXPECT_TRUE(contains(r.out, " FIRST.TXT\n")) << r.out;
    EXPECT_EQ(r.err, damaged);
    r = runTool({"test", "ARC"}, dir.path);
    EXPECT_EQ(r.exitCode, exitDamaged);
    EXPECT_EQ(r.err, damaged);
  }
}

// A file of the given size made of a block repeated: noise with runs of
// zeros, and zero bytes followed by headers the extractor rejects.
void writeNoArchive(const std::string &path, size_t size) {
  Bytes block = noiseOf(1 << 20, 13);
  for (size_t at = 0; at + 4096 <= block.size(); at += 4096) {
    std::fill_n(block.begin() + (long)at, 1000, 0);
    put(block, at + 1500, falseStart([](Member &m) { m.checksumDelta = 1; }));
    put(block, at + 2000, falseStart([](Member &m) { m.methodId = "-zq7-"; }));
    put(block, at + 2500, falseStart([](Member &m) { m.nameLengthDelta = 9; }));
  }
  std::ofstream f(path, std::ios::binary);
  for (size_t written = 0; written < size; written += block.size())
    f.write(reinterpret_cast<const char *>(block.data()),
            (std::streamsize)std::min(block.size(), size - written));
}

struct Refusal {
  const char *name;
  std::function<void(const std::string &path)> write;
};

void PrintTo(const Refusal &c, std::ostream *os) { *os << c.name; }

const Refusal kRefusals[] = {
    {"NearMisses", [](const std::string &path) { writeNoArchive(path, 5000); }},
    {"MzImageEndingInNoise",
     [](const std::string &path) {
       writeBytes(path, withMzHeader(noiseOf(3000, 14), 2000));
     }},
    // Zero bytes closing a file are padding, not an archive without members.
    {"ZeroPadding",
     [](const std::string &path) {
       Bytes file = noiseOf(3000, 15);
       file.resize(3100, 0);
       writeBytes(path, file);
     }},
    {"HundredMegabytes",
     [](const std::string &path) { writeNoArchive(path, 100 << 20); }},
};

class NoArchive : public ::testing::TestWithParam<Refusal> {};

TEST_P(NoArchive, IsRefusedQuickly) {
  ScratchDir dir;
  GetParam().write(dir / "FILE");
  const auto begin = std::chrono::steady_clock::now();
  const ProgramResult r = runTool({"list", "FILE"}, dir.path);
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - begin;
  EXPECT_EQ(r.exitCode, exitNoArchive);
  EXPECT_EQ(r.err, "sfxtool: FILE: not a self-extracting archive or payload\n");
  // Well under a second in a release build; sanitizers and a busy machine
  // get room.
  EXPECT_LT(took.count(), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Files, NoArchive, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
