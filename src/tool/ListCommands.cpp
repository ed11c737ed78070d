#include "tool/ListCommands.h"

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "names/ControlEscapes.h"
#include "reader/JsonListing.h"
#include "reader/MappedArchive.h"
#include "tool/Progress.h"
#include "tool/Reports.h"
#include "tool/StandardOutput.h"

static std::string ratio(uint64_t packed, uint64_t size) {
  if (size == 0)
    return "    -";
  char text[16];
  std::snprintf(text, sizeof text, "%4u%%",
                (unsigned)((packed * 100 + size / 2) / size));
  return text;
}

// The layout of the archive at path; a file that is none is refused by name.
static ArchiveLayout layoutOf(const ArchiveImage &image,
                              const std::string &path) {
  try {
    return recogniseArchive(image.data(), image.size());
  } catch (const std::runtime_error &e) {
    throw std::runtime_error(printablePath(path) + ": " + e.what());
  }
}

static int listArchive(const std::string &path, const ArchiveImage &image,
                       const ArchiveLayout &layout,
                       const ListOptions &options) {
  const std::string printed = printablePath(path);
  const MemberChoice choice(image, layout, options.names);
  if (!everyPatternMatched(choice, printed))
    return 1;
  MemberScanner scan(image, layout);

  std::printf("Archive: %s\n", printed.c_str());
  std::printf("Kind:    %s\n", layoutName(layout).c_str());
  if (!layout.disagreement.empty())
    std::printf("Warning: %s\n", layout.disagreement.c_str());
  const AutoRunKeyword &keyword = scan.keyword();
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
  flushStandardOutput();
  if (cutShort) {
    std::fprintf(stderr,
                 "sfxtool: %s: the archive is cut short in the data of %s\n",
                 printed.c_str(), choice.shownName(members.back()).c_str());
    return 1;
  }
  return reportEnd(printed, scan) ? 0 : 1;
}

static int testArchive(const std::string &path, const ArchiveImage &image,
                       const ArchiveLayout &layout, const NameOptions &names,
                       bool quiet) {
  const std::string printed = printablePath(path);
  const MemberChoice choice(image, layout, names);
  if (!everyPatternMatched(choice, printed))
    return 1;

  // The first walk over the headers gives the progress its total.
  uint64_t total = 0;
  for (const MemberEntry &m : choice.members())
    if (choice.chosen(m))
      total += m.unpackedSize;

  if (!quiet)
    std::printf("Testing %s (%s)\n", printed.c_str(), kindName(layout.kind));
  flushStandardOutput();
  MemberScanner scan(image, layout);
  ImageDos &dos = scan.dos();
  Progress progress("testing", total, quiet);
  progress.advance(0); // shown from the start
  dos.setProgress(&progress);
  MemberDecoder decoder(dos);

  size_t count = 0, failed = 0;
  bool cutShort = false;
  MemberEntry m;
  while (scan.next(decoder.header(), m)) {
    if (!choice.chosen(m)) {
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
    flushStandardOutput();
    if (cutShort)
      break;
    // The next member follows this one's data, as the extractor finds it,
    // wherever a damaged stream stopped.
    dos.setPosition(m.dataOffset + m.packedSize);
  }
  progress.finish();
  if (!cutShort) {
    cutShort = !reportEnd(printed, scan);
  }
  if (failed || cutShort) {
    std::printf("%zu of %zu member%s failed%s.\n", failed, count,
                count == 1 ? "" : "s",
                cutShort ? "; the archive is damaged or cut short" : "");
    return 1;
  }
  if (!layout.disagreement.empty()) {
    std::printf("Failed: %s.\n", layout.disagreement.c_str());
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

static int eachArchive(const std::vector<std::string> &paths, bool quiet,
                       const ArchiveCommand &run) {
  std::vector<std::string> failed;
  bool reported = false;
  for (const std::string &path : paths) {
    int code = 1;
    try {
      const MappedArchive image(path);
      const ArchiveLayout layout = layoutOf(image, path);
      if (reported && !quiet)
        std::printf("\n");
      reported = true;
      code = run(path, image, layout);
    } catch (const std::runtime_error &e) {
      flushStandardOutput();
      std::fprintf(stderr, "sfxtool: %s\n", e.what());
    }
    flushStandardOutput();
    if (code != 0)
      failed.push_back(path);
  }
  if (failed.empty())
    return 0;
  if (paths.size() > 1) {
    std::string names;
    for (const std::string &path : failed)
      names += (names.empty() ? "" : ", ") + printablePath(path);
    std::fprintf(stderr, "sfxtool: %zu of %zu archives failed: %s\n",
                 failed.size(), paths.size(), names.c_str());
  }
  return 1;
}

int listArchives(const std::vector<std::string> &paths,
                 const ListOptions &options) {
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

int listArchivesJson(const std::vector<std::string> &paths,
                     const ListOptions &options) {
  nlohmann::ordered_json archives = nlohmann::ordered_json::array();
  bool sound = true, matched = true;
  for (const std::string &path : paths) {
    const MappedArchive image(path);
    const ArchiveLayout layout = recogniseArchive(image.data(), image.size());
    const MemberChoice choice(image, layout, options.names);
    if (!everyPatternMatched(choice, printablePath(path))) {
      matched = false;
      continue;
    }
    bool listed = true;
    std::string problem;
    archives.push_back(
        listingOf(path, image, layout, choice, options, &listed, &problem));
    reportEnd(path, problem);
    sound = sound && listed;
  }
  if (!matched)
    return 1;
  const nlohmann::ordered_json document = {{"archives", archives}};
  std::printf(
      "%s\n",
      document
          .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
          .c_str());
  return sound ? 0 : 1;
}
