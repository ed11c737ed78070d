/*
 * Builds and prints the listing model. listArchive walks the member headers once, turning each
 * entry into a ListedMember with converted, escaped and formatted texts and the path extraction
 * would write. checkMembers later walks the same layout again, jumping to each chosen member's
 * header offset to decode and check it. listingSound folds the walk's end, the warnings and the
 * checks into one verdict, and listingTable renders the fixed-width table with its totals.
 */
#include "reader/Listing.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "names/ControlEscapes.h"
#include "output/OutputPath.h"
#include "reader/MemberScan.h"

namespace {

// Where extracting with directories puts a member, as the extractor builds
// the path (the batch in the output directory itself, every other file
// below it, stripped of what would lead elsewhere), read in the archive's
// code page with "/" between its components. Empty when no file is written;
// *why says so. The batch's name is cut in header's area.
std::string extractionPath(MemberHeader &header, bool batch,
                           const NameCodec &codec, std::string *why) {
  if (header.isMessage()) {
    *why = "the message is shown, not written";
    return "";
  }
  // A default RunOptions with only keepPaths set, so the path is the one extracting with
  // directories would build.
  RunOptions options{};
  options.keepPaths = true;
  options.namesAreUtf8 = !codec.twoByteRule();
  const char *path = batch ? batchOutputPath(options, header)
                           : buildOutputPath(options, header);
  if (!path) {
    *why = "its path is too long";
    return "";
  }
  // Separators are found as the extractor finds them: a byte behind a lead
  // byte is part of a character, unless the names are UTF-8.
  const std::string readable = codec.readable(path);
  // A converted path that is empty or ends in "/" leaves no name to create a file under.
  if (readable.empty() || readable.back() == '/') {
    *why = "its name leaves no file name";
    return "";
  }
  return readable;
}

// Packed size as a rounded percentage of the unpacked size, five columns wide: packed 37 of 100
// gives (3700 + 50) / 100 = 37, shown as "  37%"; an empty member shows "    -" rather than
// dividing by zero.
std::string ratio(uint64_t packed, uint64_t size) {
  if (size == 0)
    return "    -";
  char text[16];
  std::snprintf(text, sizeof text, "%4u%%",
                (unsigned)((packed * 100 + size / 2) / size));
  return text;
}

// printf into a string.
template <typename... Args>
void appendf(std::string &out, const char *format, Args... args) {
  // The first snprintf, with no buffer, only measures; the second writes into room for n
  // characters plus the terminator, which resize then drops.
  const int n = std::snprintf(nullptr, 0, format, args...);
  if (n <= 0)
    return;
  std::string piece((size_t)n + 1, '\0');
  std::snprintf(&piece[0], piece.size(), format, args...);
  piece.resize((size_t)n);
  out += piece;
}

} // namespace

std::string Listing::endProblem() const {
  // Only a walk cut short inside a member's data names that member, and only when its index lies
  // within the list.
  const std::string cut = end.kind == ArchiveEndKind::cutShortInData &&
                                  end.memberIndex < members.size()
                              ? members[end.memberIndex].shown
                              : std::string();
  return endText(end, EndWords::reading, cut);
}

const ListedMember *Listing::batch() const {
  // The last member marked as the batch wins when several are.
  const ListedMember *batch = nullptr;
  for (const ListedMember &m : members)
    if (m.entry.batch)
      batch = &m;
  return batch;
}

Listing listArchive(const ArchiveImage &image, const ArchiveLayout &layout,
                    const NameCodec &codec) {
  Listing listing;
  listing.layout = layout;
  listing.kind = kindName(layout.kind);
  listing.layoutLine = layoutName(layout);
  if (!layout.disagreement.empty())
    listing.warnings.push_back(layout.disagreement);
  listing.codePage = codec.codePage();

  MemberWalk walk(image, layout);
  const AutoRunKeyword &keyword = walk.keyword();
  listing.keywordPresent = keyword.text[0] != 0;
  if (listing.keywordPresent)
    listing.keyword = codec.text(keyword.text);
  listing.keywordTooLong = keyword.tooLong;

  auto header = std::make_unique<MemberHeader>();
  ListedMember m;
  while (walk.next(*header, m.entry)) {
    const MemberEntry &e = m.entry;
    m.name = codec.readable(e.name);
    m.shown = printableName(m.name);
    m.letters = formatAttributes(e.attribute);
    m.dateTime = formatDosDateTime(e.fileDate, e.fileTime);
    // m is reused for every member and only copied in by push_back, so the previous member's
    // refusal must be cleared: extractionPath sets it only when no file is written.
    m.refusal.clear();
    m.extractTo = extractionPath(*header, e.batch, codec, &m.refusal);
    listing.members.push_back(m);
  }
  listing.end = walk.end();
  return listing;
}

