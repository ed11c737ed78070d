/*
 * Walks an archive's member headers one after another through an ImageDos over the image, the way
 * the extractor reads them, and records in end_ why the walk stopped. Each call to next first
 * moves past the data of the member it gave last, going by that header's packed size rather than
 * wherever a decoder left the position, and then reads the next header. walkMembers collects the
 * entries. messageTexts wires a MemberDecoder to the same walk and decodes each message member
 * into a bounded text sink. endText, endId and checkText put the end and a decode's result into
 * words.
 */
#include "reader/MemberWalk.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "driver/Extractor.h"
#include "names/Utf8.h"

MemberWalk::MemberWalk(const ArchiveImage &image, const ArchiveLayout &layout)
    : MemberWalk(image.data(), image.size(), layout.payloadStart) {
  dos_.setImage(&image);
}

MemberWalk::MemberWalk(const uint8_t *data, size_t size, size_t payloadStart)
    : size_(size), dos_(data, size) {
  // Set once here, so endText can give the file's size whichever way the walk ends.
  end_.fileSize = size;
  dos_.setPosition(payloadStart);
  // The first call to next reads its header wherever dos_ stands after the keyword is read.
  readAutoRunKeyword(dos_, ImageDos::kArchive, keyword_);
  batch_.init();
}

void MemberWalk::restartAt(size_t headerOffset) {
  // Clearing hasLast_ keeps next from jumping past the earlier member's data instead of reading at
  // headerOffset.
  hasLast_ = false;
  dos_.setPosition(headerOffset);
}

