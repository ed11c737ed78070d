#include "tool/MemberScan.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <vector>

#include "driver/Extractor.h"
#include "platform/host/ControlEscapes.h"
#include "tool/Progress.h"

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

std::string formatDosDateTime(uint16_t date, uint16_t time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u",
                1980u + (date >> 9), (date >> 5) & 15u, date & 31u, time >> 11,
                (time >> 5) & 63u, (time & 31u) * 2);
  return text;
}

std::string formatAttributes(uint8_t attribute) {
  std::string s = "----";
  const char letters[] = "RHSA";
  const uint8_t bits[] = {0x01, 0x02, 0x04, 0x20};
  for (int i = 0; i < 4; i++)
    if (attribute & bits[i])
      s[i] = letters[i];
  return s;
}

std::string printableName(const std::string &name) {
  return escapeControls(name, false);
}

static std::string ratio(uint64_t packed, uint64_t size) {
  if (size == 0)
    return "    -";
  char text[16];
  std::snprintf(text, sizeof text, "%4u%%",
                (unsigned)((packed * 100 + size / 2) / size));
  return text;
}

static void reportEnd(const std::string &path, const MemberScanner &scan) {
  if (scan.end() == ScanEnd::damagedHeader)
    std::fprintf(stderr, "sfxtool: %s: damaged member header at byte %zu\n",
                 path.c_str(), scan.endOffset());
  else if (scan.end() == ScanEnd::cutShort)
    std::fprintf(stderr, "sfxtool: %s: the archive is cut short at byte %zu\n",
                 path.c_str(), scan.endOffset());
}

static bool endedWell(ScanEnd end) {
  return end == ScanEnd::endByte || end == ScanEnd::endOfFile;
}

int listArchive(const std::string &path, bool showKeyword) {
  const ArchiveImage image(path);
  const ArchiveLayout layout = recogniseArchive(image.data(), image.size());
  MemberScanner scan(image, layout);

  std::printf("Archive: %s\n", path.c_str());
  std::printf("Kind:    %s, payload at byte %zu\n", kindName(layout.kind),
              layout.payloadStart);
  const AutoRunKeyword &keyword = scan.keyword();
  if (keyword.text[0] == 0)
    std::printf("Keyword: none\n");
  else if (showKeyword)
    std::printf("Keyword: \"%s\"%s\n", printableName(keyword.text).c_str(),
                keyword.tooLong ? " (too long: no word can match it)" : "");
  else
    std::printf("Keyword: present (--show-keyword shows it)\n");

  std::vector<MemberEntry> members;
  auto header = std::make_unique<MemberHeader>();
  MemberEntry entry;
  bool cutShort = false;
  while (scan.next(*header, entry)) {
    members.push_back(entry);
    if (entry.dataOffset + entry.packedSize > image.size()) {
      cutShort = true;
      break;
    }
    scan.dos().setPosition(entry.dataOffset + entry.packedSize);
  }
  const MemberEntry *batch = nullptr;
  for (const MemberEntry &m : members)
    if (m.batch)
      batch = &m;
  std::printf("Auto-run batch: %s\n\n",
              batch ? printableName(batch->name).c_str() : "none");

  std::printf("      Size     Packed Ratio Method Date       Time     CRC  "
              "Attr Name\n");
  std::printf("---------- ---------- ----- ------ ---------- -------- ---- "
              "---- ----\n");
  uint64_t totalSize = 0, totalPacked = 0;
  for (const MemberEntry &m : members) {
    char crc[8] = "----";
    if (m.carriesCrc)
      std::snprintf(crc, sizeof crc, "%04X", m.storedCrc);
    std::printf(
        "%10" PRIu32 " %10" PRIu32 " %s %-6s %s %s %s %s%s\n", m.unpackedSize,
        m.packedSize, ratio(m.packedSize, m.unpackedSize).c_str(),
        m.method ? "packed" : "stored",
        formatDosDateTime(m.fileDate, m.fileTime).c_str(), crc,
        formatAttributes(m.attribute).c_str(), printableName(m.name).c_str(),
        m.message ? " (message)"
        : m.batch ? " (auto-run)"
                  : "");
    totalSize += m.unpackedSize;
    totalPacked += m.packedSize;
  }
  // The total's count stands in the name column, 38 bytes behind the ratio.
  std::printf("---------- ---------- ----- %37s ----\n", "");
  std::printf("%10" PRIu64 " %10" PRIu64 " %s %37s %zu member%s\n", totalSize,
              totalPacked, ratio(totalPacked, totalSize).c_str(), "",
              members.size(), members.size() == 1 ? "" : "s");
  std::fflush(stdout);
  if (cutShort) {
    std::fprintf(stderr,
                 "sfxtool: %s: the archive is cut short in the data of %s\n",
                 path.c_str(), printableName(members.back().name).c_str());
    return 1;
  }
  reportEnd(path, scan);
  return endedWell(scan.end()) ? 0 : 1;
}

