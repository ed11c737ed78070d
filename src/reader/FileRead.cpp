/*
 * Reads the files the tool is given. openRegularFile refuses anything but a regular file with
 * FileRefused; readWholeFile takes fstat's size as its first buffer and calls readSome until a
 * read returns 0, closing the descriptor on every way out; readSome retries reads that a signal
 * interrupted.
 */
#include "reader/FileRead.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "names/ControlEscapes.h"

int openRegularFile(const std::string &path, struct stat &st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw FileRefused(FileFault::cannotOpen, "cannot open " +
                                                 printablePath(path) + ": " +
                                                 std::strerror(errno));
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw FileRefused(FileFault::cannotOpen,
                      "not a regular file: " + printablePath(path));
  }
  return fd;
}

Bytes readWholeFile(const std::string &path) {
  struct stat st;
  const int fd = openRegularFile(path, st);
  Bytes data((size_t)st.st_size);
  size_t done = 0;
  try {
    for (;;) {
      // A full buffer is not the end, only a read of 0 is, so a file that grew gets more room; one
      // that shrank stops early and is cut to what was read.
      if (done == data.size())
        data.resize(done + 65536); // the file grew since fstat
      const size_t n =
          readSome(fd, data.data() + done, data.size() - done, path);
      if (n == 0)
        break;
      done += n;
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  data.resize(done);
  return data;
}

size_t readSome(int fd, uint8_t *to, size_t max, const std::string &name) {
  for (;;) {
    const ssize_t n = ::read(fd, to, max);
    if (n >= 0)
      return (size_t)n;
    if (errno != EINTR)
      throw std::runtime_error("cannot read " + printablePath(name) + ": " +
                               std::strerror(errno));
  }
}
