/*
 * File handling for building self-extracting files: reading whole regular files, writing outputs
 * through a temporary file that is renamed into place, refusing outputs that would overwrite an
 * input, finding and filling the stub's patch block, and checking that a payload reads through to
 * its end. wrapPayload runs these in order. It refuses a clashing output, checks the payload,
 * patches the stub, then writes stub and payload and commits the result as executable.
 */
#include "tool/StubFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/Keyword.h"
#include "archive/StubInfo.h"
#include "tool/ArchiveImage.h"
#include "tool/MemberScan.h"

int openRegularFile(const std::string &path, struct stat &st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error("cannot open " + path + ": " +
                             std::strerror(errno));
  // fstat on the open descriptor judges the file actually opened, not whatever the path names
  // afterwards.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error("not a regular file: " + path);
  }
  return fd;
}

Bytes readWholeFile(const std::string &path) {
  struct stat st;
  const int fd = openRegularFile(path, st);
  // Sized from fstat but read until end of file. A file that grew gets 64 KiB more room at a time,
  // and the final resize drops room a shrunken file left unused.
  Bytes data((size_t)st.st_size);
  size_t done = 0;
  for (;;) {
    if (done == data.size())
      data.resize(done + 65536); // the file grew since fstat
    const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      throw std::runtime_error("cannot read " + path + ": " +
                               std::strerror(error));
    }
    if (n == 0)
      break;
    done += (size_t)n;
  }
  ::close(fd);
  data.resize(done);
  return data;
}

bool isStandardOutput(const std::string &path) { return path == "-"; }

// The file a path names once its symbolic links are followed, whether it
// exists or not: a link's own name is never replaced, its target is.
static std::string followLinks(const std::string &name) {
  std::string path = name;
  // Follows at most 40 links and then reports ELOOP, as for a cycle. A target that fills the whole
  // buffer also ends in ELOOP.
  for (int hops = 0; hops < 40; hops++) {
    char buffer[4096];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    if (n < 0)
      return path; // not a link, or nothing there yet
    if ((size_t)n == sizeof buffer)
      break;
    std::string target(buffer, (size_t)n);
    const size_t cut = path.rfind('/');
    // A relative target is taken from the link's own directory; for example, a link out/a pointing
    // to b gives out/b.
    if (target[0] != '/' && cut != std::string::npos)
      target = path.substr(0, cut + 1) + target;
    path = target;
  }
  throw std::runtime_error("cannot write " + name + ": " +
                           std::strerror(ELOOP));
}

// Three cases. "-" writes straight to standard output. An existing file that is neither regular
// nor a directory is opened and written in place. Anything else gets a new temporary next to the
// link-resolved target, renamed over it on commit.
AtomicFile::AtomicFile(const std::string &path) : name_(path) {
  if (isStandardOutput(path)) {
    fd_ = STDOUT_FILENO;
    return;
  }
  const std::string target = followLinks(path);
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode))
      throw std::runtime_error("cannot write " + name_ + ": " +
                               std::strerror(EISDIR));
    // A device or a fifo: there is nothing to replace, and renaming over it
    // would put a file where the device was.
    fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0)
      throw std::runtime_error("cannot write " + name_ + ": " +
                               std::strerror(errno));
    return;
  }
  // The temporary sits beside the target, so the rename in commit stays within one file system.
  std::string temp = target + ".tmpXXXXXX";
  fd_ = mkostemp(&temp[0], O_CLOEXEC);
  if (fd_ < 0)
    throw std::runtime_error("cannot create " + name_ + ": " +
                             std::strerror(errno));
  target_ = target;
  temp_ = temp;
}

AtomicFile::~AtomicFile() {
  // Standard output is never closed here. An uncommitted temporary is closed and removed, so the
  // target is left untouched.
  if (fd_ < 0 || fd_ == STDOUT_FILENO)
    return;
  ::close(fd_);
  if (!temp_.empty())
    ::unlink(temp_.c_str());
}

void AtomicFile::write(const uint8_t *bytes, size_t count) {
  while (count != 0) {
    const ssize_t n = ::write(fd_, bytes, count);
    if (n < 0 && errno == EINTR)
      continue;
    // A write of 0 bytes is reported as EIO instead of being retried forever.
    if (n <= 0)
      throw std::runtime_error("cannot write " + name_ + ": " +
                               std::strerror(n < 0 ? errno : EIO));
    bytes += n;
    count -= (size_t)n;
  }
}

