#include "platform/host/PathWalk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A directory is only ever a place to look things up in.
#ifdef O_PATH
static const int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
static const int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void Descriptor::reset() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
}

static std::string withoutSeparatorAtEnd(std::string text) {
  while (text.size() > 1 && (text.back() == '\\' || text.back() == '/'))
    text.pop_back();
  return text;
}

static bool isDirectory(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

PathWalk walkBelow(const std::string &base, const std::string &below,
                   const std::string &shown) {
  PathWalk walk;
  if (base.empty()) {
    walk.dir = Descriptor(AT_FDCWD);
  } else {
    const int fd = ::open(base.c_str(), kDirectoryFlags);
    if (fd < 0) {
      walk.end = errno == ENOENT ? WalkEnd::missing : WalkEnd::refused;
      walk.problem = withoutSeparatorAtEnd(shown.substr(0, base.size())) +
                     ": " + std::strerror(errno);
      return walk;
    }
    walk.dir = Descriptor(fd);
  }

  size_t start = 0;
  for (;;) {
    while (start < below.size() && below[start] == '/')
      start++;
    const size_t cut = below.find('/', start);
    if (cut == std::string::npos) {
      walk.name = below.substr(start);
      walk.end = WalkEnd::reached;
      return walk;
    }
    const std::string part = below.substr(start, cut - start);
    const std::string named = shown.substr(0, base.size() + cut);
    walk.end = WalkEnd::refused;
    if (part == "." || part == "..") {
      walk.problem = named + " is not a directory below the output directory";
      return walk;
    }
    const int fd =
        ::openat(walk.dir.get(), part.c_str(), kDirectoryFlags | O_NOFOLLOW);
    if (fd < 0 || !isDirectory(fd)) {
      const int error = fd < 0 ? errno : ENOTDIR;
      if (fd >= 0)
        ::close(fd);
      struct stat st;
      if (fstatat(walk.dir.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) !=
          0) {
        if (errno == ENOENT)
          walk.end = WalkEnd::missing;
        walk.problem = named + ": " + std::strerror(errno);
      } else if (S_ISLNK(st.st_mode)) {
        walk.problem = named + " is a symbolic link";
      } else if (!S_ISDIR(st.st_mode)) {
        walk.problem = named + " is not a directory";
      } else {
        walk.problem = named + ": " + std::strerror(error);
      }
      return walk;
    }
    walk.dir = Descriptor(fd);
    start = cut + 1;
  }
}
