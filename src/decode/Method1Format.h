// The fixed numbers of the method-1 format, which the decoder, the encoder
// and the symbol writer all take from here.
//
// A compressed member is a stream of symbols: a literal byte (symbols 0 to
// 255) or a match (symbols 256 to 313 for the lengths 3 to 60) that repeats
// bytes from the 4096 before it. Before the member's first byte the window
// holds 60 spaces, which a match may reach back into. A match's symbol is
// followed by its position, 0 to 4095 (position + 1 bytes back): a prefix
// code of its upper 6 bits, then its lower 6 bits as they are.
//
// The upper bits' code is canonical, in rows by code length: row r holds the
// upper values kPositionRowFirst[r] to kPositionRowFirst[r + 1] - 1, each
// with a code of kShortestPositionCode + r bits; the codes count up within a
// row, and each row starts at twice the code that would follow the row
// before:
//
//   row  upper  code bits  codes
//   0    0      3          000
//   1    1-3    4          0010 to 0100
//   2    4-11   5          01010 to 10001
//   3    12-23  6          100100 to 101111
//   4    24-47  7          1100000 to 1110111
//   5    48-63  8          11110000 to 11111111
#pragma once

#include <stdint.h>

const uint16_t kWindowSize = 4096;
const uint8_t kMinMatch = 3;
const uint8_t kMaxMatch = 60;
const uint16_t kFirstMatchSymbol = 256;
const uint16_t kSymbolCount = kFirstMatchSymbol + kMaxMatch - kMinMatch + 1;
const uint8_t kPresetSpaces = 60;

const unsigned kPositionLowBits = 6;
const unsigned kPositionLowMask = (1u << kPositionLowBits) - 1;
const unsigned kPositionRows = 6;
const unsigned kShortestPositionCode = 3;
constexpr uint8_t kPositionRowFirst[kPositionRows + 1] = {0,  1,  4, 12,
                                                          24, 48, 64};
const unsigned kPositionUppers = kPositionRowFirst[kPositionRows]; // 64
