// What the members of a new archive may be, checked before anything is
// written, and the bytes of their headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "archive/Keyword.h"
#include "archive/MemberHeader.h"
#include "writer/InputTree.h"

// The name of the member shown on the console.
const char kMessageName[] = "!";
// The extractor's header area holds H <= 148 bytes, and H counts the fixed
// bytes, the name and the CRC.
const size_t kMaxNameLength =
    kMaxHeaderSize - kHeaderBytesBeforeName - kStoredCrcSize;
const uint64_t kMaxMemberSize = (uint64_t)1 << 31;
const size_t kMaxKeywordLength = kKeywordAreaSize - 1;

// Everything the archive cannot hold, one line each, appended to errors:
// names too long, files too large and two members of one name (for DOS
// names that differ in case alone). Whether the names are DOS names is
// convertDosNames's to say (writer/DosNames.h).
void checkMembers(const std::vector<InputFile> &members, bool forDos,
                  std::vector<std::string> &errors);

// A member found among the paths given: the problems of its stored name,
// each said once (said holds those said), and a name taken for the message
// or the batch. everySeparatorSplits: the extractor reads the names as UTF-8,
// where a lead byte of a DOS code page takes no separator with it.
void checkOrdinaryName(const InputFile &m, bool everySeparatorSplits,
                       std::vector<std::string> &errors,
                       std::set<std::string> &said);

// A keyword that does not fit its area or holds a zero byte.
void checkKeyword(const std::string &keyword, std::vector<std::string> &errors);

// The bytes of one member header, always with the CRC behind the name.
std::vector<uint8_t> encodeMemberHeader(const std::string &name, int method,
                                        uint32_t packedSize,
                                        uint32_t unpackedSize, uint16_t time,
                                        uint16_t date, uint8_t attribute,
                                        uint16_t crc);
