// The code pages the host extractors convert an archive's names from, to the
// UTF-8 the host's file names are in: CP437 and CP932, the two the tool's
// automatic choice reads besides UTF-8 (NameRule.h). Each component becomes
// what sfxtool extract names it (NameCodec::component): the same characters
// from the same tables, the same \xNN for what does not convert, the same
// escapes and the same shortening of a long name, so that an archive comes
// out under the same names from both.
//
// The tables come from make_stub_code_pages (StubCodePages.inc),
// written from the tables that the tool's are checked against. CP932's pairs
// are the bulk of them: a build holds them as they are (SFX_STUB_CP932_PAIRS,
// the host program), or packed by the archives' own method and unpacked by
// the extractor's decoder on first need (SFX_STUB_CP932_PACKED, a static
// extractor with room for them), or not at all (the smallest static
// extractor), holding then only which pairs map: enough to tell a CP932
// archive, whose names it writes as stored.
//
// C library and the system's calls alone, and not even those here.
#pragma once

#include <stddef.h>
#include <stdint.h>

// CP932's lead bytes that have pairs, the lead bytes of its user-defined
// characters (U+E000 onwards, one row after the other, which need no table),
// and the trail bytes a row holds: 0x40 to 0xFC without 0x7F.
const int kStubFirstLead = 0x81, kStubLastLead = 0xFC;
const int kStubUserFirstLead = 0xF0, kStubUserLastLead = 0xF9;
const int kStubTrailCount = 188;

// A trail byte's place in a row, -1 for a byte that is none.
inline int stubTrailIndex(uint8_t trail) {
  if (trail < 0x40 || trail > 0xFC || trail == 0x7F)
    return -1;
  return trail < 0x7F ? trail - 0x40 : trail - 0x41;
}

// The user-defined character of a lead byte of that range and a trail byte.
inline uint16_t stubUserDefined(uint8_t lead, uint8_t trail) {
  return (uint16_t)(0xE000 + (lead - kStubUserFirstLead) * kStubTrailCount +
                    stubTrailIndex(trail));
}

enum class StubCodePage : uint8_t { cp437, cp932 };

// Whether this build converts CP932's names; if not, it keeps their bytes.
bool stubConvertsCp932();

// The code point of the character at text[i] (of length bytes) in page, its
// bytes in *used (1, or 2 for a pair); -1, one byte used, when the byte maps
// to nothing alone nor with the byte behind it. A build without CP932's
// pairs gives 0xFFFD for a pair that maps.
int32_t stubCharacterAt(StubCodePage page, const uint8_t *text, size_t length,
                        size_t i, size_t *used);

// Whether a stored name reads as CP932 without a fault, component by
// component as the extractor finds them (a Cp932Judge, NameRule.h).
bool stubReadsAsCp932(const uint8_t *name, size_t length);

// The component stored (length bytes, no separator in it) of a name in page,
// as sfxtool extract makes it for the file system and the console, written
// to out as far as room allows; its whole length is returned.
size_t stubComponentTo(StubCodePage page, const char *stored, size_t length,
                       char *out, size_t room);