bool MemberWalk::next(MemberHeader &header, MemberEntry &entry) {
  if (hasLast_) {
    hasLast_ = false;
    // The next header follows this member's data, as the extractor finds
    // it, whether or not its data was read, and wherever a damaged stream
    // stopped.
    if (last_.dataEnd() > size_) {
      end_.kind = ArchiveEndKind::cutShortInData;
      end_.offset = size_;
      end_.member = last_;
      end_.memberIndex = count_ - 1;
      return false;
    }
    dos_.setPosition((size_t)last_.dataEnd());
  }
  const size_t at = dos_.position();
  end_.offset = at;
  if (at > size_) { // a payload said to start past the end
    end_.kind = ArchiveEndKind::cutShortInHeader;
    end_.offset = size_;
    return false;
  }
  const HeaderResult result =
      readMemberHeader(dos_, ImageDos::kArchive, header);
  if (result == endOfArchive) {
    // The same result at the file's size means no end byte was there, so it is told apart as
    // endOfFile.
    end_.kind =
        at == size_ ? ArchiveEndKind::endOfFile : ArchiveEndKind::endByte;
    return false;
  }
  if (result == headerRejected) {
    // The header's first byte is taken again as its counted size. If that size is allowed but at +
    // kCountedFrom + size passes the file's size, the file is cut short; otherwise the header is
    // damaged. A byte that cannot be read leaves size at 0.
    dos_.setPosition(at);
    uint8_t size = 0;
    dos_.read(ImageDos::kArchive, &size, 1);
    end_.kind = size <= kMaxHeaderSize && at + kCountedFrom + size > size_
                    ? ArchiveEndKind::cutShortInHeader
                    : ArchiveEndKind::damagedHeader;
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
  // A message member never counts as the batch, and a name batch_ matches is marked on it before
  // the walk goes on.
  entry.batch =
      !entry.message && batch_.matchesBatchName(header.name, header.nameLength);
  if (entry.batch)
    batch_.markBatchExtracted();
  entry.headerOffset = at;
  // The position after the header is the first data byte. last_ keeps the entry so the next call
  // can jump to its dataEnd.
  entry.dataOffset = dos_.position();
  last_ = entry;
  hasLast_ = true;
  count_++;
  return true;
}

std::vector<MemberEntry> walkMembers(const ArchiveImage &image,
                                     const ArchiveLayout &layout) {
  std::vector<MemberEntry> members;
  MemberWalk walk(image, layout);
  auto header = std::make_unique<MemberHeader>();
  MemberEntry entry;
  while (walk.next(*header, entry))
    members.push_back(entry);
  return members;
}

namespace {

// Keeps the first bytes written, up to a limit, and drops the rest.
class TextSink : public DataSink {
public:
  explicit TextSink(size_t limit) : limit_(limit) {}
  std::string put(const char *bytes, size_t count) override {
    // text_ never grows past limit_, so limit_ - text_.size() cannot wrap, and the bytes beyond
    // are dropped.
    text_.append(bytes, std::min(count, limit_ - text_.size()));
    return "";
  }
  std::string &text() { return text_; }

private:
  size_t limit_;
  std::string text_;
};

} // namespace

std::vector<std::string> messageTexts(const ArchiveImage &image,
                                      const ArchiveLayout &layout) {
  std::vector<std::string> texts;
  MemberWalk walk(image, layout);
  MemberDecoder decoder(walk.dos());
  MemberEntry m;
  // decoder.header() is the record next fills, so the decoder works on the header just read.
  while (walk.next(decoder.header(), m)) {
    if (!m.message)
      continue;
    // Three bytes more than are kept tell where a character is cut.
    TextSink sink(kMessageTextLimit + 3);
    // The sink is attached only for this decode and detached before it goes out of scope, so dos_
    // keeps no pointer to it afterwards.
    walk.dos().setSink(&sink);
    decoder.check(m);
    walk.dos().setSink(nullptr);
    std::string &text = sink.text();
    // Cuts to at most kMessageTextLimit bytes without splitting a character, so a character that
    // would straddle the limit is dropped whole.
    text.resize(utf8Cut(text, kMessageTextLimit));
    texts.push_back(std::move(text));
  }
  return texts;
}

const char *endId(ArchiveEndKind kind) {
  switch (kind) {
  case ArchiveEndKind::endByte:
    return "endByte";
  case ArchiveEndKind::endOfFile:
    return "endOfFile";
  case ArchiveEndKind::damagedHeader:
    return "damagedHeader";
  // Both cut-short kinds share one JSON name.
  case ArchiveEndKind::cutShortInHeader:
  case ArchiveEndKind::cutShortInData:
    break;
  }
  return "cutShort";
}

std::string endText(const ArchiveEnd &end, EndWords words,
                    const std::string &memberName) {
  const std::string at = std::to_string(end.offset);
  const bool payload = words == EndWords::payload;
  switch (end.kind) {
  case ArchiveEndKind::damagedHeader:
    return "damaged member header at byte " + at;
  case ArchiveEndKind::cutShortInHeader:
    return payload ? "the file ends inside the member header at byte " + at
                   : "the archive is cut short at byte " + at;
  case ArchiveEndKind::cutShortInData:
    if (!payload)
      return "the archive is cut short in the data of " + memberName;
    return "the data of " + memberName + " (header at byte " +
           std::to_string(end.member.headerOffset) + ") runs to byte " +
           std::to_string(end.member.dataEnd()) +
           ", past the file's end at byte " + std::to_string(end.fileSize);
  case ArchiveEndKind::endByte:
    // Only for a payload, and only when bytes follow the end byte. An end byte at 100 in a
    // 103-byte file leaves 103 - 100 - 1 = 2 bytes behind it.
    if (payload && end.offset + 1 < end.fileSize) {
      const size_t behind = end.fileSize - end.offset - 1;
      return std::to_string(behind) + (behind == 1 ? " byte" : " bytes") +
             " behind the end byte at byte " + at;
    }
    break;
  case ArchiveEndKind::endOfFile:
    break;
  }
  // Every other end gives empty text.
  return std::string();
}

std::string checkText(const MemberCheck &check) {
  // Stays empty for a sound member, so the result is then an empty string.
  char problem[96] = "";
  switch (check.fault) {
  case MemberFault::none:
    break;
  case MemberFault::dataCutShort:
    std::snprintf(problem, sizeof problem, "data cut short");
    break;
  case MemberFault::streamTooLong:
    std::snprintf(problem, sizeof problem,
                  "the stream runs past its packed size of %" PRIu32,
                  check.packedSize);
    break;
  case MemberFault::matchTooLong:
    std::snprintf(problem, sizeof problem,
                  "the last match runs past the size of %" PRIu32,
                  check.unpackedSize);
    break;
  case MemberFault::crcMismatch:
    // A CRC of 0x1a2b prints as "1A2B".
    std::snprintf(problem, sizeof problem, "CRC %04X, header says %04X",
                  check.crc, check.storedCrc);
    break;
  }
  return problem;
}

MemberDecoder::MemberDecoder(ImageDos &dos)
    : x_(std::make_unique<Extractor>()) {
  x_->connectForMembers(dos, ImageDos::kArchive, ImageDos::kMemberOutput,
                        nullptr);
}

// Defined here, where Extractor is a complete type, as the unique_ptr's deleter needs.
MemberDecoder::~MemberDecoder() = default;

MemberHeader &MemberDecoder::header() { return x_->run.header; }

bool MemberDecoder::cutShort() const {
  return x_->run.dataFault == dataCutShort;
}

MemberCheck MemberDecoder::check(const MemberEntry &m) {
  RunState &run = x_->run;
  // Files and the message differ only in the progress dots, which go
  // nowhere here.
  run.outputHandle = m.message ? kStandardOutput : ImageDos::kMemberOutput;
  readMemberData(*x_);

  MemberCheck check;
  check.packedSize = m.packedSize;
  check.unpackedSize = m.unpackedSize;
  check.crc = run.runningCrc;
  check.storedCrc = m.storedCrc;
  // The decode's stream results are checked before the CRC, so a stream cut short reports
  // dataCutShort even if its CRC also differs. The CRC is compared only when the header carries
  // one.
  if (run.dataFault == dataCutShort)
    check.fault = MemberFault::dataCutShort;
  else if (run.dataFault == streamTooLong)
    check.fault = MemberFault::streamTooLong;
  else if (run.dataFault == matchTooLong)
    check.fault = MemberFault::matchTooLong;
  else if (m.carriesCrc && run.runningCrc != m.storedCrc)
    check.fault = MemberFault::crcMismatch;
  return check;
}
