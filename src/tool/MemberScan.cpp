/*
 * Reads the members of a self-extracting archive image for the list and test commands.
 * MemberScanner reads one member header at a time through an ImageDos that starts at the payload,
 * and records where and why the walk stopped; before each further call, the caller must move the
 * position past the packed data. MemberChoice walks all headers once up front, keeping every
 * entry, and chooses members by matching patterns against their readable names. MemberDecoder runs
 * the extractor's own data reader over one member to find data faults and CRC mismatches.
 * eachArchive loads each path, recognises its layout, runs listArchive or testArchive on it and
 * gathers the failures.
 */
#include "tool/MemberScan.h"

#include <cinttypes>
#include <cstdio>
#include <fnmatch.h>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "driver/Extractor.h"
#include "platform/host/ControlEscapes.h"
#include "tool/Progress.h"

// Delegates with the image's bytes and the layout's payload start, then hands the image itself to
// dos_.
MemberScanner::MemberScanner(const ArchiveImage &image,
                             const ArchiveLayout &layout)
    : MemberScanner(image.data(), image.size(), layout.payloadStart) {
  dos_.setImage(&image);
}

// The auto-run keyword is read right at payloadStart, so after construction the position is at the
// first member header. batch_.init readies the batch-name matching that next uses.
MemberScanner::MemberScanner(const uint8_t *data, size_t size,
                             size_t payloadStart)
    : size_(size), dos_(data, size) {
  dos_.setPosition(payloadStart);
  readAutoRunKeyword(dos_, ImageDos::kArchive, keyword_);
  batch_.init();
}

// Reads one header at the current position. On false, end_ tells why: the previous data pointed
// past the image, an end of archive (exactly at the end of the file, or at an end byte before it),
// or a rejected header. endOffset_ is the byte where the walk stopped.
bool MemberScanner::next(MemberHeader &header, MemberEntry &entry) {
  const size_t at = dos_.position();
  endOffset_ = at;
  // Callers set the position to dataOffset + packedSize without checking it against the image, so
  // a position past the end shows up here and endOffset_ is clipped to size_.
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
  // A rejected header's first byte is read again as its counted size. If that size is within
  // kMaxHeaderSize and the header it announces would end past the image, the file is cut short;
  // any other rejection is a damaged header.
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
  // A message member is never taken as the batch; a batch match is recorded in batch_.
  entry.batch =
      !entry.message && batch_.matchesBatchName(header.name, header.nameLength);
  if (entry.batch)
    batch_.markBatchExtracted();
  // headerOffset is where this header began, and dataOffset is where its packed data starts, right
  // after the header as read.
  entry.headerOffset = at;
  entry.dataOffset = dos_.position();
  return true;
}

// A DOS date holds year − 1980 in bits 9–15, the month in 5–8 and the day in 0–4. A DOS time holds
// hours in bits 11–15, minutes in 5–10 and two-second units in 0–4; for example, time 0x6B4F gives
// 13:26:30. Fields are printed as stored, unchecked, and the 32-byte buffer holds even their
// largest values.
std::string formatDosDateTime(uint16_t date, uint16_t time, char between) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u%c%02u:%02u:%02u",
                1980u + (date >> 9), (date >> 5) & 15u, date & 31u, between,
                time >> 11, (time >> 5) & 63u, (time & 31u) * 2);
  return text;
}

// Each letter has a fixed column, R H S A for bits 0x01, 0x02, 0x04 and 0x20, and other bits are
// ignored; 0x21 gives "R--A".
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

// Collects every entry up to where the scan stops, jumping over each member's packed data; a jump
// past the image is caught by the next call to next.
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

// codec_ is built from members_, so members_ must be declared before codec_ for it to be filled
// first.
MemberChoice::MemberChoice(const ArchiveImage &image,
                           const ArchiveLayout &layout,
                           const NameOptions &options)
    : members_(walkHeaders(image, layout)),
      codec_(
          std::make_unique<NameCodec>(options.codePage, storedNames(members_))),
      patterns_(options.patterns) {}

// Patterns and output both use this form: the codec's readable name with control characters
// escaped, not the stored bytes.
std::string MemberChoice::shownName(const MemberEntry &m) const {
  return printableName(codec_->readable(m.name));
}

// fnmatch runs with flags 0, so '*' and '?' also match '/', and a backslash in a pattern quotes
// the character after it.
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

// Every pattern is checked, not just up to the first miss, so each one that matches no member is
// named; with no patterns the result is true.
bool MemberChoice::everyPatternMatched(const std::string &path) const {
  bool all = true;
  for (const std::string &p : patterns_) {
    bool any = false;
    for (const MemberEntry &m : members_)
      any = any || matches(p, shownName(m));
    if (!any)
      std::fprintf(stderr, "sfxtool: %s: no member matches %s\n", path.c_str(),
                   printableName(p).c_str());
    all = all && any;
  }
  return all;
}

// The extractor reads from the archive handle and gets no output name. Its CRC and window tables
// are built once here and reused for each member decoded.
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