bool checkMembers(Listing &listing, const ArchiveImage &image,
                  const MemberFilter &filter) {
  MemberWalk walk(image, listing.layout);
  MemberDecoder decoder(walk.dos());
  MemberEntry read;
  bool sound = true;
  for (ListedMember &m : listing.members) {
    if (!filter(m))
      continue;
    // Each chosen member is read again from its own header offset, so members the filter skips are
    // never read, and the decoder's header holds this member's fields.
    walk.restartAt(m.entry.headerOffset);
    if (!walk.next(decoder.header(), read))
      continue; // read once already: it cannot fail now
    // The check compares against the entry from the first walk, not the one just read again.
    m.check = decoder.check(m.entry);
    m.checked = true;
    // Every chosen member is checked even after one fails; sound only records whether any did.
    sound = sound && m.check.sound();
  }
  return sound;
}

bool listingSound(const Listing &listing, bool checked) {
  if (!listing.end.sound())
    return false;
  // Warnings count against soundness only for a listing whose members were checked.
  if (checked && !listing.warnings.empty())
    return false;
  for (const ListedMember &m : listing.members)
    if (m.checked && !m.check.sound())
      return false;
  return true;
}

const char *methodText(const MemberEntry &m) {
  return m.method ? "packed" : "stored";
}

std::string crcText(const MemberEntry &m) {
  char crc[8] = "----";
  if (m.carriesCrc)
    std::snprintf(crc, sizeof crc, "%04X", m.storedCrc);
  return crc;
}

std::string listingTable(const Listing &listing, bool showKeyword,
                         const MemberFilter &filter) {
  std::string out;
  appendf(out, "Archive: %s\n", printablePath(listing.path).c_str());
  appendf(out, "Kind:    %s\n", listing.layoutLine.c_str());
  for (const std::string &warning : listing.warnings)
    appendf(out, "Warning: %s\n", warning.c_str());
  if (!listing.keywordPresent)
    out += "Keyword: none\n";
  else if (showKeyword)
    appendf(out, "Keyword: \"%s\"%s\n", printableName(listing.keyword).c_str(),
            listing.keywordTooLong ? " (too long: no word can match it)" : "");
  else
    out += "Keyword: present (--show-keyword shows it)\n";
  const ListedMember *batch = listing.batch();
  appendf(out, "Auto-run batch: %s\n\n", batch ? batch->shown.c_str() : "none");

  out += "      Size     Packed Ratio Method Date       Time     CRC  "
         "Attr Name\n";
  out += "---------- ---------- ----- ------ ---------- -------- ---- "
         "---- ----\n";
  uint64_t totalSize = 0, totalPacked = 0;
  size_t shown = 0;
  // The totals and the count cover only the members the filter shows; the sums are 64-bit, so
  // adding many 32-bit sizes cannot overflow them.
  for (const ListedMember &lm : listing.members) {
    if (!filter(lm))
      continue;
    const MemberEntry &m = lm.entry;
    appendf(out, "%10" PRIu32 " %10" PRIu32 " %s %-6s %s %s %s %s%s\n",
            m.unpackedSize, m.packedSize,
            ratio(m.packedSize, m.unpackedSize).c_str(), methodText(m),
            lm.dateTime.c_str(), crcText(m).c_str(), lm.letters.c_str(),
            lm.shown.c_str(),
            m.message ? " (message)"
            : m.batch ? " (auto-run)"
                      : "");
    totalSize += m.unpackedSize;
    totalPacked += m.packedSize;
    shown++;
  }
  // The total's count stands in the name column, 38 bytes behind the ratio.
  appendf(out, "---------- ---------- ----- %37s ----\n", "");
  appendf(out, "%10" PRIu64 " %10" PRIu64 " %s %37s %zu member%s\n", totalSize,
          totalPacked, ratio(totalPacked, totalSize).c_str(), "", shown,
          shown == 1 ? "" : "s");
  return out;
}
