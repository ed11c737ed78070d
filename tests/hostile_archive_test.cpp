// Hostile archives through all four readers: sfxtool list (its JSON), test,
// sfxtool extract and the host extractor itself. Whatever the archive's
// author did, the four must see the same members in the same order, and no
// reader may keep a damaged file or a member the listing does not show.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "autorun/AutoRunBatch.h"
#include "decode_reference.h"
#include "tool/ExitStatus.h"
#include "tool_support.h"

namespace {

using tooltest::runTool;

// A batch that leaves a trace if anything ever runs it.
const Member kHiddenBatch =
    Member::stored(kBatchName, bytesOf("echo ran > PWNED\n"));

Member compressedOf(const RefStreamWriter &w, const std::string &name) {
  return Member::compressed(name, w.output, w.bits.bytes);
}

// Every file below dir, relative, sorted.
void filesBelow(const std::string &dir, const std::string &prefix,
                std::vector<std::string> &out) {
  DIR *d = opendir(dir.c_str());
  if (!d)
    return;
  while (dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..")
      continue;
    struct stat st;
    const std::string path = dir + "/" + name;
    if (lstat(path.c_str(), &st) != 0)
      continue;
    if (S_ISDIR(st.st_mode))
      filesBelow(path, prefix + name + "/", out);
    else
      out.push_back(prefix + name);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
}

// The members' names in sfxtool list --json, in order.
std::vector<std::string> listedNames(const std::string &json) {
  std::vector<std::string> names;
  const nlohmann::json listing = nlohmann::json::parse(json, nullptr, false);
  if (listing.is_discarded())
    return {"<not JSON>"};
  for (const auto &member : listing["archives"][0]["members"])
    names.push_back(member["name"].get<std::string>());
  return names;
}

// The names sfxtool test reports on, in order.
std::vector<std::string> testedNames(const std::string &report) {
  std::vector<std::string> names;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    for (const char *tag : {"OK      ", "FAILED  "})
      if (line.rfind(tag, 0) == 0) {
        std::string name = line.substr(8);
        name = name.substr(0, name.find_first_of(": "));
        names.push_back(name);
      }
  }
  return names;
}

struct HostileCase {
  const char *what;
  Bytes payload;
  std::vector<std::string> listed; // what list and test show, in order
  int listExit;                    // list reads headers only
  bool testPasses;
  std::vector<std::string> kept; // files left by an extraction
  int extractExit;
};

std::vector<HostileCase> hostileCases() {
  std::mt19937 rng(11);
  std::vector<HostileCase> cases;
  const Member first = Member::stored("FIRST.TXT", bytesOf("first"));
  const Member last = Member::stored("LAST.TXT", bytesOf("last"));

  // A compressed member whose packedSize covers, behind its stream, a
  // whole member: the batch, two chunks in, where a reader that went on
  // where the stream ended would find it.
  {
    const RefStreamWriter w = randomMember(rng, 60000);
    Member m = compressedOf(w, "A.TXT");
    m.packed.resize(2 * 16384, 0);
    const Bytes hidden = kHiddenBatch.bytes();
    m.packed.insert(m.packed.end(), hidden.begin(), hidden.end());
    m.packed.push_back(0); // an end byte, for a reader that stops there
    cases.push_back({"gap behind a stream hides a member",
                     payloadOf("go", {first, m, last}),
                     {"FIRST.TXT", "A.TXT", "LAST.TXT"},
                     0,
                     true,
                     {"A.TXT", "FIRST.TXT", "LAST.TXT"},
                     0});
  }
  // The same gap behind an empty member.
  {
    Member m = Member::stored("EMPTY.TXT", {});
    m.method = 1;
    m.packed = kHiddenBatch.bytes();
    m.packedGiven = true;
    cases.push_back({"an empty member's data hides a member",
                     payloadOf("go", {first, m, last}),
                     {"FIRST.TXT", "EMPTY.TXT", "LAST.TXT"},
                     0,
                     true,
                     {"EMPTY.TXT", "FIRST.TXT", "LAST.TXT"},
                     0});
  }
  // A stored member declaring more packed than unpacked bytes: its header
  // is broken, for every reader.
  {
    Member m = Member::stored("S.TXT", bytesOf("stored"));
    const Bytes hidden = kHiddenBatch.bytes();
    m.packed = m.data;
    m.packed.insert(m.packed.end(), hidden.begin(), hidden.end());
    m.packedGiven = true;
    cases.push_back({"stored sizes that differ",
                     payloadOf("go", {first, m, last}),
                     {"FIRST.TXT"},
                     exitDamaged,
                     false,
                     {"FIRST.TXT"},
                     1});
  }
  // A stream that needs more bytes than its packedSize, without a CRC.
  {
    const RefStreamWriter w = randomMember(rng, 5000);
    Member m = compressedOf(w, "SHORT.TXT");
    m.packed.resize(m.packed.size() - 20);
    m.crc = false;
    cases.push_back({"stream longer than its packed size",
                     payloadOf("", {first, m, last}),
                     {"FIRST.TXT", "SHORT.TXT", "LAST.TXT"},
                     0,
                     false,
                     {"FIRST.TXT"},
                     1});
  }
  // A last match that runs past the declared size, without a CRC.
  {
    RefStreamWriter w;
    for (char c : std::string("abcde"))
      w.literal((uint8_t)c);
    w.match(20, 4);
    Member m = compressedOf(w, "OVER.TXT");
    m.unpackedOverride = 10;
    m.crc = false;
    cases.push_back({"last match past the size",
                     payloadOf("", {first, m, last}),
                     {"FIRST.TXT", "OVER.TXT", "LAST.TXT"},
                     0,
                     false,
                     {"FIRST.TXT"},
                     1});
  }
  // Four packed bytes declaring 200 MB: found damaged at once.
  {
    Member m = Member::compressed("HUGE.BIN", {}, {0x12, 0x34, 0x56, 0x78});
    m.unpackedOverride = 200000000;
    m.crc = false;
    cases.push_back({"tiny stream declaring 200 MB",
                     payloadOf("", {first, m}),
                     {"FIRST.TXT", "HUGE.BIN"},
                     0,
                     false,
                     {"FIRST.TXT"},
                     1});
  }
  return cases;
}

TEST(HostileArchive, AllFourReadersAgree) {
  for (const HostileCase &c : hostileCases()) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string archive = wrapHostArchive(dir, c.payload);

    const ProgramResult list = runTool({"list", "--json", archive}, dir.path);
    EXPECT_EQ(list.exitCode, c.listExit) << list.err;
    EXPECT_EQ(listedNames(list.out), c.listed) << list.out;

    const ProgramResult test = runTool({"test", archive}, dir.path);
    EXPECT_EQ(test.exitCode, c.testPasses ? exitSuccess : exitDamaged)
        << test.out;
    EXPECT_EQ(testedNames(test.out), c.listed) << test.out;

    mkdir((dir / "tool").c_str(), 0755);
    const ProgramResult extract =
        runTool({"extract", archive, "-d", dir / "tool"}, dir.path);
    // The tool's own status for damage; the extractor has only 1.
    EXPECT_EQ(extract.exitCode, c.extractExit == 0 ? 0 : 4) << extract.out;
    std::vector<std::string> files;
    filesBelow(dir / "tool", "", files);
    EXPECT_EQ(files, c.kept);

    // The extractor itself, given the keyword that would run a batch.
    mkdir((dir / "host").c_str(), 0755);
    const ProgramResult host = runProgram({archive, "go"}, dir / "host");
    EXPECT_EQ(host.exitCode, c.extractExit) << host.out;
    files.clear();
    filesBelow(dir / "host", "", files);
    EXPECT_EQ(files, c.kept);
  }
}

// "Y" and "N" at "Overwrite" lead to the same next member: a declined member
// is skipped by its packedSize, exactly where an extracted one ends.
TEST(HostileArchive, DecliningAMemberFindsTheSameNextMember) {
  const HostileCase c = hostileCases()[0];
  for (const char *answer : {"Y", "N"}) {
    SCOPED_TRACE(answer);
    ScratchDir dir;
    const std::string archive = wrapHostArchive(dir, c.payload);
    mkdir((dir / "out").c_str(), 0755);
    writeBytes(dir / "out/A.TXT", bytesOf("old"));
    const ProgramResult host = runProgram({archive, "go"}, dir / "out", answer);
    EXPECT_EQ(host.exitCode, 0) << host.out;
    std::vector<std::string> files;
    filesBelow(dir / "out", "", files);
    EXPECT_EQ(files, c.kept);
  }
}

} // namespace
