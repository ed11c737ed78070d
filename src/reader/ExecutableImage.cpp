#include "reader/ExecutableImage.h"

#include <cstring>

#include "archive/LittleEndian.h"

namespace {

const size_t kMzLastPageBytesAt = 2;
const size_t kMzPagesAt = 4;
const size_t kMzPageSize = 512;
const size_t kMzNewHeaderAt = 0x3C; // e_lfanew

// The end of everything a program's headers place in the file, grown one
// piece at a time; any piece outside the file makes the whole unknown.
class Extent {
public:
  explicit Extent(size_t size) : size_(size) {}

  void add(uint64_t offset, uint64_t length) {
    if (offset > size_ || length > size_ - offset) {
      sound_ = false;
      return;
    }
    if (offset + length > end_)
      end_ = (size_t)(offset + length);
  }
  size_t end() const { return sound_ ? end_ : 0; }

private:
  size_t size_;
  size_t end_ = 0;
  bool sound_ = true;
};

uint64_t le64(const uint8_t *p) {
  return le32(p) | (uint64_t)le32(p + 4) << 32;
}

// The 32- and 64-bit forms differ only in where the fields stand and how
// wide the offsets are.
struct ElfForm {
  size_t headerSize, phoffAt, phentsizeAt;
  size_t pOffsetAt, pFileszAt;
  bool wide;
};

const ElfForm kElf32 = {52, 0x1C, 0x2A, 4, 0x10, false};
const ElfForm kElf64 = {64, 0x20, 0x36, 8, 0x20, true};

// The loader reads the program headers alone: the section headers and the
// sections that no segment holds (symbols, notes for debuggers) are not part
// of the running image, and may follow it.
size_t elfImageEnd(const uint8_t *data, size_t size) {
  if (size < 6 || data[5] != 1) // little-endian only
    return 0;
  const ElfForm &f = data[4] == 2 ? kElf64 : kElf32;
  if ((data[4] != 1 && data[4] != 2) || size < f.headerSize)
    return 0;
  auto word = [&](const uint8_t *p) -> uint64_t {
    return f.wide ? le64(p) : le32(p);
  };
  const uint64_t phoff = word(data + f.phoffAt);
  const size_t phentsize = le16(data + f.phentsizeAt);
  const size_t phnum = le16(data + f.phentsizeAt + 2);
  if (phnum == 0 || phentsize < f.pFileszAt + (f.wide ? 8 : 4))
    return 0;
  Extent extent(size);
  extent.add(0, f.headerSize);
  extent.add(phoff, (uint64_t)phnum * phentsize);
  if (!extent.end())
    return 0;
  for (size_t i = 0; i < phnum; i++) {
    const uint8_t *ph = data + phoff + i * phentsize;
    extent.add(word(ph + f.pOffsetAt), word(ph + f.pFileszAt));
  }
  return extent.end();
}

// A Windows program's end, or 0 when data holds none at e_lfanew.
const size_t kPeSectionsAt = 6, kPeOptionalSizeAt = 20, kPeCoffEnd = 24;
const size_t kPeSizeOfHeadersAt = 60; // in the optional header
const size_t kPeSectionSize = 40, kPeRawSizeAt = 16, kPeRawPointerAt = 20;

size_t peImageEnd(const uint8_t *data, size_t size) {
  if (size < kMzNewHeaderAt + 4)
    return 0;
  const size_t pe = le32(data + kMzNewHeaderAt);
  if (pe > size || size - pe < kPeCoffEnd ||
      std::memcmp(data + pe, "PE\0\0", 4) != 0)
    return 0;
  const size_t sections = le16(data + pe + kPeSectionsAt);
  const size_t optional = le16(data + pe + kPeOptionalSizeAt);
  const size_t table = pe + kPeCoffEnd + optional;
  Extent extent(size);
  extent.add(table, (uint64_t)sections * kPeSectionSize);
  if (!extent.end())
    return 0;
  if (optional >= kPeSizeOfHeadersAt + 4)
    extent.add(0, le32(data + pe + kPeCoffEnd + kPeSizeOfHeadersAt));
  for (size_t i = 0; i < sections; i++) {
    const uint8_t *s = data + table + i * kPeSectionSize;
    extent.add(le32(s + kPeRawPointerAt), le32(s + kPeRawSizeAt));
  }
  return extent.end();
}

} // namespace

size_t mzImageEnd(const uint8_t *data, size_t size) {
  if (size < kMzPagesAt + 2)
    return 0;
  const size_t lastPageBytes = le16(data + kMzLastPageBytesAt);
  const size_t pages = le16(data + kMzPagesAt);
  if (pages == 0 || lastPageBytes >= kMzPageSize)
    return 0;
  return (pages - 1) * kMzPageSize +
         (lastPageBytes == 0 ? kMzPageSize : lastPageBytes);
}

ExecutableKind executableKindOf(const uint8_t *data, size_t size) {
  if (size >= 4 && std::memcmp(data,
                               "\x7f"
                               "ELF",
                               4) == 0)
    return ExecutableKind::elf;
  if (size >= 2 && data[0] == 'M' && data[1] == 'Z')
    return ExecutableKind::mz;
  return ExecutableKind::none;
}

ExecutableImage executableImageOf(const uint8_t *data, size_t size) {
  const ExecutableKind kind = executableKindOf(data, size);
  if (kind == ExecutableKind::elf)
    return {ExecutableKind::elf, elfImageEnd(data, size)};
  if (kind == ExecutableKind::none)
    return {ExecutableKind::none, 0};
  if (const size_t end = peImageEnd(data, size))
    return {ExecutableKind::pe, end};
  const size_t end = mzImageEnd(data, size);
  return {ExecutableKind::mz, end <= size ? end : 0};
}