void AtomicFile::commit(bool executable) {
  const int fd = fd_;
  // fd_ is cleared first, so the destructor will not close the descriptor again even if commit
  // throws. On failure below, the temporary is unlinked here instead.
  fd_ = -1;
  if (fd == STDOUT_FILENO)
    return;
  if (temp_.empty()) {
    if (::close(fd) != 0)
      throw std::runtime_error("cannot write " + name_ + ": " +
                               std::strerror(errno));
    return;
  }
  int error = 0;
  // mkostemp creates the file with mode 0600. The final mode is set before the rename, so the
  // target never appears with that mode.
  if (::fchmod(fd, executable ? 0755 : 0644) != 0)
    error = errno;
  if (::close(fd) != 0 && error == 0)
    error = errno;
  // The rename is skipped after an earlier error, and the temporary is then removed below.
  if (error == 0 && std::rename(temp_.c_str(), target_.c_str()) != 0)
    error = errno;
  if (error != 0) {
    ::unlink(temp_.c_str());
    throw std::runtime_error("cannot write " + name_ + ": " +
                             std::strerror(error));
  }
}

void InputSet::add(const std::string &path, const struct stat &st) {
  // Keyed by device and inode, so two spellings of one file give the same key.
  entries_.emplace(std::make_pair(st.st_dev, st.st_ino),
                   Entry{path, S_ISDIR(st.st_mode)});
}

void InputSet::add(const std::string &path) {
  struct stat st;
  // A path that cannot be stat'ed is not recorded.
  if (::stat(path.c_str(), &st) == 0)
    add(path, st);
}

std::string InputSet::refusal(const std::string &output) const {
  if (isStandardOutput(output))
    return std::string();
  const std::string target = followLinks(output);
  struct stat st;
  // Compared through the resolved target, so a link that points at an input is caught too.
  if (::stat(target.c_str(), &st) == 0) {
    const auto found = entries_.find(std::make_pair(st.st_dev, st.st_ino));
    if (found != entries_.end())
      return std::string("the output is the input ") +
             (found->second.directory ? "directory " : "") + found->second.path;
  }
  // The directory the output goes into, and every one above it.
  const size_t cut = target.rfind('/');
  // For example, "out.exe" gives ".", "/x" gives "/", and "a/b/c" gives "a/b".
  const std::string parent = cut == std::string::npos ? "."
                             : cut == 0               ? "/"
                                                      : target.substr(0, cut);
  // realpath resolves links and "..", so the walk below climbs the real parents. Each step drops
  // the last component: /home/u/d, then /home/u, then /home, then /.
  char *resolved = realpath(parent.c_str(), nullptr);
  if (!resolved)
    return std::string(); // nowhere to write it: the writing will say so
  std::string dir = resolved;
  std::free(resolved);
  for (;;) {
    if (::stat(dir.c_str(), &st) == 0) {
      const auto found = entries_.find(std::make_pair(st.st_dev, st.st_ino));
      if (found != entries_.end() && found->second.directory)
        return "the output lies inside the input directory " +
               found->second.path;
    }
    if (dir == "/")
      return std::string();
    const size_t up = dir.rfind('/');
    dir = up == 0 ? "/" : dir.substr(0, up);
  }
}

// Tests every offset, so a second block anywhere in the stub, overlapping or not, is refused.
size_t findStubInfo(const Bytes &stub) {
  size_t found = SIZE_MAX;
  const uint8_t *begin = stub.data();
  for (size_t i = 0; i + kStubInfoSize <= stub.size(); i++) {
    if (std::memcmp(begin + i, kStubMagic, sizeof kStubMagic) != 0)
      continue;
    if (found != SIZE_MAX)
      throw std::runtime_error("the stub holds more than one patch block");
    found = i;
  }
  if (found == SIZE_MAX)
    throw std::runtime_error("not an extractor stub: no patch block found");
  return found;
}

uint32_t stubPayloadOffset(const Bytes &file, size_t infoOffset) {
  // Little-endian 32 bits; for example, bytes 00 10 00 00 give 4096.
  const uint8_t *p = file.data() + infoOffset + kStubOffsetField;
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
         (uint32_t)p[3] << 24;
}

// Accepts a base of one to eight bytes with an optional extension of one to three. For example,
// SETUP.EXE and README pass, while .PROFILE, NAME. and A.B.C fail.
bool isDos83Name(const std::string &name) {
  static const char kRefused[] = " \"*+,/:;<=>?[\\]|";
  size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext =
      dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 ||
      (dot != std::string::npos && ext.empty()) ||
      ext.find('.') != std::string::npos)
    return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || (std::strchr(kRefused, c) && c != 0))
      return false;
  return true;
}

