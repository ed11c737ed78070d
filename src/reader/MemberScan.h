// Looking into an archive without extracting it: the member list, and the
// test that decodes every member and checks its CRC. Both read the headers
// with the core's reader and test with the core's decoder, over the archive
// held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/Keyword.h"
#include "archive/MemberHeader.h"
#include "autorun/AutoRunBatch.h"
#include "names/NameCodec.h"
#include "reader/ArchiveImage.h"
#include "reader/ImageDos.h"

struct Extractor;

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

// How the members of an archive are named and chosen.
struct NameOptions {
  std::string codePage = "auto"; // see NameCodec
  // Shell patterns (fnmatch, where "*" matches "/" too) matched against the
  // names as list shows them; none chooses every member.
  std::vector<std::string> patterns;
};

// An archive's members as a first walk over its headers finds them, the
// code page their names are read in, and the members the patterns choose.
class MemberChoice {
public:
  MemberChoice(const ArchiveImage &image, const ArchiveLayout &layout,
               const NameOptions &options);

  const std::vector<MemberEntry> &members() const { return members_; }
  const NameCodec &codec() const { return *codec_; }
  // The name as list shows it: converted, "/" between its components,
  // control characters escaped.
  std::string shownName(const MemberEntry &m) const;
  bool chosen(const MemberEntry &m) const;
  // The patterns that chose no member, in the order given.
  std::vector<std::string> unmatchedPatterns() const;

private:
  std::vector<MemberEntry> members_;
  std::unique_ptr<NameCodec> codec_;
  std::vector<std::string> patterns_;
};

// What is wrong with how the scan ended ("damaged member header at byte N",
// "the archive is cut short at byte N"), or empty when it ended well.
std::string endProblem(const MemberScanner &scan);

// The core's decoder wired over a scan as the extraction driver wires it,
// for reading members' data without a whole run.
class MemberDecoder {
public:
  explicit MemberDecoder(ImageDos &dos);
  ~MemberDecoder();
  // The record to read each header into, with MemberScanner::next.
  MemberHeader &header();
  // Decodes the member whose header was read last, through dos's writes;
  // the archive is then at the end of its data, unless the data was cut
  // short. What is wrong with the member, or empty when it is sound.
  std::string decode(const MemberEntry &m);
  // Whether the last decode was stopped by the end of the file.
  bool cutShort() const;

private:
  std::unique_ptr<Extractor> x_;
};

struct ListOptions {
  NameOptions names;
  bool showKeyword = false;
  bool check = false; // the JSON listing: each member decoded as test does
};

// Shared with the other commands: the date and time as text (separator
// between date and time given), the attribute letters, a name with control
// bytes escaped.
std::string formatDosDateTime(uint16_t date, uint16_t time, char between = ' ');
std::string formatAttributes(uint8_t attribute);
std::string printableName(const std::string &name);
