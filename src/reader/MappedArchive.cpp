/*
 * Maps an archive file read-only and private so its bytes are read through the base image's data
 * pointer, and lets a reader give back pages it has passed. Both constructors go through map,
 * which records the size and sets data only when there is something to map. The destructor unmaps.
 */
#include "reader/MappedArchive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "names/ControlEscapes.h"
#include "reader/FileRead.h"

MappedArchive::MappedArchive(const std::string &path)
    : ArchiveImage(nullptr, 0) {
  struct stat st;
  const int fd = openRegularFile(path, st);
  // The mapping outlives its descriptor, so fd is closed on both paths, and the catch closes it
  // before the error goes on.
  try {
    map(fd, (size_t)st.st_size, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

MappedArchive::MappedArchive(int fd, size_t size, const std::string &name)
    : ArchiveImage(nullptr, 0) {
  map(fd, size, name);
}

void MappedArchive::map(int fd, size_t size, const std::string &name) {
  size_ = size;
  // mmap refuses a length of 0, so an empty file is left unmapped with data null.
  if (size_ == 0)
    return;
  mapping_ = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapping_ == MAP_FAILED) {
    mapping_ = nullptr;
    throw std::runtime_error("cannot read " + printablePath(name) + ": " +
                             std::strerror(errno));
  }
  data_ = static_cast<const uint8_t *>(mapping_);
}

void MappedArchive::forget(size_t offset) const {
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  // Only whole pages before offset are dropped. With 4096-byte pages, an offset of 10000 drops the
  // first 8192 bytes, and an offset below one page drops nothing.
  if (mapping_ && offset >= page)
    madvise(mapping_, offset / page * page, MADV_DONTNEED);
}

void MappedArchive::copyTo(ByteSink &out, size_t offset) const {
  const size_t kPiece = 4 << 20;
  for (size_t at = offset; at < size_; at += kPiece) {
    out.write(data_ + at, std::min(kPiece, size_ - at));
    // forget(at) drops only what lies before the piece just written, so each piece's pages are
    // given back one round later. The first round, at offset 0, drops nothing.
    forget(at);
  }
}

MappedArchive::~MappedArchive() {
  if (mapping_)
    munmap(mapping_, size_);
}
