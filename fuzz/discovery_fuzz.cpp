// Any file through payload discovery and the three readings of the payload
// it finds: the walk of `sfxtool list`, the walk of `sfxtool test` (which
// decodes every member) and the extractor itself on the simulated DOS, given
// the same payload behind its patch block, "Y" to every question.
//
// The input is the file, whole.
//
// What must hold:
//   - findArchiveLayout either finds a payload inside the file or says why
//     not. A payload that is not named by a patch block stands where it was
//     found: its first header is one the extractor accepts, or the end byte;
//   - the first walk of MemberChoice, list's walk and test's walk find the
//     same members (every field, where each header and its data start) in
//     the same order, and end alike: cleanly, at a damaged header at the same
//     byte, or cut short;
//   - the extractor reads its member headers exactly where they stand, in
//     that order, and no more than one header more;
//   - it ends as test's verdicts say: exit code 1 at the first member that
//     test finds damaged (a message's CRC is not checked by the extractor,
//     only its delivery), else exit code 1 at a damaged or cut end, else
//     exit code 0 having read every header and the end. Where list and test
//     find the last member's data running past the end of the file but the
//     extractor needed none of what is missing (a member of size 0, or a
//     stream that ends before its packed bytes do), it skips them by a seek
//     that it does not test and ends with exit code 0. The one other way
//     out is a refusal of its own to write a member (a name that leaves no
//     file, or a path too long), which says "Write" or "Path too long" and
//     has still read every header before.
// The extractor's run has a budget of calls and output, as in the driver
// target; a run that uses it up is held only to the headers it read.
#include "FuzzSupport.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/Extractor.h"
#include "driver/Messages.h"
#include "platform/sim/SimDos.h"
#include "reader/ArchiveImage.h"
#include "reader/MemberScan.h"

namespace {

const uint32_t kOffset = 4; // the payload stands behind 4 stand-in bytes
// In a directory, where no member's name (stripped to its file name) can
// reach it.
const char *const kOwnFile = "OWN\\SFX.EXE";

enum class End { clean, damagedHeader, cutShort };

struct Walk {
  std::vector<MemberEntry> members;
  std::vector<std::string> problems; // test's verdicts, by member
  End end = End::clean;
  size_t damagedAt = 0; // where a damaged header stands
};

End endOf(const ArchiveEnd &end) {
  switch (end.kind) {
  case ArchiveEndKind::endByte:
  case ArchiveEndKind::endOfFile:
    return End::clean;
  case ArchiveEndKind::damagedHeader:
    return End::damagedHeader;
  case ArchiveEndKind::cutShortInHeader:
  case ArchiveEndKind::cutShortInData:
    break;
  }
  return End::cutShort;
}

void setEnd(Walk &w, const MemberWalk &walk) {
  w.end = endOf(walk.end());
  if (w.end == End::damagedHeader)
    w.damagedAt = walk.end().offset;
}

bool sameEntry(const MemberEntry &a, const MemberEntry &b) {
  return a.name == b.name && a.method == b.method &&
         a.packedSize == b.packedSize && a.unpackedSize == b.unpackedSize &&
         a.fileTime == b.fileTime && a.fileDate == b.fileDate &&
         a.attribute == b.attribute && a.carriesCrc == b.carriesCrc &&
         a.storedCrc == b.storedCrc && a.message == b.message &&
         a.batch == b.batch && a.headerOffset == b.headerOffset &&
         a.dataOffset == b.dataOffset;
}

bool sameMembers(const std::vector<MemberEntry> &a,
                 const std::vector<MemberEntry> &b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); i++)
    if (!sameEntry(a[i], b[i]))
      return false;
  return true;
}

// As list walks: behind each member's data, stopping at a member whose data
// runs past the end of the file.
Walk listWalk(const ArchiveImage &image, const ArchiveLayout &layout) {
  Walk w;
  MemberWalk walk(image, layout);
  auto header = std::make_unique<MemberHeader>();
  MemberEntry entry;
  while (walk.next(*header, entry))
    w.members.push_back(entry);
  setEnd(w, walk);
  return w;
}

// As test walks: every member decoded, stopping where the data is cut short.
Walk testWalk(const ArchiveImage &image, const ArchiveLayout &layout) {
  Walk w;
  MemberWalk walk(image, layout);
  MemberDecoder decoder(walk.dos());
  MemberEntry m;
  while (walk.next(decoder.header(), m)) {
    w.members.push_back(m);
    w.problems.push_back(decoder.decode(m));
    if (decoder.cutShort()) {
      w.end = End::cutShort;
      return w;
    }
  }
  setEnd(w, walk);
  return w;
}

