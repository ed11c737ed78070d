// The walk over an archive's members, one header after the other, as the
// extractor reads them: the one place that moves from a member to the next
// (past its data, wherever a decoder stopped), that notices data running past
// the end of the file, and that says how the walk ended. The ends and a
// member's check are values; endText and checkText are the one place that
// puts them into words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/Keyword.h"
#include "archive/MemberHeader.h"
#include "autorun/AutoRunBatch.h"
#include "reader/ArchiveImage.h"
#include "reader/ImageDos.h"

struct Extractor;

struct MemberEntry {
  std::string name; // the stored name's bytes
  uint8_t method;
  uint32_t packedSize, unpackedSize;
  uint16_t fileTime, fileDate;
  uint8_t attribute;
  bool carriesCrc;
  uint16_t storedCrc;
  bool message; // the member shown on the console, "!"
  bool batch;   // the auto-run batch, as the extractor would take it
  size_t headerOffset, dataOffset;
  // The file offset just behind its data.
  uint64_t dataEnd() const { return (uint64_t)dataOffset + packedSize; }
};

// How a walk over the headers ended.
enum class ArchiveEndKind {
  endByte,          // the zero byte that closes the archive, at offset
  endOfFile,        // the file ends at offset, behind the last member
  cutShortInHeader, // the file ends inside the header that starts at offset
  cutShortInData,   // member's data runs past the file's end at offset
  damagedHeader,    // a header the extractor rejects starts at offset
};

struct ArchiveEnd {
  ArchiveEndKind kind = ArchiveEndKind::endByte;
  size_t offset = 0;
  size_t fileSize = 0;
  // With cutShortInData: the member whose data is cut, and its place in the
  // walk (from 0).
  MemberEntry member{};
  size_t memberIndex = 0;

  // The end byte or the end of the file: nothing of the archive is missing
  // or damaged (bytes behind the end byte aside).
  bool sound() const {
    return kind == ArchiveEndKind::endByte || kind == ArchiveEndKind::endOfFile;
  }
  bool cutShort() const {
    return kind == ArchiveEndKind::cutShortInHeader ||
           kind == ArchiveEndKind::cutShortInData;
  }
};

// Who the words of endText are for.
enum class EndWords {
  reading, // list, test and extract of an archive: "PATH: ..."
  payload, // the check of a payload before it is wrapped in a stub
};

// What is wrong with how the walk ended, or empty when nothing is: for
// reading, "damaged member header at byte N", "the archive is cut short at
// byte N", "the archive is cut short in the data of NAME"; for a payload,
// "the file ends inside the member header at byte N", "the data of NAME
// (header at byte H) runs to byte E, past the file's end at byte S",
// "K bytes behind the end byte at byte N". memberName is the cut member's
// name as the reader shows it.
std::string endText(const ArchiveEnd &end, EndWords words,
                    const std::string &memberName = std::string());

// Its name in the JSON listing: "endByte", "endOfFile", "damagedHeader" or
// "cutShort".
const char *endId(ArchiveEndKind kind);

// Walks the members of the payload at a file offset, as the extractor does.
class MemberWalk {
public:
  MemberWalk(const ArchiveImage &image, const ArchiveLayout &layout);
  // The payload at payloadStart of size bytes held at data.
  MemberWalk(const uint8_t *data, size_t size, size_t payloadStart);

  const AutoRunKeyword &keyword() const { return keyword_; }
  ImageDos &dos() { return dos_; }

  // Moves behind the data of the member read last (however far a decoder
  // read into it), then reads the header there into header (the core's
  // record, its counters fresh) and describes it in entry; the position is
  // then the member's first data byte. False at the end, which end() tells:
  // the walk stops at a member whose data runs past the end of the file.
  bool next(MemberHeader &header, MemberEntry &entry);
  const ArchiveEnd &end() const { return end_; }
  // How many members next has given.
  size_t count() const { return count_; }

  // Reads next the header at offset, as if the walk had come to it.
  void restartAt(size_t headerOffset);

private:
  size_t size_;
  ImageDos dos_;
  AutoRunKeyword keyword_;
  AutoRunBatch batch_;
  ArchiveEnd end_;
  MemberEntry last_{};
  bool hasLast_ = false;
  size_t count_ = 0;
};

// Every member the walk gives, its end aside.
std::vector<MemberEntry> walkMembers(const ArchiveImage &image,
                                     const ArchiveLayout &layout);

// The most of a message's text messageTexts keeps.
const size_t kMessageTextLimit = 1 << 20;

// The text of each message member, as far as its data decodes: what a
// code page is chosen by besides the stored names (NameCodec). A longer one
// is cut to its first kMessageTextLimit bytes, between UTF-8 characters.
std::vector<std::string> messageTexts(const ArchiveImage &image,
                                      const ArchiveLayout &layout);

// What a member's data came to when decoded and checked.
enum class MemberFault {
  none,
  dataCutShort,  // the file cannot deliver its data
  streamTooLong, // the stream runs past its packed size
  matchTooLong,  // the last match runs past its unpacked size
  crcMismatch,   // the data's CRC is not the header's
};

struct MemberCheck {
  MemberFault fault = MemberFault::none;
  uint32_t packedSize = 0, unpackedSize = 0;
  uint16_t crc = 0, storedCrc = 0;
  bool sound() const { return fault == MemberFault::none; }
};

// What is wrong with the member: "data cut short", "CRC 1234, header says
// ABCD", ...; empty when it is sound.
std::string checkText(const MemberCheck &check);

// The core's decoder wired over a walk as the extraction driver wires it,
// for reading members' data without a whole run.
class MemberDecoder {
public:
  explicit MemberDecoder(ImageDos &dos);
  ~MemberDecoder();
  // The record to read each header into, with MemberWalk::next.
  MemberHeader &header();
  // Decodes the member whose header was read last, through dos's writes.
  MemberCheck check(const MemberEntry &m);
  // The same, in words: empty when it is sound.
  std::string decode(const MemberEntry &m) { return checkText(check(m)); }
  // Whether the last decode was stopped by the end of the file.
  bool cutShort() const;

private:
  std::unique_ptr<Extractor> x_;
};
