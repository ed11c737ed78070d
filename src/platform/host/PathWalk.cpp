/*
 * Opens the base directory, then goes down through below one component at a time with openat and
 * O_NOFOLLOW, each new descriptor replacing the last in walk.dir, so only one directory is held
 * open at a time. On a failure, fstatat looks at the entry itself to tell a missing entry, a
 * symbolic link and a non-directory apart, both for walk.end and for the message in walk.problem.
 */
#include "platform/host/PathWalk.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// A directory is only ever a place to look things up in.
#ifdef O_PATH
static const int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
// Without O_PATH a directory is opened for reading, which needs read permission on it.
static const int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

void Descriptor::reset(int fd) {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = fd;
}

static bool isDirectory(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

void walkBelow(const char *base, const char *below, const char *shown,
               PathWalk &walk) {
  walk.end = WalkEnd::missing;
  walk.name.clear();
  walk.problem.clear();
  const size_t baseLength = strlen(base);
  if (baseLength == 0) {
    walk.dir.reset(AT_FDCWD);
  } else {
    const int fd = ::open(base, kDirectoryFlags);
    if (fd < 0) {
      const int error = errno;
      // Only ENOENT counts as missing; any other error, such as EACCES, refuses the walk.
      walk.end = error == ENOENT ? WalkEnd::missing : WalkEnd::refused;
      // The base as shown, without the separators at its end.
      size_t shownBase = strnlen(shown, baseLength);
      // Stopping at one byte keeps a lone "/" as the root; "out//" is shown as "out".
      while (shownBase > 1 &&
             (shown[shownBase - 1] == '\\' || shown[shownBase - 1] == '/'))
        shownBase--;
      walk.problem.add(shown, shownBase).add(": ").add(strerror(error));
      walk.dir.reset();
      return;
    }
    walk.dir.reset(fd);
  }

  const size_t belowLength = strlen(below);
  size_t start = 0;
  for (;;) {
    // A run of separators counts as one: for "a//b", start moves from 2 to 3 once "a" is opened.
    while (start < belowLength && below[start] == '/')
      start++;
    const char *slash = strchr(below + start, '/');
    // The last component is never opened; it is empty when below ends with '/'.
    if (!slash) {
      walk.name.add(below + start);
      walk.end = WalkEnd::reached;
      return;
    }
    const size_t cut = (size_t)(slash - below);
    PathText part;
    part.add(below + start, cut - start);
    FixedText<PATH_MAX + 128> &problem = walk.problem;
    // The problem is written before each attempt, so that a failure already names the path up to
    // this component; shown is cut at the same byte count as base and below.
    problem.add(shown, strnlen(shown, baseLength + cut)); // the component
    walk.end = WalkEnd::refused;
    if (part.equals(".") || part.equals("..")) {
      problem.add(" is not a directory below the output directory");
      return;
    }
    const int fd =
        ::openat(walk.dir.get(), part.c_str(), kDirectoryFlags | O_NOFOLLOW);
    if (fd < 0 || !isDirectory(fd)) {
      const int error = fd < 0 ? errno : ENOTDIR;
      if (fd >= 0)
        ::close(fd);
      struct stat st;
      // openat failed or gave no directory, so the entry is looked at without following a link to
      // find out why.
      if (fstatat(walk.dir.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) !=
          0) {
        if (errno == ENOENT)
          walk.end = WalkEnd::missing;
        problem.add(": ").add(strerror(errno));
      } else if (S_ISLNK(st.st_mode)) {
        problem.add(" is a symbolic link");
      } else if (!S_ISDIR(st.st_mode)) {
        problem.add(" is not a directory");
      } else {
        problem.add(": ").add(strerror(error));
      }
      return;
    }
    // The component opened, so the text written for it is dropped before the next one.
    problem.clear();
    walk.dir.reset(fd);
    start = cut + 1;
  }
}
