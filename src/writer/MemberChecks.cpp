#include "writer/MemberChecks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "archive/ByteClasses.h"
#include "archive/LittleEndian.h"
#include "archive/MemberHeader.h"
#include "autorun/AutoRunBatch.h"
#include "names/ControlEscapes.h"
#include "writer/Stub.h"

static std::string upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z')
      c = (char)(c - 'a' + 'A');
  return s;
}

// Everything the archive cannot hold, one line each.
void checkMembers(const std::vector<InputFile> &members, bool forDos,
                  std::vector<std::string> &errors) {
  std::map<std::string, const InputFile *> seen;
  for (const InputFile &m : members) {
    if (m.name.size() > kMaxNameLength)
      errors.push_back("name longer than " + std::to_string(kMaxNameLength) +
                       " bytes: " + printablePath(shownName(m)));
    if (m.size >= kMaxMemberSize)
      errors.push_back("2 GiB or more, more than a member holds: " +
                       printablePath(m.path));
    // DOS names do not tell case apart; a second member of the same name
    // would overwrite the first.
    const std::string key = forDos ? upper(m.name) : m.name;
    const auto found = seen.find(key);
    if (found != seen.end())
      errors.push_back("two members named " + printablePath(shownName(m)) +
                       ": " + printablePath(found->second->path) + " and " +
                       printablePath(m.path));
    else
      seen[key] = &m;
  }
}

// Why the extractors would not make of a stored name the path the host's
// names give, or empty; *at is then how many components follow the one at
// fault. The extractors read a name a character at a time, a lead byte
// taking the byte behind it along, so a directory's name that ends in a lead
// byte (UTF-8 holds 0x80 to 0x9F in many letters: "Документы", "テスト")
// loses the separator behind it; and they drop a drive, any byte and a
// colon, at the front of what they keep, so "c:notes.txt" would be written
// as "notes.txt" and "c:" as nothing at all. An extractor that reads names
// in UTF-8 as such (everySeparatorSplits) keeps every separator.
static std::string storedNameProblem(const std::string &name,
                                     bool everySeparatorSplits, size_t *after) {
  std::string problem;
  size_t component = 0;
  for (size_t i = 0; i < name.size() && problem.empty(); i++) {
    if (i == component && i + 1 < name.size() && name[i + 1] == ':') {
      problem = "a name that the extractors read as a drive (a character and "
                "a colon at its front), which they drop";
    } else if (name[i] == '\\') {
      component = i + 1;
    } else if (!everySeparatorSplits && isLeadByte((uint8_t)name[i]) &&
               i + 1 < name.size()) {
      if (name[++i] == '\\') {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", (uint8_t)name[i - 1]);
        problem = std::string("a directory name ending in the byte ") + byte +
                  ", which the extractors take for the first of a two-byte "
                  "character, losing the separator behind it";
      }
    }
  }
  *after = (size_t)std::count(name.begin() + (long)component, name.end(), '\\');
  return problem;
}

// Each name once, the directory named when the fault is a directory's.
void checkOrdinaryName(const InputFile &m, bool everySeparatorSplits,
                       std::vector<std::string> &errors,
                       std::set<std::string> &said) {
  size_t after;
  const std::string problem =
      storedNameProblem(m.name, everySeparatorSplits, &after);
  if (!problem.empty()) {
    std::string path = m.path;
    for (; after > 0; after--)
      path.erase(path.find_last_of('/'));
    const std::string error = problem + ": " + printablePath(path);
    if (said.insert(error).second)
      errors.push_back(error);
  }
  if (m.name == kMessageName)
    errors.push_back("a file named \"!\" would be shown as the message "
                     "(--message adds one): " +
                     printablePath(m.path));
  if (m.name.compare(0, kBatchNameLength, kBatchName) == 0)
    errors.push_back(std::string("a file named ") + kBatchName +
                     " would be taken as the auto-run batch (--autorun adds "
                     "one): " +
                     printablePath(m.path));
}

void checkKeyword(const std::string &keyword,
                  std::vector<std::string> &errors) {
  if (keyword.size() > kMaxKeywordLength)
    errors.push_back("keyword longer than " +
                     std::to_string(kMaxKeywordLength) + " bytes");
  if (keyword.find('\0') != std::string::npos)
    errors.push_back("keyword holding a zero byte");
}

std::vector<uint8_t> encodeMemberHeader(const std::string &name, int method,
                                        uint32_t packedSize,
                                        uint32_t unpackedSize, uint16_t time,
                                        uint16_t date, uint8_t attribute,
                                        uint16_t crc) {
  const uint8_t size =
      (uint8_t)(kHeaderBytesBeforeName + name.size() + kStoredCrcSize);
  std::vector<uint8_t> out(kCountedFrom + size);
  uint8_t *p = out.data();
  p[0] = size;
  std::memcpy(p + kMethodIdAt, kMethodId, kMethodIdSize);
  p[kMethodIdAt + kMethodDigit] = (uint8_t)('0' + method);
  putLe32(p + kPackedSizeAt, packedSize);
  putLe32(p + kUnpackedSizeAt, unpackedSize);
  putLe16(p + kFileTimeAt, time);
  putLe16(p + kFileDateAt, date);
  p[kAttributeAt] = attribute;
  p[kLevelAt] = 0;
  p[kNameLengthAt] = (uint8_t)name.size();
  std::memcpy(p + kNameAt, name.data(), name.size());
  putLe16(p + kNameAt + name.size(), crc);
  p[kHeaderChecksumAt] = checksumOf(p, size);
  return out;
}
