/*
 * Turns a Listing into nlohmann's ordered_json, so keys come out in the order they are inserted.
 * listingJson builds one archive object, calling memberOf for each member the filter takes.
 * memberOf adds addCheck's fields only when checking was asked for and the member was checked, and
 * the viewer texts only with shown. jsonDocument wraps the archives with the schema number and
 * dumps them.
 */
#include "reader/JsonListing.h"

#include "reader/MemberScan.h"

using json = nlohmann::ordered_json;

namespace {

// Two lowercase hex digits per byte, high nibble first: stored bytes 0x41 0xFF become "41ff".
std::string hexOf(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

json memberOf(const ListedMember &lm, const JsonOptions &options) {
  const MemberEntry &m = lm.entry;
  json member = {{"name", lm.name},
                 {"storedName", hexOf(m.name)},
                 {"method", methodText(m)},
                 {"packedSize", m.packedSize},
                 {"unpackedSize", m.unpackedSize},
                 {"dateTime", formatDosDateTime(m.fileDate, m.fileTime, 'T')},
                 {"attribute", m.attribute},
                 {"crc", m.carriesCrc ? json(crcText(m)) : json(nullptr)},
                 {"message", m.message},
                 {"autoRun", m.batch}};
  if (options.check && lm.checked)
    addCheck(member, lm.check, m.carriesCrc);
  if (options.shown) {
    member["shownName"] = lm.shown;
    member["shownAttribute"] = lm.letters;
    // An empty extractTo means no file would be written, and only then does "refusal" stand.
    if (lm.extractTo.empty()) {
      member["extractTo"] = nullptr;
      member["refusal"] = lm.refusal;
    } else {
      member["extractTo"] = lm.extractTo;
    }
  }
  return member;
}

} // namespace

void addCheck(json &member, const MemberCheck &check, bool carriesCrc) {
  // Three states: false when the check found a problem, true when it was sound and a CRC was
  // compared, null when it was sound but there was no CRC to compare.
  member["crcMatched"] = !check.sound() ? json(false)
                         : carriesCrc   ? json(true)
                                        : json(nullptr);
  if (!check.sound())
    member["problem"] = checkText(check);
}

json listingJson(const Listing &listing, const JsonOptions &options,
                 const MemberFilter &filter) {
  json word = {{"present", listing.keywordPresent}};
  // "present" always stands; the word itself only when asked for and present.
  if (options.keyword && listing.keywordPresent) {
    word["word"] = listing.keyword;
    word["tooLong"] = listing.keywordTooLong;
  }
  json members = json::array();
  for (const ListedMember &m : listing.members)
    if (filter(m))
      members.push_back(memberOf(m, options));
  json archive = {{"path", listing.path},
                  {"kind", listing.kind},
                  {"found", foundId(listing.layout.found)},
                  {"payloadStart", listing.layout.payloadStart},
                  {"warnings", listing.warnings},
                  {"codePage", listing.codePage},
                  {"keyword", word},
                  {"members", members},
                  {"end", endId(listing.end.kind)},
                  {"endOffset", listing.end.offset}};
  if (options.shown)
    archive["layout"] = listing.layoutLine;
  return archive;
}

std::string jsonDocument(const json &archives) {
  const json document = {{"schema", kListingSchema}, {"archives", archives}};
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
