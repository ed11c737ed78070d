// The whole extractor on the simulated DOS with an arbitrary payload, command
// tail and keys, and now and then a fault:
//
//   0     flags: bit 0 the switch character is "-"; bit 1 files and a
//         directory exist beforehand; bits 2-3 the fault (none, a disk that
//         holds only N bytes, an archive that delivers only N bytes, a
//         console that takes only N bytes)
//   1  2  N, little-endian, times 4
//   3     length of the command tail before its carriage return (mod 127)
//   4     number of keys
//   5     the tail, the keys, then the payload
//
// After the run:
//   - it ended with exit code 0 or 1, or used up its budget: calls twice its
//     input's length and 512 more, output 64 times its length and 64 KiB
//     more, which only a member that decodes to far more than it holds uses
//     up (a budget that keeps such runs short);
//   - every path created, made, deleted or given attributes lies under the
//     output directory: the prefix of the command line, or the current
//     directory without one. Only the auto-run batch, which has no prefix,
//     stands in the current directory;
//   - only the file of the member at hand is ever deleted, and a file that
//     existed beforehand and was not written is untouched;
//   - every file left behind was finished from data the archive delivered in
//     full, has exactly its declared size and matches its CRC when its header
//     carries one;
//   - unless the archive is made to deliver less than it holds, the extractor
//     reads member headers exactly where sfxtool's member scan finds them, in
//     the same order: what the tool lists is what the extractor extracts,
//     skips or shows, and a run that ends normally has seen every member the
//     scan found.
#include "FuzzSupport.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive/ByteClasses.h"
#include "driver/Extractor.h"
#include "platform/sim/SimDos.h"
#include "reader/MemberScan.h"

namespace {

const uint32_t kOffset = 4; // the payload stands behind 4 stand-in bytes
const char *const kOwnFile = "SFX.EXE";

struct Existing {
  const char *path;
  const char *data;
};
const Existing kExisting[] = {
    {"A.TXT", "old A"}, {"OUT\\A.TXT", "old out A"}, {"DIR\\B.BIN", "old B"}};

struct Snapshot {
  uint32_t unpackedSize;
  uint8_t method;
  bool carriesCrc;
  uint16_t storedCrc;
};

// The components of a path, cut at backslashes. With twoByte, a lead byte
// takes the byte after it along, so a backslash behind it does not cut.
std::vector<std::string> componentsOf(const std::string &path, bool twoByte) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = i;
    while (j < path.size() && path[j] != '\\')
      j += (twoByte && isLeadByte((uint8_t)path[j]) && j + 1 < path.size()) ? 2
                                                                            : 1;
    parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// A stored name as the extractor reads it, with two-byte characters, has no
// "." or ".." component at all; read byte by byte, as a DOS without them
// would, it never climbs above its start.
bool staysUnder(const std::string &path) {
  for (const std::string &c : componentsOf(path, true))
    if (c == "." || c == "..")
      return false;
  long depth = 0;
  for (const std::string &c : componentsOf(path, false)) {
    if (c == "..")
      depth--;
    else if (!c.empty() && c != ".")
      depth++;
    if (depth < 0)
      return false;
  }
  return true;
}

bool hasDrive(const std::string &p) { return p.size() >= 2 && p[1] == ':'; }

bool relativeAndUnder(const std::string &rest, bool driveAllowed) {
  if (!rest.empty() && rest[0] == '\\')
    return false;
  if (!driveAllowed && hasDrive(rest))
    return false;
  return staysUnder(rest);
}

// prefix and path normalized.
bool underOutput(const std::string &path, const std::string &prefix,
                 bool directory) {
  if (directory && prefix.compare(0, path.size() + 1, path + "\\") == 0)
    return true; // a directory along the prefix itself
  if (path.compare(0, prefix.size(), prefix) == 0 &&
      relativeAndUnder(path.substr(prefix.size()), !prefix.empty()))
    return true;
  // The auto-run batch, in the current directory whatever the prefix.
  return !directory && path.compare(0, kBatchNameLength, kBatchName) == 0 &&
         path.find('\\') == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5)
    return 0;
  static std::unique_ptr<Extractor> x(new Extractor());
  const uint8_t flags = data[0];
  const long amount = 4L * (data[1] | data[2] << 8);
  const size_t tailLength = data[3] % 127;
  const size_t keyCount = data[4];
  size_t at = 5;
  if (size - at < tailLength + keyCount)
    return 0;

  SimDos dos;
  setStubInfo(kOffset, "FALLBACK.EXE");
  dos.ownPathValue = kOwnFile;
  dos.tail.assign(data + at, data + at + tailLength);
  dos.tail.push_back('\r');
  at += tailLength;
  for (size_t i = 0; i < keyCount; i++)
    dos.keys.push_back(data[at + i]);
  at += keyCount;
  Bytes image{'M', 'Z', 0, 0};
  image.insert(image.end(), data + at, data + size);
  dos.addFile(kOwnFile, image);
  dos.switchCharacter = (flags & 1) ? '-' : '/';
  if (flags & 2) {
    dos.directories.insert("OUT");
    dos.directories.insert("DIR");
    for (const Existing &e : kExisting)
      dos.addFile(e.path, Bytes(e.data, e.data + strlen(e.data)));
  }
  // A disk of 1 MiB and a console that keeps 1 MiB unless a fault says less.
  dos.fileWriteRoom = 1 << 20;
  dos.consoleWriteRoom = 1 << 20;
  switch (flags >> 2 & 3) {
  case 1:
    dos.fileWriteRoom = amount;
    break;
  case 2:
    dos.readRoom = amount;
    break;
  case 3:
    dos.consoleWriteRoom = amount;
    break;
  }
  dos.callBudget = 512 + 2 * (long)size;
  std::map<size_t, Snapshot> snapshots; // by the create's index in calls
  std::vector<uint64_t> headerReads;    // where each header's size byte was

