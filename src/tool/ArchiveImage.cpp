#include "tool/ArchiveImage.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "archive/Keyword.h"
#include "archive/LittleEndian.h"
#include "archive/MemberHeader.h"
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
  case ArchiveKind::dosProgram:
    return "DOS executable with data appended";
  case ArchiveKind::otherProgram:
    return "unknown program with data appended";
  }
  return "?";
}

const char *foundName(PayloadFound found) {
  switch (found) {
  case PayloadFound::patchBlock:
    return "found by its patch block";
  case PayloadFound::atStart:
    return "found at the start of the file";
  case PayloadFound::layout1869:
    return "found by the 1869-byte layout";
  case PayloadFound::mzImageEnd:
    return "found where its MZ header says the image ends";
  case PayloadFound::scan:
    return "found by a scan";
  }
  return "?";
}

const char *foundId(PayloadFound found) {
  switch (found) {
  case PayloadFound::patchBlock:
    return "patchBlock";
  case PayloadFound::atStart:
    return "atStart";
  case PayloadFound::layout1869:
    return "layout1869";
  case PayloadFound::mzImageEnd:
    return "mzImageEnd";
  case PayloadFound::scan:
    return "scan";
  }
  return "?";
}

std::string layoutName(const ArchiveLayout &layout) {
  std::string name = kindName(layout.kind);
  name += ", payload at byte " + std::to_string(layout.payloadStart);
  // Our stubs and the bare payload say by their kind how it was found.
  if (layout.kind == ArchiveKind::dosProgram ||
      layout.kind == ArchiveKind::otherProgram)
    name += std::string(", ") + foundName(layout.found);
  return name;
}

namespace {

const size_t kNone = SIZE_MAX;

const size_t kLayout1869Offset = 1869;

// The fields of an MS-DOS executable's header that say how long its image is.
const size_t kMzLastPageBytesAt = 2;
const size_t kMzPagesAt = 4;
const size_t kMzPageSize = 512;

// Whether a member header the extractor accepts stands at offset header, or
// the end byte that closes the file.
bool headerStandsAt(const uint8_t *data, size_t size, size_t header) {
  if (header < size && data[header] == 0)
    return header + 1 == size;
  ImageDos dos(data, size);
  dos.setPosition(header);
  MemberHeader read;
  return readMemberHeader(dos, ImageDos::kArchive, read) == headerRead;
}

// Whether a payload stands at offset at: a keyword closed by a zero byte
// within its area, then a header as above.
bool payloadStandsAt(const uint8_t *data, size_t size, size_t at) {
  if (at >= size)
    return false;
  const void *zero =
      std::memchr(data + at, 0, std::min<size_t>(size - at, kKeywordAreaSize));
  return zero &&
         headerStandsAt(data, size, (size_t)((const uint8_t *)zero - data) + 1);
}

// Where the image of the MS-DOS executable in data ends by its header, or
// kNone.
size_t mzImageEnd(const uint8_t *data, size_t size) {
  if (size < kMzPagesAt + 2)
    return kNone;
  const size_t lastPageBytes = le16(data + kMzLastPageBytesAt);
  const size_t pages = le16(data + kMzPagesAt);
  if (pages == 0 || lastPageBytes >= kMzPageSize)
    return kNone;
  return (pages - 1) * kMzPageSize +
         (lastPageBytes == 0 ? kMzPageSize : lastPageBytes);
}

// The first offset whose keyword area ends at the zero byte at offset zero:
// just behind the zero byte before it, or as far back as a keyword reaches.
size_t keywordStart(const uint8_t *data, size_t zero) {
  const size_t longest = kKeywordAreaSize - 1;
  const size_t from = zero > longest ? zero - longest : 0;
  const void *before = memrchr(data + from, 0, zero - from);
  return before ? (size_t)((const uint8_t *)before - data) + 1 : from;
}

// The first offset at which a payload stands, or kNone.
//
// Every sound header carries the method identifier "-zqM-" two bytes in, and
// the keyword's zero byte stands just before the header. So the scan looks
// for the identifier's 'q' with memchr, which runs through long stretches of
// zeros or code at memory speed, and takes an offset to the core's header
// reader only when the rest of the identifier, the zero byte in front and the
// checksum agree: random data passes those checks at about one offset in
// 2^55, an executable full of zeros no more often than where it holds the
// identifier itself. Each offset costs at most one checksum over 148 bytes
// and one header read, so the scan is linear in the file's size.
//
// A keyword area ends at the first zero byte, so the offsets of one area all
// lead to the same header; the first of them is taken. An archive without
// members is its end byte alone behind the keyword: at the end of the file
// that is taken only behind a keyword of at least one byte, as zero bytes
// closing a file are far more often padding than an empty archive.
size_t scanForPayload(const uint8_t *data, size_t size) {
  const size_t q = 2; // the 'q' of "-zq"
  const size_t idRest = kMethodIdSize - q;
  for (size_t from = kMethodIdAt + q + 1; from + idRest <= size;) {
    const void *hit =
        std::memchr(data + from, kMethodId[q], size - from - idRest + 1);
    if (!hit)
      break;
    const size_t at = (size_t)((const uint8_t *)hit - data);
    from = at + 1;
    const uint8_t *id = data + at - q;
    const size_t header = at - q - kMethodIdAt;
    const size_t zero = header - 1;
    if (data[zero] != 0 || std::memcmp(id, kMethodId, q) != 0 ||
        (uint8_t)(id[kMethodDigit] - kMethodId[kMethodDigit]) > kLastMethod ||
        id[kMethodIdSize - 1] != kMethodId[kMethodIdSize - 1] ||
        header + kCountedFrom + data[header] > size ||
        checksumOf(data + header, data[header]) !=
            data[header + kHeaderChecksumAt])
      continue;
    if (headerStandsAt(data, size, header))
      return keywordStart(data, zero);
  }
  if (size >= 3 && data[size - 1] == 0 && data[size - 2] == 0 &&
      data[size - 3] != 0)
    return keywordStart(data, size - 2);
  return kNone;
}

} // namespace

