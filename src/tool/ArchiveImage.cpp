#include "tool/ArchiveImage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/Keyword.h"
#include "archive/MemberHeader.h"
#include "tool/FileIo.h"
#include "tool/ImageDos.h"
#include "tool/PatchBlock.h"

const char *kindName(ArchiveKind kind) {
  switch (kind) {
  case ArchiveKind::hostStub:
    return "host extractor";
  case ArchiveKind::dosStub:
    return "DOS extractor";
  case ArchiveKind::otherStub:
    return "extractor of unknown kind";
  case ArchiveKind::barePayload:
    return "bare payload";
  }
  return "?";
}

static bool isBarePayload(const uint8_t *data, size_t size) {
  size_t p = 0;
  while (p < size && p < kKeywordAreaSize && data[p] != 0)
    p++;
  if (p == kKeywordAreaSize || p >= size)
    return false;
  p++;
  if (p < size && data[p] == 0)
    return p + 1 == size; // an empty archive: the end byte closes the file
  ImageDos dos(data, size);
  dos.setPosition(p);
  MemberHeader header;
  return readMemberHeader(dos, ImageDos::kArchive, header) == headerRead;
}

ArchiveLayout recogniseArchive(const uint8_t *data, size_t size) {
  const bool mz = size >= 2 && data[0] == 'M' && data[1] == 'Z';
  const bool elf = size >= 4 && std::memcmp(data,
                                            "\x7f"
                                            "ELF",
                                            4) == 0;
  const FoundBlock block = findFirstBlock(data, size);
  if ((mz || elf) && block.found && block.payloadOffset == 0)
    throw std::runtime_error("an extractor without a payload: its patch "
                             "block was never filled in");
  if ((mz || elf) && block.leadsToPayload)
    return {mz ? ArchiveKind::dosStub : ArchiveKind::hostStub,
            block.payloadOffset};
  if (isBarePayload(data, size))
    return {ArchiveKind::barePayload, 0};
  if (block.leadsToPayload)
    return {ArchiveKind::otherStub, block.payloadOffset};
  throw std::runtime_error("not a self-extracting archive or payload");
}

ArchiveImage::ArchiveImage(const std::string &path) {
  struct stat st;
  const int fd = openRegularFile(path, st);
  size_ = (size_t)st.st_size;
  if (size_ != 0) {
    mapping_ = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapping_ == MAP_FAILED) {
      const int error = errno;
      ::close(fd);
      mapping_ = nullptr;
      throw std::runtime_error("cannot read " + path + ": " +
                               std::strerror(error));
    }
    data_ = static_cast<const uint8_t *>(mapping_);
  }
  ::close(fd);
}

void ArchiveImage::forget(size_t offset) const {
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  if (mapping_ && offset >= page)
    madvise(mapping_, offset / page * page, MADV_DONTNEED);
}

void ArchiveImage::copyTo(AtomicFile &out, size_t offset) const {
  const size_t kPiece = 4 << 20;
  for (size_t at = offset; at < size_; at += kPiece) {
    out.write(data_ + at, std::min(kPiece, size_ - at));
    forget(at);
  }
}

ArchiveImage::~ArchiveImage() {
  if (mapping_)
    munmap(mapping_, size_);
}
