// An archive file mapped into memory whole. Read through, its pages are given
// back behind the reading and come from the file again if they are looked at.
#pragma once

#include <string>

#include "reader/ArchiveImage.h"

class ByteSink;

class MappedArchive : public ArchiveImage {
public:
  explicit MappedArchive(const std::string &path); // throws
  // The regular file of size bytes open on fd, which stays open; name says
  // what failed.
  MappedArchive(int fd, size_t size, const std::string &name); // throws
  ~MappedArchive() override;

  void forget(size_t offset) const override;
  // Writes the bytes from offset on to out, a piece at a time, forgetting
  // them behind.
  void copyTo(ByteSink &out, size_t offset) const;

private:
  void map(int fd, size_t size, const std::string &name);

  void *mapping_ = nullptr;
};
