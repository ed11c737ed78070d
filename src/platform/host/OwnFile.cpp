#include "platform/host/OwnFile.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/StubInfo.h"

namespace {

// Where the length bytes of wanted first stand in the size bytes of in, or
// a null pointer. A plain search: the C library's memmem is larger than the
// rest of this file, and this runs once.
const uint8_t *findBytes(const uint8_t *in, size_t size, const uint8_t *wanted,
                         size_t length) {
  for (size_t at = 0; length <= size && at <= size - length; at++)
    if (memcmp(in + at, wanted, length) == 0)
      return in + at;
  return nullptr;
}

// A hex number at text, up to the first byte that is no hex digit; false
// when none is there.
bool readHex(const char *&text, uintptr_t &value) {
  value = 0;
  const char *start = text;
  for (;; text++) {
    const char c = *text;
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0)
      return text != start;
    value = value << 4 | (uintptr_t)digit;
  }
}

// One line of the maps, zero-terminated without its line feed: "low-high
// perms offset device inode   path", the path with a line feed shown as
// "\012". True when the line covers at, its path (if any) in path.
bool mapsLineCovers(const char *line, uintptr_t at, PathText &path) {
  uintptr_t low, high;
  if (!readHex(line, low) || *line++ != '-' || !readHex(line, high) ||
      at < low || at >= high)
    return false;
  for (int field = 0; field < 4; field++) { // perms, offset, device, inode
    while (*line == ' ')
      line++;
    while (*line && *line != ' ')
      line++;
  }
  while (*line == ' ')
    line++;
  path.clear();
  if (*line != '/')
    return true;
  for (; *line; line++) {
    if (strncmp(line, "\\012", 4) == 0) {
      path.add('\n');
      line += 3;
    } else {
      path.add(*line);
    }
  }
  return true;
}

void checkOpened(int fd, const struct stat &st, const uint8_t *block,
                 OwnFileProblem &problem) {
  const uint32_t offset = payloadOffsetIn(block);
  if (st.st_size <= (off_t)offset) {
    problem.add("no archive behind the extractor: the file has ")
        .addNumber((uint64_t)st.st_size)
        .add(" bytes, the archive starts at byte ")
        .addNumber(offset);
    return;
  }
  void *mapped =
      offset ? mmap(nullptr, offset, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
  if (mapped == MAP_FAILED) {
    problem.add("cannot be read");
    return;
  }
  const uint8_t *front = static_cast<const uint8_t *>(mapped);
  // The magic as the block holds it: the extractor holds it once, in its
  // block, for the tool to find.
  const uint8_t *first = findBytes(front, offset, block, kStubOffsetField);
  if (!first || front + offset - first < kStubInfoSize ||
      memcmp(first, block, kStubInfoSize) != 0)
    problem.add("not this extractor's file: the block in front of the "
                "archive differs");
  if (mapped)
    munmap(mapped, offset);
}

} // namespace

bool fileMappedAt(const volatile void *address, PathText &path) {
  path.clear();
  const uintptr_t at = (uintptr_t)address;
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  // Lines longer than the buffer hold a path too long to open anyway: they
  // are passed over.
  static const size_t kRoom = 3 * PATH_MAX + 128;
  char line[kRoom + 1];
  size_t length = 0;
  bool tooLong = false, found = false, done = false;
  char chunk[4096];
  while (!done) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    for (ssize_t i = 0; i < n && !done; i++) {
      if (chunk[i] != '\n') {
        if (length < kRoom)
          line[length++] = chunk[i];
        else
          tooLong = true;
        continue;
      }
      line[length] = '\0';
      if (!tooLong && mapsLineCovers(line, at, path)) {
        found = !path.empty() && path.whole();
        done = true;
      }
      length = 0;
      tooLong = false;
    }
  }
  ::close(fd);
  if (!found)
    path.clear();
  return found;
}

void findOwnFile(const char *argv0, PathText &path) {
  if (fileMappedAt(stubInfo, path))
    return;
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  path.clear();
  if (n > 0)
    path.add(buffer, (size_t)n);
  else if (argv0)
    path.add(argv0);
}

bool checkOwnFile(const char *path, const uint8_t *block,
                  OwnFileProblem &problem) {
  problem.clear();
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  checkOpened(fd, st, block, problem);
  ::close(fd);
  return true;
}
