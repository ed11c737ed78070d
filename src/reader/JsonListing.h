// sfxtool list --json: the listing as one JSON document, for programs, and
// its pieces for others that show a listing.
//
//   {"archives": [{"path", "kind", "found", "payloadStart", "warnings",
//                  "codePage",
//                  "keyword": {"present", "word", "tooLong"},
//                  "members": [{"name", "storedName", "method",
//                               "packedSize", "unpackedSize", "dateTime",
//                               "attribute", "crc", "message", "autoRun",
//                               "crcMatched", "problem"}],
//                  "end", "endOffset"}]}
//
// "found" says how the payload was found: "patchBlock", "atStart",
// "layout1869", "mzImageEnd" or "scan". "warnings" is a list of texts,
// empty unless another reading of the file finds another payload (see
// reader/ArchiveImage.h), which test counts as a failure. "word" and "tooLong"
// stand only with --show-keyword. "name" is the name as list shows it, but with
// its control characters left for JSON to escape; "storedName" its bytes in
// hex. "dateTime" is the DOS date and time in ISO 8601, local time as stored;
// "crc" is null for a member without one. With --check, "crcMatched" tells
// whether the member decoded soundly and matched its CRC (null when it
// carries none and decoded soundly) and "problem" says what is wrong when
// something is. "end" is how the walk over the headers ended: "endByte",
// "endOfFile", "damagedHeader" or "cutShort", at byte "endOffset".
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "reader/MemberScan.h"

// One archive of "archives", path being the name it goes by. With
// options.check each chosen member is decoded; *sound then tells whether
// every one was sound and the walk over the headers ended well; *problem is
// what endProblem says of a damaged end, empty for a sound one.
nlohmann::ordered_json
listingOf(const std::string &path, const ArchiveImage &image,
          const ArchiveLayout &layout, const MemberChoice &choice,
          const ListOptions &options, bool *sound, std::string *problem);

// The check's result on a member: "crcMatched", and "problem" when there is
// one (what MemberDecoder::decode said).
void addCheck(nlohmann::ordered_json &member, const std::string &problem,
              bool carriesCrc);
