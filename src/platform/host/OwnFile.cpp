#include "platform/host/OwnFile.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "archive/StubInfo.h"

// A line of the maps: "low-high perms offset device inode   path", the path
// with a line feed shown as "\012".
std::string fileMappedAt(const volatile void *address) {
  const uintptr_t at = (uintptr_t)address;
  FILE *maps = std::fopen("/proc/self/maps", "re");
  if (!maps)
    return "";
  std::string found;
  char *line = nullptr;
  size_t size = 0;
  ssize_t length;
  while ((length = getline(&line, &size, maps)) > 0) {
    uintptr_t low, high;
    int pathAt = 0;
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %*s %*s %*s %*s %n", &low,
                    &high, &pathAt) < 2 ||
        pathAt == 0 || at < low || at >= high)
      continue;
    std::string path(line + pathAt, (size_t)length - (size_t)pathAt);
    if (!path.empty() && path.back() == '\n')
      path.pop_back();
    if (!path.empty() && path[0] == '/') {
      for (size_t i = 0; (i = path.find("\\012", i)) != std::string::npos; i++)
        path.replace(i, 4, "\n");
      found = path;
    }
    break;
  }
  std::free(line);
  std::fclose(maps);
  return found;
}

std::string findOwnFile(const char *argv0) {
  std::string own = fileMappedAt(stubInfo);
  if (!own.empty())
    return own;
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0)
    return std::string(buffer, (size_t)n);
  return argv0 ? argv0 : "";
}

static bool readAll(int fd, uint8_t *bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += (size_t)n;
  }
  return true;
}

static std::string checkOpened(int fd, const struct stat &st,
                               const uint8_t *block) {
  const uint32_t offset = payloadOffsetIn(block);
  if (st.st_size <= (off_t)offset)
    return "no archive behind the extractor: the file has " +
           std::to_string(st.st_size) + " bytes, the archive starts at byte " +
           std::to_string(offset);
  std::vector<uint8_t> front(offset);
  if (!readAll(fd, front.data(), front.size()))
    return "cannot be read";
  // The magic as the block holds it: the extractor holds it once, in its
  // block, for the tool to find.
  const auto first =
      std::search(front.begin(), front.end(), block, block + kStubOffsetField);
  if (front.end() - first < kStubInfoSize ||
      !std::equal(block, block + kStubInfoSize, first))
    return "not this extractor's file: the block in front of the archive "
           "differs";
  return "";
}

bool checkOwnFile(const std::string &path, const uint8_t *block,
                  std::string &problem) {
  problem.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  problem = checkOpened(fd, st, block);
  ::close(fd);
  return true;
}
