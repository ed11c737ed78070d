// The stubs by name: sfxtool stubs lists what the table holds and the build
// made, and wrap moves any archive's payload, byte for byte, to any target.
#include "tool_support.h"

#include <sys/stat.h>

#include "writer/Stub.h"
#include "writer/StubTable.h"

using namespace tooltest;

namespace {

Bytes fileBytes(const std::string &path) {
  Bytes data;
  EXPECT_TRUE(readBytes(path, data)) << path;
  return data;
}

// Each stub's file as this build made it, or empty when it was not built.
std::string builtStub(const StubKind &kind) { return findStubFile(kind); }

TEST(Stubs, ListsEveryStubWithItsSizeAndTarget) {
  ScratchDir dir;
  const ProgramResult r = runTool({"stubs"}, dir.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (size_t i = 0; i < kStubKindCount; i++) {
    const StubKind &kind = kStubKinds[i];
    SCOPED_TRACE(kind.name);
    const std::string path = builtStub(kind);
    std::string line = r.out.substr(r.out.find(std::string("\n") + kind.name));
    line = line.substr(1, line.find('\n', 1));
    EXPECT_TRUE(contains(line, kind.target)) << line;
    if (path.empty()) {
      EXPECT_TRUE(contains(line, "not installed")) << line;
      continue;
    }
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(contains(line, " " + std::to_string(st.st_size) + "  "))
        << line;
    EXPECT_TRUE(contains(line, path)) << line;
  }
  const StubKind *host = findStubKind("host");
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(contains(r.out, std::string("host is ") + host->name + "\n"))
      << r.out;
}

TEST(Stubs, HostIsThisMachinesStaticStub) {
  const StubKind *host = findStubKind("host");
  ASSERT_NE(host, nullptr);
  const std::string file = builtStub(*host);
  if (file.empty())
    GTEST_SKIP() << host->fileName << " was not built";
  EXPECT_EQ(resolveStub("host"), file);
  EXPECT_EQ(resolveStub(host->name), file);
  EXPECT_EQ(resolveStub("some/stub"), "some/stub");
}

// An archive made for each target (and a bare payload) is wrapped for every
// target: the new file is that target's stub followed by the same payload,
// byte for byte, and reads as that target's archive.
TEST(Stubs, WrapMovesAnyArchiveToAnyTarget) {
  std::vector<std::string> targets;
  for (size_t i = 0; i < kStubKindCount; i++)
    if (!builtStub(kStubKinds[i]).empty())
      targets.push_back(kStubKinds[i].name);
  ASSERT_FALSE(targets.empty());
  ScratchDir dir;
  std::mt19937 rng(5);
  writeTree(dir / "in", {{"A.TXT", wordsOf(rng, 3000), 1000000000},
                         {"SUB/B.BIN", noiseOf(rng, 2000), 1100000000}});
  ASSERT_EQ(
      runTool({"make", "-q", "--stub", "dos", "-o", "SRC.EXE", "in"}, dir.path)
          .exitCode,
      0);
  ASSERT_EQ(runTool({"payload", "SRC.EXE", "-o", "p.raw"}, dir.path).exitCode,
            0);
  const Bytes payload = fileBytes(dir / "p.raw");
  std::vector<std::string> sources = {"p.raw", "SRC.EXE"};
  for (const std::string &from : targets) {
    const std::string name = "FROM-" + from;
    ASSERT_EQ(runTool({"wrap", "p.raw", "--stub", from, "-o", name}, dir.path)
                  .exitCode,
              0);
    sources.push_back(name);
  }
  for (const std::string &source : sources) {
    for (const std::string &to : targets) {
      SCOPED_TRACE(source + " to " + to);
      const ProgramResult r =
          runTool({"wrap", source, "--stub", to, "-o", "OUT.EXE"}, dir.path);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const Bytes out = fileBytes(dir / "OUT.EXE");
      const size_t stub = fileBytes(resolveStub(to)).size();
      ASSERT_EQ(out.size(), stub + payload.size());
      EXPECT_TRUE(Bytes(out.begin() + (long)stub, out.end()) == payload);
      const ProgramResult listed = runTool({"list", "OUT.EXE"}, dir.path);
      EXPECT_TRUE(
          contains(listed.out, (to == "dos"              ? "DOS extractor"
                                : to == "windows-x86_64" ? "Windows extractor"
                                                         : "host extractor") +
                                   std::string(", payload at byte ") +
                                   std::to_string(stub)))
          << listed.out;
    }
  }
}

} // namespace
