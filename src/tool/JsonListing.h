// sfxtool list --json: the listing as one JSON document, for programs.
//
//   {"archives": [{"path", "kind", "found", "payloadStart", "codePage",
//                  "keyword": {"present", "word", "tooLong"},
//                  "members": [{"name", "storedName", "method",
//                               "packedSize", "unpackedSize", "dateTime",
//                               "attribute", "crc", "message", "autoRun",
//                               "crcMatched", "problem"}],
//                  "end", "endOffset"}]}
//
// "found" says how the payload was found: "patchBlock", "atStart",
// "layout1869", "mzImageEnd" or "scan". "word" and "tooLong" stand only
// with --show-keyword. "name" is the name as list shows it, but with its
// control characters left for JSON to escape; "storedName" its bytes in hex.
// "dateTime" is the DOS date and time in ISO 8601, local time as stored;
// "crc" is null for a member without one. With --check, "crcMatched" tells
// whether the member decoded soundly and matched its CRC (null when it
// carries none and decoded soundly) and "problem" says what is wrong when
// something is. "end" is how the walk over the headers ended: "endByte",
// "endOfFile", "damagedHeader" or "cutShort", at byte "endOffset".
#pragma once

#include <string>
#include <vector>

#include "tool/MemberScan.h"

// Prints the document; returns the exit code, 1 when an archive is damaged,
// a member fails its check or a pattern chooses nothing (which prints no
// document). Throws std::runtime_error when a file is not an archive.
int listArchivesJson(const std::vector<std::string> &paths,
                     const ListOptions &options);
