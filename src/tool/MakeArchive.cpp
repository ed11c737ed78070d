#include "tool/MakeArchive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <utility>

#include "archive/ByteClasses.h"
#include "archive/Keyword.h"
#include "archive/LittleEndian.h"
#include "archive/MemberHeader.h"
#include "autorun/AutoRunBatch.h"
#include "platform/DosServices.h"
#include "tool/ExecutableImage.h"
#include "tool/FileIo.h"
#include "tool/MemberTime.h"
#include "tool/Packer.h"
#include "tool/PatchBlock.h"
#include "tool/Progress.h"
#include "tool/Stub.h"

namespace {

const char kMessageName[] = "!";
// The extractor's header area holds H <= 148 bytes, and H counts the fixed
// bytes, the name and the CRC.
const size_t kMaxNameLength =
    kMaxHeaderSize - kHeaderBytesBeforeName - kStoredCrcSize;
const uint64_t kMaxMemberSize = (uint64_t)1 << 31;
const size_t kMaxKeywordLength = kKeywordAreaSize - 1;

// One file to become a member.
struct Source {
  std::string path; // on the host
  std::string name; // stored, with backslashes
  uint64_t size;
  time_t mtime;
  bool readOnly;
};

Source sourceOf(const std::string &path, const std::string &name,
                const struct stat &st) {
  return {path, name, (uint64_t)st.st_size, st.st_mtim.tv_sec,
          (st.st_mode & S_IWUSR) == 0};
}

void warn(const std::string &text) {
  flushStandardOutput();
  std::fprintf(stderr, "sfxtool: warning: %s\n", text.c_str());
}

// Collects the files under the paths given, in a stable order: the paths in
// the order given, each directory's entries sorted by their bytes. Symbolic
// links are skipped with a warning, or followed when asked; every file and
// directory read is noted in inputs.
class Collector {
public:
  explicit Collector(bool followLinks) : followLinks_(followLinks) {}

  std::vector<Source> sources;
  std::vector<std::string> errors;
  InputSet inputs;

  void addPath(const std::string &path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      errors.push_back("cannot read " + printablePath(path) + ": " +
                       std::strerror(errno));
      return;
    }
    if (S_ISLNK(st.st_mode) && !follow(path, st))
      return;
    if (S_ISDIR(st.st_mode)) {
      ancestors_.clear();
      walk(path, "", st);
    } else if (S_ISREG(st.st_mode)) {
      // The name is stored as it stands, as a name found in a directory is.
      const std::string name = baseName(path);
      if (nameFits(name, path))
        addFile(path, name, st);
    } else {
      errors.push_back("not a regular file or directory: " +
                       printablePath(path));
    }
  }

private:
  bool followLinks_;
  std::vector<std::pair<dev_t, ino_t>> ancestors_;

  // For a symbolic link: true with st describing its target when links are
  // followed and the target is there; otherwise it is skipped with a warning.
  bool follow(const std::string &path, struct stat &st) {
    if (::stat(path.c_str(), &st) != 0) {
      warn("skipping symbolic link " + printablePath(path) + ": " +
           std::strerror(errno));
      return false;
    }
    if (!followLinks_) {
      warn("skipping symbolic link " + printablePath(path) +
           " (--follow-links follows it)");
      return false;
    }
    return true;
  }

  // A name of the host that can be stored: the archive's separator is the
  // backslash, so a backslash inside a name would make directories of it.
  bool nameFits(const std::string &name, const std::string &path) {
    if (name.find('\\') == std::string::npos)
      return true;
    errors.push_back("a name holding a backslash, the archive's directory "
                     "separator: " +
                     printablePath(path));
    return false;
  }

  void addFile(const std::string &path, const std::string &name,
               const struct stat &st) {
    inputs.add(path, st);
    sources.push_back(sourceOf(path, name, st));
  }

