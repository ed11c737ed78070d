#include "reader/JsonListing.h"

#include <memory>

using json = nlohmann::ordered_json;

namespace {

const char *endName(ScanEnd end) {
  switch (end) {
  case ScanEnd::endByte:
    return "endByte";
  case ScanEnd::endOfFile:
    return "endOfFile";
  case ScanEnd::damagedHeader:
    return "damagedHeader";
  case ScanEnd::cutShort:
    break;
  }
  return "cutShort";
}

std::string hexOf(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

json memberOf(const MemberChoice &choice, const MemberEntry &m) {
  return {{"name", choice.codec().readable(m.name)},
          {"storedName", hexOf(m.name)},
          {"method", m.method},
          {"packedSize", m.packedSize},
          {"unpackedSize", m.unpackedSize},
          {"dateTime", formatDosDateTime(m.fileDate, m.fileTime, 'T')},
          {"attribute", m.attribute},
          {"crc", m.carriesCrc ? json(m.storedCrc) : json(nullptr)},
          {"message", m.message},
          {"autoRun", m.batch}};
}

} // namespace

void addCheck(json &member, const std::string &problem, bool carriesCrc) {
  member["crcMatched"] = !problem.empty() ? json(false)
                         : carriesCrc     ? json(true)
                                          : json(nullptr);
  if (!problem.empty())
    member["problem"] = problem;
}

json listingOf(const std::string &path, const ArchiveImage &image,
               const ArchiveLayout &layout, const MemberChoice &choice,
               const ListOptions &options, bool *sound, std::string *problem) {
  MemberScanner scan(image, layout);
  const AutoRunKeyword &keyword = scan.keyword();
  json word = {{"present", keyword.text[0] != 0}};
  if (options.showKeyword && keyword.text[0] != 0) {
    word["word"] = choice.codec().text(keyword.text);
    word["tooLong"] = keyword.tooLong;
  }

  json members = json::array();
  *sound = true;
  problem->clear();
  MemberDecoder decoder(scan.dos());
  MemberEntry m;
  size_t endOffset = 0;
  const char *end = nullptr;
  while (scan.next(decoder.header(), m)) {
    const bool chosen = choice.chosen(m);
    if (chosen)
      members.push_back(memberOf(choice, m));
    if (chosen && options.check) {
      const std::string problem = decoder.decode(m);
      addCheck(members.back(), problem, m.carriesCrc);
      *sound = *sound && problem.empty();
    }
    if (m.dataOffset + m.packedSize > image.size()) {
      end = endName(ScanEnd::cutShort);
      endOffset = image.size();
      *sound = false;
      break;
    }
    scan.dos().setPosition(m.dataOffset + m.packedSize);
  }
  if (!end) {
    end = endName(scan.end());
    endOffset = scan.endOffset();
    *problem = endProblem(scan);
    *sound = problem->empty() && *sound;
  }
  json warnings = json::array();
  if (!layout.disagreement.empty()) {
    warnings.push_back(layout.disagreement);
    *sound = *sound && !options.check;
  }
  return {{"path", path},
          {"kind", kindName(layout.kind)},
          {"found", foundId(layout.found)},
          {"payloadStart", layout.payloadStart},
          {"warnings", warnings},
          {"codePage", choice.codec().codePage()},
          {"keyword", word},
          {"members", members},
          {"end", end},
          {"endOffset", endOffset}};
}