// The position must be at m's data, as next leaves it. Faults are checked in order, so the CRC is
// compared only when the data decoded cleanly and the header carries one; an empty result means
// the member is sound.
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

// Rounds to the nearest percent: 1234 packed of 5000 gives (123400 + 2500) / 5000 = 25. Stored
// members larger than their size give more than 100%, and a size of 0 gives a dash.
static std::string ratio(uint64_t packed, uint64_t size) {
  if (size == 0)
    return "    -";
  char text[16];
  std::snprintf(text, sizeof text, "%4u%%",
                (unsigned)((packed * 100 + size / 2) / size));
  return text;
}

// Prints a message only for a damaged header or a cut-short end, and returns true only for an end
// byte or the end of the file.
bool reportEnd(const std::string &path, const MemberScanner &scan) {
  if (scan.end() == ScanEnd::damagedHeader)
    std::fprintf(stderr, "sfxtool: %s: damaged member header at byte %zu\n",
                 path.c_str(), scan.endOffset());
  else if (scan.end() == ScanEnd::cutShort)
    std::fprintf(stderr, "sfxtool: %s: the archive is cut short at byte %zu\n",
                 path.c_str(), scan.endOffset());
  return scan.end() == ScanEnd::endByte || scan.end() == ScanEnd::endOfFile;
}

// The layout of the archive at path; a file that is none is refused by name.
static ArchiveLayout layoutOf(const ArchiveImage &image,
                              const std::string &path) {
  try {
    return recogniseArchive(image.data(), image.size());
  } catch (const std::runtime_error &e) {
    // eachArchive prints only e.what(), so the path is prefixed here.
    throw std::runtime_error(path + ": " + e.what());
  }
}

// A pattern that matches nothing ends the listing before anything is printed. A second scanner,
// separate from the one in choice, then drives the printed listing.
static int listArchive(const std::string &path, const ArchiveImage &image,
                       const ArchiveLayout &layout,
                       const ListOptions &options) {
  const MemberChoice choice(image, layout, options.names);
  if (!choice.everyPatternMatched(path))
    return 1;
  MemberScanner scan(image, layout);

  std::printf("Archive: %s\n", path.c_str());
  std::printf("Kind:    %s\n", layoutName(layout).c_str());
  const AutoRunKeyword &keyword = scan.keyword();
  // A keyword whose first byte is 0 is none; its text is shown only with showKeyword.
  if (keyword.text[0] == 0)
    std::printf("Keyword: none\n");
  else if (options.showKeyword)
    std::printf("Keyword: \"%s\"%s\n",
                printableName(choice.codec().text(keyword.text)).c_str(),
                keyword.tooLong ? " (too long: no word can match it)" : "");
  else
    std::printf("Keyword: present (--show-keyword shows it)\n");

  std::vector<MemberEntry> members;
  auto header = std::make_unique<MemberHeader>();
  MemberEntry entry;
  bool cutShort = false;
  // Unlike walkHeaders, stops at the first member whose data runs past the image, keeping that
  // member last so the message below can name it.
  while (scan.next(*header, entry)) {
    members.push_back(entry);
    if (entry.dataOffset + entry.packedSize > image.size()) {
      cutShort = true;
      break;
    }
    scan.dos().setPosition(entry.dataOffset + entry.packedSize);
  }
  const MemberEntry *batch = nullptr;
  // If several entries are marked as the batch, the last one is shown.
  for (const MemberEntry &m : members)
    if (m.batch)
      batch = &m;
  std::printf("Auto-run batch: %s\n\n",
              batch ? choice.shownName(*batch).c_str() : "none");

  std::printf("      Size     Packed Ratio Method Date       Time     CRC  "
              "Attr Name\n");
  std::printf("---------- ---------- ----- ------ ---------- -------- ---- "
              "---- ----\n");
  uint64_t totalSize = 0, totalPacked = 0;
  size_t shown = 0;
  for (const MemberEntry &m : members) {
    if (!choice.chosen(m))
      continue;
    char crc[8] = "----";
    if (m.carriesCrc)
      std::snprintf(crc, sizeof crc, "%04X", m.storedCrc);
    std::printf(
        "%10" PRIu32 " %10" PRIu32 " %s %-6s %s %s %s %s%s\n", m.unpackedSize,
        m.packedSize, ratio(m.packedSize, m.unpackedSize).c_str(),
        m.method ? "packed" : "stored",
        formatDosDateTime(m.fileDate, m.fileTime).c_str(), crc,
        formatAttributes(m.attribute).c_str(), choice.shownName(m).c_str(),
        m.message ? " (message)"
        : m.batch ? " (auto-run)"
                  : "");
    totalSize += m.unpackedSize;
    totalPacked += m.packedSize;
    shown++;
  }
  // The total's count stands in the name column, 38 bytes behind the ratio.
  std::printf("---------- ---------- ----- %37s ----\n", "");
  std::printf("%10" PRIu64 " %10" PRIu64 " %s %37s %zu member%s\n", totalSize,
              totalPacked, ratio(totalPacked, totalSize).c_str(), "", shown,
              shown == 1 ? "" : "s");
  std::fflush(stdout);
  // stdout is flushed first, so the full table comes out before this error.
  if (cutShort) {
    std::fprintf(stderr,
                 "sfxtool: %s: the archive is cut short in the data of %s\n",
                 path.c_str(), choice.shownName(members.back()).c_str());
    return 1;
  }
  return reportEnd(path, scan) ? 0 : 1;
}