Bytes patchStub(const Bytes &stub, const std::string &fallbackName) {
  if (fallbackName.size() >= kFallbackNameSize)
    throw std::runtime_error("fallback name longer than 12 bytes: " +
                             fallbackName);
  if (stub.size() > UINT32_MAX)
    throw std::runtime_error("stub too large");
  const size_t info = findStubInfo(stub);
  Bytes out(stub);
  const uint32_t offset = (uint32_t)stub.size();
  // Little-endian, as stubPayloadOffset reads it. The offset is the stub's own length because the
  // payload follows it directly.
  for (int i = 0; i < 4; i++)
    out[info + kStubOffsetField + i] = (uint8_t)(offset >> (8 * i));
  uint8_t *name = out.data() + info + kStubFallbackNameField;
  // The field is zeroed first, so a shorter name keeps nothing of the old one and ends in a zero
  // byte.
  std::memset(name, 0, kFallbackNameSize);
  std::memcpy(name, fallbackName.data(), fallbackName.size());
  return out;
}

static std::string ownDirectory() {
  char buffer[4096];
  // /proc/self/exe gives the running program's path on Linux. When it cannot be read, the current
  // directory is used.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0)
    return ".";
  std::string path(buffer, (size_t)n);
  const size_t cut = path.rfind('/');
  return cut == std::string::npos ? "." : path.substr(0, cut);
}

// host and dos name stubs expected beside the program; any other value is taken as a path.
std::string resolveStub(const std::string &stub) {
  if (stub == "host")
    return ownDirectory() + "/sfxstub";
  if (stub == "dos")
    return ownDirectory() + "/SFXSTUB.EXE";
  return stub;
}

// Why the payload is not one the extractor reads through to its end, or
// empty: a keyword closed by a zero byte within its area, then members whose
// headers the extractor accepts and whose data lie inside the file, up to the
// end byte or the file's end, and nothing behind the end byte.
static std::string payloadFault(const ArchiveImage &image) {
  const uint8_t *data = image.data();
  const size_t size = image.size();
  // The keyword needs a zero byte within the first kKeywordAreaSize bytes, or within the file when
  // the file is shorter.
  const size_t area = std::min<size_t>(size, kKeywordAreaSize);
  if (!data || !std::memchr(data, 0, area))
    return size < kKeywordAreaSize
               ? "the file ends at byte " + std::to_string(size) +
                     " inside the keyword"
               : "no zero byte closes the keyword within its " +
                     std::to_string(kKeywordAreaSize) + " bytes";
  // The whole image is read as a bare payload starting at offset 0.
  MemberScanner scan(image, {ArchiveKind::barePayload, 0});
  auto header = std::make_unique<MemberHeader>();
  MemberEntry entry;
  while (scan.next(*header, entry)) {
    const uint64_t end = (uint64_t)entry.dataOffset + entry.packedSize;
    if (end > size)
      return "the data of " + printableName(entry.name) + " (header at byte " +
             std::to_string(entry.headerOffset) + ") runs to byte " +
             std::to_string(end) + ", past the file's end at byte " +
             std::to_string(size);
    // Skips the member's data so that the next header is read right behind it. A packed size that
    // runs past the file's end has already returned above.
    scan.dos().setPosition((size_t)end);
  }
  const std::string at = std::to_string(scan.endOffset());
  switch (scan.end()) {
  case ScanEnd::damagedHeader:
    return "damaged member header at byte " + at;
  case ScanEnd::cutShort:
    return "the file ends inside the member header at byte " + at;
  case ScanEnd::endByte:
    // The end byte must be the file's last byte. For example, an end byte at 999 in a 1002-byte
    // file leaves 2 bytes behind it.
    if (scan.endOffset() + 1 != size) {
      const size_t behind = size - scan.endOffset() - 1;
      return std::to_string(behind) + (behind == 1 ? " byte" : " bytes") +
             " behind the end byte at byte " + at;
    }
    return std::string();
  // A file that simply ends after its last member is accepted.
  case ScanEnd::endOfFile:
    break;
  }
  return std::string();
}

void wrapPayload(const std::string &payload, const std::string &stub,
                 const std::string &output, const std::string &fallbackName,
                 bool force) {
  const std::string stubPath = resolveStub(stub);
  InputSet inputs;
  inputs.add(payload);
  inputs.add(stubPath);
  // Checked before any file is opened for writing.
  const std::string refused = inputs.refusal(output);
  if (!refused.empty())
    throw std::runtime_error("cannot write " + output + ": " + refused);

  const ArchiveImage image(payload);
  const std::string fault = payloadFault(image);
  // force skips only the payload check; stub and output errors still throw.
  if (!fault.empty() && !force)
    throw std::runtime_error(payload + " is not a sound payload: " + fault +
                             " (--force wraps it anyway)");
  const Bytes patched = patchStub(readWholeFile(stubPath), fallbackName);
  AtomicFile out(output);
  out.write(patched);
  out.write(image.data(), image.size());
  // Committed with mode 0755, so the result can be run.
  out.commit(true);
}
