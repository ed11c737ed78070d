// The patchable block of the extractor. An extractor cannot know its own
// length when it is compiled, so the file carries this block, found by its
// magic, and the tool that joins an extractor and a payload fills it in:
//
//   offset  width  field
//        0      8  kStubMagic
//        8      4  payload offset, little-endian; 0 in a stub never filled in
//       12     10  "Rename to "
//       22     13  fallbackName: the bare 8.3 name the file was made under,
//                  NUL-terminated; empty in a stub never filled in
//
// "Rename to " lies directly in front of fallbackName so that the two print
// as one string.
#pragma once

#include <stdint.h>

// Inline, so that only a program that uses it (the tool) holds a copy: the
// extractor must hold the magic once, in the block itself.
inline constexpr uint8_t kStubMagic[8] = {'S', 'F', 'X', 'S',
                                          'T', 'U', 'B', 0x1A};
const uint8_t kStubInfoSize = 35;
const uint8_t kStubOffsetField = 8;
const uint8_t kStubRenameToField = 12;
const uint8_t kStubFallbackNameField = 22;
const uint8_t kFallbackNameSize = 13;

// The block itself, for the tests that fill it in as the joining tool would.
extern volatile uint8_t stubInfo[kStubInfoSize];

// The payload offset held in the block; 0 when the stub was never filled in.
uint32_t payloadOffset();
// "Rename to " followed by fallbackName, NUL-terminated.
const char *renameToMessage();
// fallbackName alone.
const char *fallbackName();