  void walk(const std::string &dir, const std::string &prefix,
            const struct stat &dirStat) {
    for (const auto &a : ancestors_)
      if (a.first == dirStat.st_dev && a.second == dirStat.st_ino) {
        errors.push_back("directory loop at " + printablePath(dir));
        return;
      }
    inputs.add(dir, dirStat);
    DIR *d = opendir(dir.c_str());
    if (!d) {
      errors.push_back("cannot read " + printablePath(dir) + ": " +
                       std::strerror(errno));
      return;
    }
    std::vector<std::string> names;
    while (const dirent *e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..")
        names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());

    ancestors_.emplace_back(dirStat.st_dev, dirStat.st_ino);
    const std::string base = dir.back() == '/' ? dir : dir + "/";
    for (const std::string &n : names) {
      const std::string path = base + n;
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0) {
        errors.push_back("cannot read " + printablePath(path) + ": " +
                         std::strerror(errno));
        continue;
      }
      if (S_ISLNK(st.st_mode) && !follow(path, st))
        continue;
      if (!nameFits(n, path))
        continue;
      if (S_ISDIR(st.st_mode))
        walk(path, prefix + n + "\\", st);
      else if (S_ISREG(st.st_mode))
        addFile(path, prefix + n, st);
      else
        errors.push_back("not a regular file or directory: " +
                         printablePath(path));
    }
    ancestors_.pop_back();
  }
};

bool isDosName(const std::string &name) {
  size_t start = 0;
  for (;;) {
    const size_t cut = name.find('\\', start);
    if (!isDos83Name(name.substr(start, cut - start)))
      return false;
    if (cut == std::string::npos)
      return true;
    start = cut + 1;
  }
}

std::string upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z')
      c = (char)(c - 'a' + 'A');
  return s;
}

