// An archive as the tool reads it: its bytes held in memory whole (a file
// mapped, reader/MappedArchive.h, or bytes handed over), and recognised: a
// self-extracting file (a program followed by the payload) or a bare payload.
// The program may be one of our extractor stubs, known by its patch block, or
// any other program of this format, whose payload is found by where it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class ArchiveKind {
  hostStub,
  dosStub,
  windowsStub, // our stub in a PE image: the Windows extractor
  otherStub,
  barePayload,
  dosProgram,   // an MS-DOS executable without our patch block
  otherProgram, // any other file without one
};

// How the kind is shown to the user.
const char *kindName(ArchiveKind kind);

// How the payload was found, in the order the ways are tried (the table of
// locators in ArchiveImage.cpp, each with its id, its shown text and its
// function, which findArchiveLayout runs in order).
enum class PayloadFound {
  patchBlock, // our stub's patch block (reader/PatchBlock.h)
  atStart,    // a bare payload
  layout1869, // behind an extractor of 1869 bytes
  mzImageEnd, // where an MS-DOS executable's header says its image ends
  scan,       // the first offset where a payload reads as one
};

// How it is shown to the user: "found by a scan".
const char *foundName(PayloadFound found);
// How a program reads it: the enumerator's own name, "scan".
const char *foundId(PayloadFound found);

struct ArchiveLayout {
  ArchiveKind kind;
  PayloadFound found;
  size_t payloadStart; // file offset of the keyword
  // Empty, or what another reading of the file finds that this one does
  // not: a payload elsewhere that some extractor could take for the one.
  std::string disagreement;
};

// The kind, the offset and, for a program other than ours, how the payload
// was found: "DOS executable with data appended, payload at byte 4096, found
// where its MZ header says the image ends".
std::string layoutName(const ArchiveLayout &layout);

// The payload is looked for in this order:
//
// - a stub is known by its patch block, found under the rule of
//   reader/PatchBlock.h: in an executable ("MZ", PE or ELF) only the block in
//   its image counts, and a damaged one is refused, not read some other way;
//   a bare payload at byte 0 comes next, then a patch block in a file
//   without a known image;
// - the payload right behind an extractor of 1869 bytes, as files of this
//   format are commonly laid out;
// - an MS-DOS executable with the payload appended, where its header says the
//   image ends (reader/ExecutableImage.h);
// - a scan for the first offset where a keyword area is followed by a sound
//   member header.
//
// Apart from the patch block, an offset is taken only when a payload stands
// there: a keyword closed by a zero byte within its area, then a member header
// the extractor accepts (or the end byte closing the file). What follows that
// first header is not looked at: an archive that starts well and breaks later
// is damaged, and its readers say so.
//
// A payload found by a patch block or a layout is then held against the
// other readings: where an MS-DOS stub's image ends, and the first payload a
// scan finds behind the stub's image (or from the start of the file). When
// one of them finds a payload with another first header, the layout's
// disagreement says so: a decoy placed where other readers look.
//
// Empty when a payload was found, else why none was.
std::string findArchiveLayout(const uint8_t *data, size_t size,
                              ArchiveLayout *layout);
// The same, throwing FileRefused (notArchive, reader/FileRefused.h) when
// nothing is found.
ArchiveLayout recogniseArchive(const uint8_t *data, size_t size);

// The bytes of an archive, held by someone else for as long as this lives.
class ArchiveImage {
public:
  ArchiveImage(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  virtual ~ArchiveImage() = default;
  ArchiveImage(const ArchiveImage &) = delete;
  ArchiveImage &operator=(const ArchiveImage &) = delete;

  const uint8_t *data() const { return data_; }
  size_t size() const { return size_; }
  // The bytes below offset are not needed for now: where they can be had
  // again, their memory is given back.
  virtual void forget(size_t) const {}

protected:
  const uint8_t *data_;
  size_t size_;
};
