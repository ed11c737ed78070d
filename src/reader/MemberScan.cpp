#include "reader/MemberScan.h"

#include <cinttypes>
#include <cstdio>
#include <fnmatch.h>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "archive/DosDateTime.h"
#include "driver/Extractor.h"
#include "names/ControlEscapes.h"

MemberScanner::MemberScanner(const ArchiveImage &image,
                             const ArchiveLayout &layout)
    : MemberScanner(image.data(), image.size(), layout.payloadStart) {
  dos_.setImage(&image);
}

MemberScanner::MemberScanner(const uint8_t *data, size_t size,
                             size_t payloadStart)
    : size_(size), dos_(data, size) {
  dos_.setPosition(payloadStart);
  readAutoRunKeyword(dos_, ImageDos::kArchive, keyword_);
  batch_.init();
}

bool MemberScanner::next(MemberHeader &header, MemberEntry &entry) {
  const size_t at = dos_.position();
  endOffset_ = at;
  if (at > size_) { // the previous member's data ran past the end
    end_ = ScanEnd::cutShort;
    endOffset_ = size_;
    return false;
  }
  const HeaderResult result =
      readMemberHeader(dos_, ImageDos::kArchive, header);
  if (result == endOfArchive) {
    end_ = at == size_ ? ScanEnd::endOfFile : ScanEnd::endByte;
    return false;
  }
  if (result == headerRejected) {
    dos_.setPosition(at);
    uint8_t size = 0;
    dos_.read(ImageDos::kArchive, &size, 1);
    end_ = size <= kMaxHeaderSize && at + kCountedFrom + size > size_
               ? ScanEnd::cutShort
               : ScanEnd::damagedHeader;
    return false;
  }
  entry.name.assign(reinterpret_cast<const char *>(header.name),
                    header.nameLength);
  entry.method = header.method;
  entry.packedSize = header.packedSize;
  entry.unpackedSize = header.unpackedSize;
  entry.fileTime = header.fileTime;
  entry.fileDate = header.fileDate;
  entry.attribute = header.attribute;
  entry.carriesCrc = header.carriesCrc();
  entry.storedCrc = header.storedCrc;
  entry.message = header.isMessage();
  entry.batch =
      !entry.message && batch_.matchesBatchName(header.name, header.nameLength);
  if (entry.batch)
    batch_.markBatchExtracted();
  entry.headerOffset = at;
  entry.dataOffset = dos_.position();
  return true;
}

std::string formatDosDateTime(uint16_t date, uint16_t time, char between) {
  const DosDateTime t = unpackDosDateTime(date, time);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u%c%02u:%02u:%02u", t.year,
                t.month, t.day, between, t.hour, t.minute, t.second);
  return text;
}

std::string formatAttributes(uint8_t attribute) {
  std::string s = "----";
  const char letters[] = "RHSA";
  const uint8_t bits[] = {kReadOnlyAttribute, kHiddenAttribute,
                          kSystemAttribute, kArchiveAttribute};
  for (int i = 0; i < 4; i++)
    if (attribute & bits[i])
      s[i] = letters[i];
  return s;
}

std::string printableName(const std::string &name) {
  return escapeControls(name, false);
}

static std::vector<MemberEntry> walkHeaders(const ArchiveImage &image,
                                            const ArchiveLayout &layout) {
  std::vector<MemberEntry> members;
  MemberScanner scan(image, layout);
  auto header = std::make_unique<MemberHeader>();
  MemberEntry entry;
  while (scan.next(*header, entry)) {
    members.push_back(entry);
    scan.dos().setPosition(entry.dataOffset + entry.packedSize);
  }
  return members;
}

static std::vector<std::string> storedNames(const std::vector<MemberEntry> &m) {
  std::vector<std::string> names;
  for (const MemberEntry &e : m)
    names.push_back(e.name);
  return names;
}

MemberChoice::MemberChoice(const ArchiveImage &image,
                           const ArchiveLayout &layout,
                           const NameOptions &options)
    : members_(walkHeaders(image, layout)),
      codec_(
          std::make_unique<NameCodec>(options.codePage, storedNames(members_))),
      patterns_(options.patterns) {}

std::string MemberChoice::shownName(const MemberEntry &m) const {
  return printableName(codec_->readable(m.name));
}

static bool matches(const std::string &pattern, const std::string &name) {
  return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

bool MemberChoice::chosen(const MemberEntry &m) const {
  if (patterns_.empty())
    return true;
  const std::string name = shownName(m);
  for (const std::string &p : patterns_)
    if (matches(p, name))
      return true;
  return false;
}

std::vector<std::string> MemberChoice::unmatchedPatterns() const {
  std::vector<std::string> unmatched;
  for (const std::string &p : patterns_) {
    bool any = false;
    for (const MemberEntry &m : members_)
      any = any || matches(p, shownName(m));
    if (!any)
      unmatched.push_back(p);
  }
  return unmatched;
}

MemberDecoder::MemberDecoder(ImageDos &dos)
    : x_(std::make_unique<Extractor>()) {
  RunState &run = x_->run;
  x_->connect(dos);
  run.archiveHandle = ImageDos::kArchive;
  run.outputName = nullptr;
  x_->out.crc.buildTable();
  x_->window.buildPositionTables();
}

MemberDecoder::~MemberDecoder() = default;

MemberHeader &MemberDecoder::header() { return x_->run.header; }

bool MemberDecoder::cutShort() const {
  return x_->run.dataFault == dataCutShort;
}

std::string MemberDecoder::decode(const MemberEntry &m) {
  RunState &run = x_->run;
  // Files and the message differ only in the progress dots, which go
  // nowhere here.
  run.outputHandle = m.message ? kStandardOutput : ImageDos::kMemberOutput;
  readMemberData(*x_);

  char problem[96] = "";
  if (run.dataFault == dataCutShort) {
    std::snprintf(problem, sizeof problem, "data cut short");
  } else if (run.dataFault == streamTooLong) {
    std::snprintf(problem, sizeof problem,
                  "the stream runs past its packed size of %" PRIu32,
                  m.packedSize);
  } else if (run.dataFault == matchTooLong) {
    std::snprintf(problem, sizeof problem,
                  "the last match runs past the size of %" PRIu32,
                  m.unpackedSize);
  } else if (m.carriesCrc && run.runningCrc != m.storedCrc) {
    std::snprintf(problem, sizeof problem, "CRC %04X, header says %04X",
                  run.runningCrc, m.storedCrc);
  }
  return problem;
}

std::string endProblem(const MemberScanner &scan) {
  if (scan.end() == ScanEnd::damagedHeader)
    return "damaged member header at byte " + std::to_string(scan.endOffset());
  if (scan.end() == ScanEnd::cutShort)
    return "the archive is cut short at byte " +
           std::to_string(scan.endOffset());
  return std::string();
}