// Everything the archive cannot hold, one line each.
void checkMembers(const std::vector<Source> &members, bool forDos,
                  std::vector<std::string> &errors) {
  std::map<std::string, const Source *> seen;
  for (const Source &m : members) {
    if (m.name.size() > kMaxNameLength)
      errors.push_back("name longer than " + std::to_string(kMaxNameLength) +
                       " bytes: " + printablePath(m.name));
    if (m.size >= kMaxMemberSize)
      errors.push_back("2 GiB or more, more than a member holds: " +
                       printablePath(m.path));
    if (forDos && !isDosName(m.name) && m.name != kMessageName)
      errors.push_back("not a DOS 8.3 name: " + printablePath(m.name));
    // DOS names do not tell case apart; a second member of the same name
    // would overwrite the first.
    const std::string key = forDos ? upper(m.name) : m.name;
    const auto found = seen.find(key);
    if (found != seen.end())
      errors.push_back("two members named " + printablePath(m.name) + ": " +
                       printablePath(found->second->path) + " and " +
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
// as "notes.txt" and "c:" as nothing at all.
std::string storedNameProblem(const std::string &name, size_t *after) {
  std::string problem;
  size_t component = 0;
  for (size_t i = 0; i < name.size() && problem.empty(); i++) {
    if (i == component && i + 1 < name.size() && name[i + 1] == ':') {
      problem = "a name that the extractors read as a drive (a character and "
                "a colon at its front), which they drop";
    } else if (name[i] == '\\') {
      component = i + 1;
    } else if (isLeadByte((uint8_t)name[i]) && i + 1 < name.size()) {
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
void checkOrdinaryName(const Source &m, std::vector<std::string> &errors,
                       std::set<std::string> &said) {
  size_t after;
  const std::string problem = storedNameProblem(m.name, &after);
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

// A special member (message or batch) from a file of any name.
void addSpecial(const std::string &path, const char *name,
                std::vector<Source> &out, InputSet &inputs,
                std::vector<std::string> &errors) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    errors.push_back("cannot read " + printablePath(path) + ": " +
                     std::strerror(errno));
    return;
  }
  if (!S_ISREG(st.st_mode))
    errors.push_back("not a regular file: " + printablePath(path));
  else
    out.push_back(sourceOf(path, name, st));
  inputs.add(path, st);
}

} // namespace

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

void makeArchive(const MakeOptions &options) {
  std::vector<std::string> errors;
  Collector collect(options.followLinks);
  std::vector<Source> members;
  if (!options.messageFile.empty())
    addSpecial(options.messageFile, kMessageName, members, collect.inputs,
               errors);
  for (const std::string &path : options.paths)
    collect.addPath(path);
  errors.insert(errors.end(), collect.errors.begin(), collect.errors.end());
  std::set<std::string> said;
  for (const Source &s : collect.sources)
    checkOrdinaryName(s, errors, said);
  members.insert(members.end(), collect.sources.begin(), collect.sources.end());
  if (!options.autorunFile.empty())
    addSpecial(options.autorunFile, kBatchName, members, collect.inputs,
               errors);
  checkKeyword(options.keyword, errors);
  const MemberClock clock(options.mtime, std::getenv("SOURCE_DATE_EPOCH"),
                          errors);

  Bytes stub;
  std::string stubPath;
  try {
    stubPath = resolveStub(options.stub);
    stub = readWholeFile(stubPath);
    checkStub(stub);
  } catch (const std::exception &e) {
    errors.push_back(std::string("stub: ") + e.what());
  }
  collect.inputs.add(stubPath);
  const std::string refused = collect.inputs.refusal(options.output);
  if (!refused.empty())
    errors.push_back(refused);
  const bool forDos =
      executableImageOf(stub.data(), stub.size()).kind == ExecutableKind::mz;
  checkMembers(members, forDos, errors);

  if (!errors.empty()) {
    std::string text = "cannot make " + printablePath(options.output) + ":";
    for (const std::string &e : errors)
      text += "\n  " + e;
    throw std::runtime_error(text);
  }

  // The extractor takes its free word from a command line split at blanks,
  // where a leading switch character starts options instead.
  const std::string &k = options.keyword;
  if (k.find_first_of(" \t\r") != std::string::npos || k[0] == '-' ||
      k[0] == '/')
    std::fprintf(stderr, "sfxtool: warning: the keyword cannot be typed as "
                         "one word on the extractor's command line\n");

  const bool toStandardOutput = isStandardOutput(options.output);
  const Bytes patched = patchStub(stub, defaultFallbackName(options.output));

  uint64_t total = 0;
  for (const Source &s : members)
    total += s.size;
  Progress progress("packing", total, options.quiet);
  progress.advance(0); // shown from the start
  AtomicFile out(options.output, kProgramMode);
  out.write(patched);
  out.write(reinterpret_cast<const uint8_t *>(options.keyword.c_str()),
            options.keyword.size() + 1);
  {
    std::vector<PackFile> files;
    for (const Source &s : members)
      files.push_back({s.path, s.size});
    const unsigned cores = std::thread::hardware_concurrency();
    Packer packer(files,
                  {options.store, options.level,
                   options.threads ? options.threads : std::max(1u, cores)});
    for (size_t i = 0; i < members.size(); i++) {
      const Source &s = members[i];
      uint16_t date, time;
      clock.dateTime(s.mtime, date, time);
      const uint8_t attribute =
          kArchiveAttribute | (s.readOnly ? kReadOnlyAttribute : 0);
      packer.write(i, out, [&](const PackedData &d) {
        return encodeMemberHeader(s.name, d.method, d.packedSize, d.size, time,
                                  date, attribute, d.crc);
      });
      progress.advance(s.size);
    }
  }
  // The keyword to the end byte.
  const uint64_t payload = out.position() + 1 - patched.size();
  const uint8_t endByte = 0;
  out.write(&endByte, 1);
  out.commit();
  progress.finish();

  // The archive itself may be on standard output.
  if (!options.quiet)
    std::fprintf(out.onStandardOutput() ? stderr : stdout,
                 "Made %s: %zu member%s, %llu bytes in a payload of %llu "
                 "(%s extractor%s)\n",
                 toStandardOutput ? "the archive on standard output"
                                  : printablePath(options.output).c_str(),
                 members.size(), members.size() == 1 ? "" : "s",
                 (unsigned long long)total, (unsigned long long)payload,
                 forDos                                ? "DOS"
                 : stub.size() >= 4 && stub[0] == 0x7F ? "host"
                                                       : "other",
                 options.keyword.empty() ? "" : ", with a keyword");
}