  // Output is bounded as well: a member may declare 4 GiB, and decoding
  // costs far more under the fuzzer's instrumentation than a call does.
  const uint64_t outputCap = 65536 + 64 * (uint64_t)size;
  uint64_t output = 0;
  dos.onCall = [&](const SimDos::Call &c) {
    if (c.service == SimDos::writeCall && (output += c.count) > outputCap)
      dos.callBudget = 0; // ends the run as a runaway at once
    if (c.service == SimDos::readCall && c.buffer == x->run.header.area &&
        c.count == 1)
      headerReads.push_back(c.position);
    if (c.service == SimDos::createCall) {
      const MemberHeader &h = x->run.header;
      snapshots[dos.calls.size() - 1] = {h.unpackedSize, h.method,
                                         h.carriesCrc(), h.storedCrc};
    }
  };

  const int code = dos.run(*x);
  const bool runaway = code == SimDos::kRunaway;
  FUZZ_CHECK(code == 0 || code == 1 || runaway);

  // The prefix as DOS reads it: up to a NUL byte the command line may hold.
  std::string prefix = SimDos::normalize(
      std::string(x->run.options.pathBuffer, x->run.options.prefixEnd));
  prefix = prefix.substr(0, prefix.find('\0'));
  // The file each create made, and whether its member was finished from
  // data delivered in full.
  struct Made {
    size_t create;
    bool finished = false;
    bool shortRead = false;
  };
  std::map<std::string, Made> made; // by normalized path; the last create
  std::string current;              // the path of the member at hand
  bool asked = false;               // a path was tested since the last create
  for (size_t i = 0; i < dos.calls.size(); i++) {
    const SimDos::Call &c = dos.calls[i];
    const std::string p = SimDos::normalize(c.path);
    switch (c.service) {
    case SimDos::makeDirectoryCall:
      FUZZ_CHECK(underOutput(p, prefix, true));
      break;
    case SimDos::createCall:
      FUZZ_CHECK(underOutput(p, prefix, false));
      made[p] = Made{i};
      current = p;
      asked = false;
      break;
    case SimDos::deleteCall:
      FUZZ_CHECK(p == current);
      break;
    case SimDos::setAttributesCall:
    case SimDos::pathExistsCall:
      FUZZ_CHECK(underOutput(p, prefix, false));
      asked = true;
      break;
    case SimDos::readCall:
      if (!current.empty() && !made[current].finished && c.delivered < c.count)
        made[current].shortRead = true;
      break;
    case SimDos::setDateTimeCall:
      made[current].finished = true;
      break;
    case SimDos::seekForwardCall:
      // Declined at "Overwrite": nothing is made. Otherwise the seek skips
      // what a stream left unused of its member's data.
      if (asked)
        current.clear();
      break;
    default:
      break;
    }
  }

  for (const auto &m : made) {
    const std::string &path = m.first;
    const Made &info = m.second;
    if (!dos.hasFile(path))
      continue;
    if (runaway && path == current && !info.finished)
      continue; // cut off in the middle by the budget
    FUZZ_CHECK(info.finished && !info.shortRead);
    const Snapshot &s = snapshots.at(info.create);
    const Bytes &got = dos.file(path).data;
    FUZZ_CHECK(got.size() == s.unpackedSize);
    if (s.carriesCrc)
      FUZZ_CHECK(referenceCrc16(got.data(), got.size()) == s.storedCrc);
  }
  if (flags & 2)
    for (const Existing &e : kExisting)
      if (!made.count(SimDos::normalize(e.path)))
        FUZZ_CHECK(dos.hasFile(e.path) &&
                   dos.file(e.path).data ==
                       Bytes(e.data, e.data + strlen(e.data)));

  // The tool's scan of the same image, unless the archive was made to
  // deliver less than it holds: then the extractor sees another archive.
  if ((flags >> 2 & 3) == 2)
    return 0;
  std::vector<MemberEntry> members;
  {
    MemberWalk walk(image.data(), image.size(), kOffset);
    auto header = std::make_unique<MemberHeader>();
    MemberEntry entry;
    while (walk.next(*header, entry))
      members.push_back(entry);
  }
  for (size_t i = 0; i < headerReads.size() && i < members.size(); i++)
    FUZZ_CHECK(headerReads[i] == members[i].headerOffset);
  // At most one read more: the end of the archive, or a header it rejects.
  FUZZ_CHECK(headerReads.size() <= members.size() + 1);
  // A run that ends well has read every header, unless "N" to a message
  // ended it.
  if (code == 0)
    FUZZ_CHECK(
        headerReads.size() == members.size() + 1 ||
        (!headerReads.empty() && members[headerReads.size() - 1].message));
  return 0;
}