// Whether the extractor, which checks no CRC of the message, finds the
// member damaged as test did.
bool damagedForExtractor(const MemberEntry &m, const std::string &problem) {
  if (problem.empty())
    return false;
  return !(m.message && problem.compare(0, 4, "CRC ") == 0);
}

bool endsWith(const std::string &text, const std::string &tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ArchiveLayout layout;
  const std::string why = findArchiveLayout(data, size, &layout);
  if (!why.empty())
    return 0;
  FUZZ_CHECK(layout.payloadStart <= size);
  const ArchiveImage image(data, size);

  const MemberChoice choice(image, layout, NameOptions{});
  for (const MemberEntry &m : choice.members())
    choice.shownName(m); // converted in the code page auto chose
  const Walk list = listWalk(image, layout);
  const Walk test = testWalk(image, layout);
  FUZZ_CHECK(sameMembers(choice.members(), list.members));
  FUZZ_CHECK(sameMembers(list.members, test.members));
  FUZZ_CHECK(list.end == test.end);
  FUZZ_CHECK(list.damagedAt == test.damagedAt);
  if (layout.found != PayloadFound::patchBlock)
    FUZZ_CHECK(!list.members.empty() || list.end == End::clean);

  // The extractor over the same payload.
  static std::unique_ptr<Extractor> x(new Extractor());
  SimDos dos;
  setStubInfo(kOffset, "FALLBACK.EXE");
  dos.ownPathValue = kOwnFile;
  dos.directories.insert("OWN");
  Bytes own{'M', 'Z', 0, 0};
  own.insert(own.end(), data + layout.payloadStart, data + size);
  dos.addFile(kOwnFile, own);
  for (size_t i = 0; i < test.members.size() + 2; i++)
    dos.keys.push_back('Y');
  dos.callBudget = 512 + 2 * (long)size;
  const uint64_t outputCap = 65536 + 64 * (uint64_t)size;
  uint64_t output = 0;
  std::vector<size_t> headerReads; // where each header's size byte was
  dos.onCall = [&](const SimDos::Call &c) {
    if (c.service == SimDos::writeCall && (output += c.count) > outputCap)
      dos.callBudget = 0; // ends the run as a runaway at once
    if (c.service == SimDos::readCall && c.buffer == x->run.header.area &&
        c.count == 1)
      headerReads.push_back((size_t)c.position - kOffset + layout.payloadStart);
  };
  const int code = dos.run(*x);
  FUZZ_CHECK(code == 0 || code == 1 || code == SimDos::kRunaway);

  const std::vector<MemberEntry> &members = test.members;
  const size_t reads = headerReads.size();
  FUZZ_CHECK(reads <= members.size() + 1);
  for (size_t i = 0; i < reads && i < members.size(); i++)
    FUZZ_CHECK(headerReads[i] == members[i].headerOffset);
  if (code == SimDos::kRunaway)
    return 0;

  const std::string tail = std::string(kErrorTail);
  const bool refusedToWrite =
      code == 1 && (endsWith(dos.console, std::string(kWrite) + tail) ||
                    endsWith(dos.console, std::string(kPathTooLong) + tail));
  size_t firstDamaged = members.size();
  for (size_t i = 0; i < members.size(); i++)
    if (damagedForExtractor(members[i], test.problems[i])) {
      firstDamaged = i;
      break;
    }
  if (refusedToWrite) {
    // At a member test found sound, or at the first damaged one, whose file
    // could not be made before its data was read.
    FUZZ_CHECK(reads >= 1 && reads <= firstDamaged + 1 &&
               reads <= members.size());
    return 0;
  }
  if (firstDamaged < members.size()) {
    FUZZ_CHECK(code == 1 && reads == firstDamaged + 1);
    FUZZ_CHECK(endsWith(dos.console, kCrcError) ||
               endsWith(dos.console, std::string(kBrokenFile) + tail));
    return 0;
  }
  FUZZ_CHECK(reads == members.size() + 1);
  if (test.end == End::clean) {
    FUZZ_CHECK(code == 0);
    return 0;
  }
  // The last member's packed data runs past the end of the file, and what
  // is missing was never needed: the extractor skips the packed bytes it
  // does not read with a seek whose result it does not test, finds nothing
  // behind it and ends well, where list and test say the archive is cut
  // short.
  const MemberEntry *last = members.empty() ? nullptr : &members.back();
  if (test.end == End::cutShort && last &&
      last->dataOffset + last->packedSize > size) {
    FUZZ_CHECK(code == 0);
    return 0;
  }
  FUZZ_CHECK(code == 1 && endsWith(dos.console, std::string(kHeader) + tail));
  return 0;
}
