// An archive file as the tool reads it: mapped into memory whole (read
// through, its pages are given back behind the reading), and
// recognised as one of the forms the tool makes: a self-extracting file (an
// extractor stub with its patch block filled in, followed by the payload) or
// a bare payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class AtomicFile;

enum class ArchiveKind { hostStub, dosStub, otherStub, barePayload };

// How the kind is shown to the user.
const char *kindName(ArchiveKind kind);

struct ArchiveLayout {
  ArchiveKind kind;
  size_t payloadStart; // file offset of the keyword
};

// A stub is known by its patch block, found under the rule of
// tool/PatchBlock.h. Stubs start with an executable header ("MZ" or ELF) and
// are recognised before a bare payload, whose first bytes are a keyword, a
// zero byte and a sound member header (or the end byte closing the file).
// Throws std::runtime_error for anything else.
ArchiveLayout recogniseArchive(const uint8_t *data, size_t size);

class ArchiveImage {
public:
  explicit ArchiveImage(const std::string &path); // throws
  ~ArchiveImage();
  ArchiveImage(const ArchiveImage &) = delete;
  ArchiveImage &operator=(const ArchiveImage &) = delete;

  const uint8_t *data() const { return data_; }
  size_t size() const { return size_; }
  // The bytes below offset are not needed for now: their pages are given
  // back, and read from the file again if they are looked at.
  void forget(size_t offset) const;
  // Writes the bytes from offset on to out, a piece at a time, forgetting
  // them behind.
  void copyTo(AtomicFile &out, size_t offset) const;

private:
  const uint8_t *data_ = nullptr;
  size_t size_ = 0;
  void *mapping_ = nullptr;
};