// The layout the way it was found gives.
static ArchiveLayout layoutOf(bool mz, bool elf, const uint8_t *data,
                              size_t size, const FoundBlock &block) {
  if ((mz || elf) && block.leadsToPayload)
    return {mz ? ArchiveKind::dosStub : ArchiveKind::hostStub,
            PayloadFound::patchBlock, block.payloadOffset};
  if (payloadStandsAt(data, size, 0))
    return {ArchiveKind::barePayload, PayloadFound::atStart, 0};
  if (block.leadsToPayload)
    return {ArchiveKind::otherStub, PayloadFound::patchBlock,
            block.payloadOffset};

  const ArchiveKind program =
      mz ? ArchiveKind::dosProgram : ArchiveKind::otherProgram;
  if (payloadStandsAt(data, size, kLayout1869Offset))
    return {program, PayloadFound::layout1869, kLayout1869Offset};
  const size_t imageEnd = mz ? mzImageEnd(data, size) : kNone;
  if (imageEnd != kNone && payloadStandsAt(data, size, imageEnd))
    return {program, PayloadFound::mzImageEnd, imageEnd};
  return {program, PayloadFound::scan, scanForPayload(data, size)};
}

const char *findArchiveLayout(const uint8_t *data, size_t size,
                              ArchiveLayout *layout) {
  const bool mz = size >= 2 && data[0] == 'M' && data[1] == 'Z';
  const bool elf = size >= 4 && std::memcmp(data,
                                            "\x7f"
                                            "ELF",
                                            4) == 0;
  const FoundBlock block = findFirstBlock(data, size);
  if ((mz || elf) && block.found && block.payloadOffset == 0)
    return "an extractor without a payload: its patch block was never filled "
           "in";
  *layout = layoutOf(mz, elf, data, size, block);
  return layout->payloadStart == kNone
             ? "not a self-extracting archive or payload"
             : nullptr;
}

ArchiveLayout recogniseArchive(const uint8_t *data, size_t size) {
  ArchiveLayout layout;
  if (const char *why = findArchiveLayout(data, size, &layout))
    throw std::runtime_error(why);
  return layout;
}