int testArchive(const std::string &path, bool quiet) {
  const ArchiveImage image(path);
  const ArchiveLayout layout = recogniseArchive(image.data(), image.size());

  // A first walk over the headers alone gives the progress its total.
  uint64_t total = 0;
  {
    MemberScanner scan(image, layout);
    auto header = std::make_unique<MemberHeader>();
    MemberEntry entry;
    while (scan.next(*header, entry)) {
      total += entry.unpackedSize;
      scan.dos().setPosition(entry.dataOffset + entry.packedSize);
    }
  }

  if (!quiet)
    std::printf("Testing %s (%s)\n", path.c_str(), kindName(layout.kind));
  std::fflush(stdout);
  MemberScanner scan(image, layout);
  ImageDos &dos = scan.dos();
  Progress progress("testing", total, quiet);
  progress.advance(0); // shown from the start
  dos.setProgress(&progress);

  // The core's decoder, wired as the extraction driver wires it.
  auto x = std::make_unique<Extractor>();
  RunState &run = x->run;
  x->connect(dos);
  run.archiveHandle = ImageDos::kArchive;
  run.outputName = nullptr;
  x->out.crc.buildTable();
  x->window.buildPositionTables();

  size_t count = 0, failed = 0;
  bool cutShort = false;
  MemberEntry m;
  while (scan.next(run.header, m)) {
    count++;
    // Files and the message differ only in the progress dots, which go
    // nowhere here.
    run.outputHandle = m.message ? kStandardOutput : kStandardOutput + 5;
    dos.resetWritten();
    readMemberData(*x);

    char problem[96] = "";
    if (run.dataFault == dataCutShort) {
      std::snprintf(problem, sizeof problem, "data cut short");
      cutShort = true;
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
    if (problem[0]) {
      failed++;
      progress.clear();
      std::printf("FAILED  %s: %s\n", printableName(m.name).c_str(), problem);
    } else if (!quiet) {
      progress.clear();
      std::printf("OK      %s%s\n", printableName(m.name).c_str(),
                  m.carriesCrc ? "" : " (no CRC to check)");
    }
    std::fflush(stdout);
    if (cutShort)
      break;
    // The next member follows this one's data, as the extractor finds it,
    // wherever a damaged stream stopped.
    dos.setPosition(m.dataOffset + m.packedSize);
  }
  progress.finish();
  if (!cutShort) {
    reportEnd(path, scan);
    cutShort = !endedWell(scan.end());
  }
  if (failed || cutShort) {
    std::printf("%zu of %zu member%s failed%s.\n", failed, count,
                count == 1 ? "" : "s",
                cutShort ? "; the archive is damaged or cut short" : "");
    return 1;
  }
  if (!quiet)
    std::printf("No errors in %zu member%s.\n", count, count == 1 ? "" : "s");
  return 0;
}