static int testArchive(const std::string &path, const ArchiveImage &image,
                       const ArchiveLayout &layout, const NameOptions &names,
                       bool quiet) {
  const MemberChoice choice(image, layout, names);
  if (!choice.everyPatternMatched(path))
    return 1;

  // The first walk over the headers gives the progress its total.
  uint64_t total = 0;
  // The total counts unpacked sizes, since the progress advances as data is read during decoding.
  for (const MemberEntry &m : choice.members())
    if (choice.chosen(m))
      total += m.unpackedSize;

  if (!quiet)
    std::printf("Testing %s (%s)\n", path.c_str(), kindName(layout.kind));
  std::fflush(stdout);
  MemberScanner scan(image, layout);
  ImageDos &dos = scan.dos();
  Progress progress("testing", total, quiet);
  progress.advance(0); // shown from the start
  // The progress advances with the reads that dos makes while members are decoded.
  dos.setProgress(&progress);
  MemberDecoder decoder(dos);

  size_t count = 0, failed = 0;
  bool cutShort = false;
  MemberEntry m;
  // decoder.header() is the buffer next fills, so readMemberData sees the header just read.
  while (scan.next(decoder.header(), m)) {
    if (!choice.chosen(m)) {
      // An unchosen member is skipped by moving past its data, without decoding it.
      dos.setPosition(m.dataOffset + m.packedSize);
      continue;
    }
    count++;
    const std::string problem = decoder.decode(m);
    cutShort = decoder.cutShort();
    const std::string name = choice.shownName(m);
    if (!problem.empty()) {
      failed++;
      progress.clear();
      std::printf("FAILED  %s: %s\n", name.c_str(), problem.c_str());
    } else if (!quiet) {
      progress.clear();
      std::printf("OK      %s%s\n", name.c_str(),
                  m.carriesCrc ? "" : " (no CRC to check)");
    }
    std::fflush(stdout);
    // After data is cut short no later header can be reached, and next has not set an end, so
    // reportEnd is skipped below.
    if (cutShort)
      break;
    // The next member follows this one's data, as the extractor finds it,
    // wherever a damaged stream stopped.
    dos.setPosition(m.dataOffset + m.packedSize);
  }
  progress.finish();
  // Otherwise the way the walk ended decides whether the archive is sound.
  if (!cutShort) {
    cutShort = !reportEnd(path, scan);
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

// Runs one command over each archive in turn, a blank line between their
// reports unless quiet. A file that is no archive, or cannot be read, is
// reported and the next one taken. With several archives, those that failed
// are named together at the end.
using ArchiveCommand = std::function<int(
    const std::string &path, const ArchiveImage &, const ArchiveLayout &)>;

// code starts at 1, so a thrown error counts as a failure. The blank line comes only after the
// layout is recognised, so a file that is no archive adds none. stdout is flushed before each
// stderr write to keep the two in order.
static int eachArchive(const std::vector<std::string> &paths, bool quiet,
                       const ArchiveCommand &run) {
  std::vector<std::string> failed;
  bool reported = false;
  for (const std::string &path : paths) {
    int code = 1;
    try {
      const ArchiveImage image(path);
      const ArchiveLayout layout = layoutOf(image, path);
      if (reported && !quiet)
        std::printf("\n");
      reported = true;
      code = run(path, image, layout);
    } catch (const std::runtime_error &e) {
      std::fflush(stdout);
      std::fprintf(stderr, "sfxtool: %s\n", e.what());
    }
    std::fflush(stdout);
    if (code != 0)
      failed.push_back(path);
  }
  if (failed.empty())
    return 0;
  // The failures are named together only when several archives were given.
  if (paths.size() > 1) {
    std::string names;
    for (const std::string &path : failed)
      names += (names.empty() ? "" : ", ") + path;
    std::fprintf(stderr, "sfxtool: %zu of %zu archives failed: %s\n",
                 failed.size(), paths.size(), names.c_str());
  }
  return 1;
}

int listArchives(const std::vector<std::string> &paths,
                 const ListOptions &options) {
  // The listing always prints, so quiet is passed as false.
  return eachArchive(paths, false,
                     [&](const std::string &path, const ArchiveImage &image,
                         const ArchiveLayout &layout) {
                       return listArchive(path, image, layout, options);
                     });
}

int testArchives(const std::vector<std::string> &paths,
                 const NameOptions &names, bool quiet) {
  return eachArchive(paths, quiet,
                     [&](const std::string &path, const ArchiveImage &image,
                         const ArchiveLayout &layout) {
                       return testArchive(path, image, layout, names, quiet);
                     });
}
