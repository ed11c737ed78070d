#include "reader/ArchiveImage.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "archive/Keyword.h"
#include "archive/LittleEndian.h"
#include "archive/MemberHeader.h"
#include "reader/ExecutableImage.h"
#include "reader/FileRefused.h"
#include "reader/ImageDos.h"
#include "reader/PatchBlock.h"

const char *kindName(ArchiveKind kind) {
  switch (kind) {
  case ArchiveKind::hostStub:
    return "host extractor";
  case ArchiveKind::dosStub:
    return "DOS extractor";
  case ArchiveKind::windowsStub:
    return "Windows extractor";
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

// Where the header of a payload at offset at stands: behind the zero byte
// that closes its keyword area, or kNone when none does.
size_t headerBehindKeyword(const uint8_t *data, size_t size, size_t at) {
  if (at >= size)
    return kNone;
  const void *zero =
      std::memchr(data + at, 0, std::min<size_t>(size - at, kKeywordAreaSize));
  return zero ? (size_t)((const uint8_t *)zero - data) + 1 : kNone;
}

// Whether a payload stands at offset at: a keyword closed by a zero byte
// within its area, then a header as above.
bool payloadStandsAt(const uint8_t *data, size_t size, size_t at) {
  const size_t header = headerBehindKeyword(data, size, at);
  return header != kNone && headerStandsAt(data, size, header);
}

// The first offset from start on whose keyword area ends at the zero byte at
// offset zero: just behind the zero byte before it, or as far back as a
// keyword reaches.
size_t keywordStart(const uint8_t *data, size_t start, size_t zero) {
  const size_t longest = kKeywordAreaSize - 1;
  const size_t from = std::max(start, zero > longest ? zero - longest : 0);
  const void *before = memrchr(data + from, 0, zero - from);
  return before ? (size_t)((const uint8_t *)before - data) + 1 : from;
}

struct ScanHit {
  size_t start;  // the payload's first byte, or kNone
  size_t header; // its first header, or its end byte
};

// The first payload that stands wholly at or behind offset start.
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
ScanHit scanForPayload(const uint8_t *data, size_t size, size_t start) {
  const size_t q = 2; // the 'q' of "-zq"
  const size_t idRest = kMethodIdSize - q;
  for (size_t from = start + 1 + kMethodIdAt + q; from + idRest <= size;) {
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
      return {keywordStart(data, start, zero), header};
  }
  if (size >= start + 3 && data[size - 1] == 0 && data[size - 2] == 0 &&
      data[size - 3] != 0)
    return {keywordStart(data, start, size - 2), size - 1};
  return {kNone, kNone};
}

// Readings that find a payload elsewhere than the one taken: where the image
// of the file's executable ends, and the first payload a scan finds behind
// the executable's image (behind the start of a file that has none known).
// They are compared by the payloads' first headers, since where a keyword
// starts is not told by the bytes when no zero byte stands in front of it.
// Empty when they agree.
std::string disagreementOf(const uint8_t *data, size_t size,
                           const ArchiveLayout &layout, size_t imageEnd) {
  if (layout.found == PayloadFound::atStart ||
      layout.found == PayloadFound::scan)
    return "";
  PayloadFound found = PayloadFound::mzImageEnd;
  ScanHit other = {imageEnd, headerBehindKeyword(data, size, imageEnd)};
  if (layout.kind != ArchiveKind::dosStub || imageEnd == 0 ||
      mzImageEnd(data, size) != imageEnd ||
      !payloadStandsAt(data, size, imageEnd)) {
    found = PayloadFound::scan;
    other = scanForPayload(data, size, imageEnd);
  }
  if (other.start == kNone ||
      other.header == headerBehindKeyword(data, size, layout.payloadStart))
    return "";
  return "two readings of the file disagree: the payload at byte " +
         std::to_string(layout.payloadStart) + " (" + foundName(layout.found) +
         ") and one at byte " + std::to_string(other.start) + " (" +
         foundName(found) + ")";
}

} // namespace

namespace {

// What the locators look at: the file, whether it is an MS-DOS executable,
// and the patch block found in it.
struct Probe {
  const uint8_t *data;
  size_t size;
  bool mz;
  FoundBlock block;

  ArchiveKind program() const {
    return mz ? ArchiveKind::dosProgram : ArchiveKind::otherProgram;
  }
};

// Where one way finds the payload and what kind of file that makes it;
// false when it finds none.
using Locate = bool (*)(const Probe &, ArchiveKind *kind, size_t *start);

struct PayloadLocator {
  PayloadFound found;
  const char *id;    // how a program reads it: "scan"
  const char *shown; // how the user reads it: "found by a scan"
  Locate locate;
};

bool blockInImage(const Probe &p, ArchiveKind *kind, size_t *start) {
  if (!p.block.inImage || p.block.state != BlockState::sound)
    return false;
  const bool pe =
      p.mz && executableImageOf(p.data, p.size).kind == ExecutableKind::pe;
  *kind = pe     ? ArchiveKind::windowsStub
          : p.mz ? ArchiveKind::dosStub
                 : ArchiveKind::hostStub;
  *start = p.block.payloadOffset;
  return true;
}

bool atStart(const Probe &p, ArchiveKind *kind, size_t *start) {
  if (!payloadStandsAt(p.data, p.size, 0))
    return false;
  *kind = ArchiveKind::barePayload;
  *start = 0;
  return true;
}

bool blockElsewhere(const Probe &p, ArchiveKind *kind, size_t *start) {
  if (p.block.state != BlockState::sound)
    return false;
  *kind = ArchiveKind::otherStub;
  *start = p.block.payloadOffset;
  return true;
}

bool layout1869(const Probe &p, ArchiveKind *kind, size_t *start) {
  if (!payloadStandsAt(p.data, p.size, kLayout1869Offset))
    return false;
  *kind = p.program();
  *start = kLayout1869Offset;
  return true;
}

bool atImageEnd(const Probe &p, ArchiveKind *kind, size_t *start) {
  const size_t imageEnd = p.mz ? mzImageEnd(p.data, p.size) : 0;
  if (imageEnd == 0 || !payloadStandsAt(p.data, p.size, imageEnd))
    return false;
  *kind = p.program();
  *start = imageEnd;
  return true;
}

bool byScan(const Probe &p, ArchiveKind *kind, size_t *start) {
  *start = scanForPayload(p.data, p.size, 0).start;
  *kind = p.program();
  return *start != kNone;
}

const char kByPatchBlock[] = "found by its patch block";

// The ways of finding the payload, in the order they are tried: the first
// that finds one is taken. A patch block in the image of an executable comes
// before a bare payload, one elsewhere in the file after it.
const PayloadLocator kLocators[] = {
    {PayloadFound::patchBlock, "patchBlock", kByPatchBlock, blockInImage},
    {PayloadFound::atStart, "atStart", "found at the start of the file",
     atStart},
    {PayloadFound::patchBlock, "patchBlock", kByPatchBlock, blockElsewhere},
    {PayloadFound::layout1869, "layout1869", "found by the 1869-byte layout",
     layout1869},
    {PayloadFound::mzImageEnd, "mzImageEnd",
     "found where its MZ header says the image ends", atImageEnd},
    {PayloadFound::scan, "scan", "found by a scan", byScan},
};

const PayloadLocator *locatorOf(PayloadFound found) {
  for (const PayloadLocator &l : kLocators)
    if (l.found == found)
      return &l;
  return nullptr;
}

} // namespace

const char *foundName(PayloadFound found) {
  const PayloadLocator *l = locatorOf(found);
  return l ? l->shown : "?";
}

const char *foundId(PayloadFound found) {
  const PayloadLocator *l = locatorOf(found);
  return l ? l->id : "?";
}

std::string findArchiveLayout(const uint8_t *data, size_t size,
                              ArchiveLayout *layout) {
  const Probe probe = {data, size,
                       executableKindOf(data, size) == ExecutableKind::mz,
                       findStubBlock(data, size)};
  const FoundBlock &block = probe.block;
  if (block.state != BlockState::none && block.state != BlockState::sound)
    return blockProblem(block, size);
  for (const PayloadLocator &l : kLocators) {
    ArchiveKind kind;
    size_t start;
    if (!l.locate(probe, &kind, &start))
      continue;
    *layout = {kind, l.found, start, ""};
    layout->disagreement = disagreementOf(
        data, size, *layout,
        layout->found == PayloadFound::patchBlock ? block.imageEnd : 0);
    return "";
  }
  return "not a self-extracting archive or payload";
}

ArchiveLayout recogniseArchive(const uint8_t *data, size_t size) {
  ArchiveLayout layout;
  const std::string why = findArchiveLayout(data, size, &layout);
  if (!why.empty())
    throw FileRefused(FileFault::notArchive, why);
  return layout;
}
