// The listing (reader/Listing.h) as one JSON document, for programs: what
// sfxtool list --json prints and the C library's sfx_archive_listing_json
// gives.
//
//   {"schema",
//    "archives": [{"path", "kind", "found", "payloadStart", "warnings",
//                  "codePage",
//                  "keyword": {"present", "word", "tooLong"},
//                  "members": [{"name", "storedName", "method",
//                               "packedSize", "unpackedSize", "dateTime",
//                               "attribute", "crc", "message", "autoRun",
//                               "crcMatched", "problem", "shownName",
//                               "shownAttribute", "extractTo", "refusal"}],
//                  "end", "endOffset", "layout"}]}
//
// "schema" is kListingSchema. "found" says how the payload was found:
// "patchBlock", "atStart", "layout1869", "mzImageEnd" or "scan". "codePage" is
// the code page the names were read in: the one given (as given), "raw", or the
// one "auto" chose, "UTF-8", "CP932" or "CP437" (an archive whose names and
// message are all plain ASCII says "CP437"). "warnings" is a list of texts,
// empty unless another reading of the file finds another payload (see
// reader/ArchiveImage.h), which test counts as a failure. "word" and "tooLong"
// stand only with --show-keyword. "name" is the name as list shows it, but with
// its control characters left for JSON to escape; "storedName" its bytes in
// hex. "method" is "stored" or "packed". "dateTime" is the DOS date and time in
// ISO 8601, local time as stored; "crc" the stored CRC as list's table shows
// it, four hex digits in capitals, or null for a member without one. With
// --check, "crcMatched" tells whether the member decoded soundly and matched
// its CRC (null when it carries none and decoded soundly) and "problem" says
// what is wrong when something is. "end" is how the walk over the headers
// ended: "endByte", "endOfFile", "damagedHeader" or "cutShort", at byte
// "endOffset".
//
// The texts a viewer shows stand only when asked for (the C library's
// SFX_LISTING_SHOWN): "layout" is list's Kind line; "shownName" and
// "shownAttribute" the member's name and attribute letters as list shows
// them; "extractTo" where extracting with directories puts it ("/" between
// its components), or null with "refusal" saying why no file is written.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "reader/Listing.h"

// The shape of the document: a field that goes or changes its meaning
// changes it; new fields may come without.
constexpr int kListingSchema = 1;

// What the document holds besides the listing's fields.
struct JsonOptions {
  bool check = false;   // "crcMatched" and "problem" of each checked member
  bool keyword = false; // the keyword's "word" and "tooLong"
  bool shown = false;   // the texts a viewer shows
};

// One archive of "archives", under the listing's path; filter chooses the
// members listed.
nlohmann::ordered_json listingJson(const Listing &listing,
                                   const JsonOptions &options,
                                   const MemberFilter &filter);

// The whole document over archives, as printed: indented by two, bytes that
// are not UTF-8 replaced, a newline at its end.
std::string jsonDocument(const nlohmann::ordered_json &archives);

// A check's result on a member: "crcMatched", and "problem" when there is
// one.
void addCheck(nlohmann::ordered_json &member, const MemberCheck &check,
              bool carriesCrc);
