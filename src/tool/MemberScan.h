// Looking into an archive without extracting it: the member list, and the
// test that decodes every member and checks its CRC. Both read the headers
// with the core's reader and test with the core's decoder, over the archive
// held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/Keyword.h"
#include "archive/MemberHeader.h"
#include "autorun/AutoRunBatch.h"
#include "tool/ArchiveImage.h"
#include "tool/ImageDos.h"

struct MemberEntry {
  std::string name;
  uint8_t method;
  uint32_t packedSize, unpackedSize;
  uint16_t fileTime, fileDate;
  uint8_t attribute;
  bool carriesCrc;
  uint16_t storedCrc;
  bool message; // the member shown on the console, "!"
  bool batch;   // the auto-run batch, as the extractor would take it
  size_t headerOffset, dataOffset;
};

enum class ScanEnd {
  endByte,       // the zero byte that closes the archive
  endOfFile,     // the file ends behind the last member, without the end byte
  damagedHeader, // a header the extractor rejects
  cutShort,      // the file ends inside a header
};

// Walks the members one header after the other, as the extractor does.
class MemberScanner {
public:
  MemberScanner(const ArchiveImage &image, const ArchiveLayout &layout);
  // The payload at payloadStart of size bytes held at data.
  MemberScanner(const uint8_t *data, size_t size, size_t payloadStart);

  const AutoRunKeyword &keyword() const { return keyword_; }
  ImageDos &dos() { return dos_; }

  // Reads the header at the current position into header (the core's record,
  // its counters fresh) and describes it in entry; the position is then the
  // member's first data byte. False at the end, which end() tells.
  bool next(MemberHeader &header, MemberEntry &entry);
  ScanEnd end() const { return end_; }
  size_t endOffset() const { return endOffset_; }

private:
  size_t size_;
  ImageDos dos_;
  AutoRunKeyword keyword_;
  AutoRunBatch batch_;
  ScanEnd end_ = ScanEnd::endByte;
  size_t endOffset_ = 0;
};

// The commands, over each archive in turn: 0 when every one is sound, else
// 1, each failure reported with its file's name.
int listArchives(const std::vector<std::string> &paths, bool showKeyword);
int testArchives(const std::vector<std::string> &paths, bool quiet);

// Shared with the other commands: the date and time as text, the attribute
// letters, a name with control bytes escaped.
std::string formatDosDateTime(uint16_t date, uint16_t time);
std::string formatAttributes(uint8_t attribute);
std::string printableName(const std::string &name);
