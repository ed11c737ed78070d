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
//
// This is the block's one description: the extractor's own block below is
// built from it, and the tool finds and reads (reader/PatchBlock.h) and fills
// in (writer/StubPatch.h) the blocks of stub files with it.
#pragma once

#include <stdint.h>

#include "archive/LittleEndian.h"

// Inline, so that only a program that uses it (the tool) holds a copy: the
// extractor must hold the magic once, in the block itself.
inline constexpr uint8_t kStubMagic[8] = {'S', 'F', 'X', 'S',
                                          'T', 'U', 'B', 0x1A};
const uint8_t kStubInfoSize = 35;
const uint8_t kStubOffsetField = 8;
const uint8_t kStubRenameToField = 12;
const uint8_t kStubFallbackNameField = 22;
const uint8_t kFallbackNameSize = 13;

// The extractor's own block. Only a program that runs the core over a payload
// it places itself fills it in (with fillStubInfo): the tool's extract and
// the tests on the simulated DOS.
extern volatile uint8_t stubInfo[kStubInfoSize];

// The payload offset held in the block; 0 when the stub was never filled in.
uint32_t payloadOffset();
// "Rename to " followed by fallbackName, NUL-terminated.
const char *renameToMessage();
// fallbackName alone.
const char *fallbackName();

// The payload offset that the block at block holds.
inline uint32_t payloadOffsetIn(const volatile uint8_t *block) {
  return le32(block + kStubOffsetField);
}

// Fills in the block at block: the payload offset, and fallbackName cut to
// kFallbackNameSize - 1 bytes with zeros behind it.
inline void fillStubInfo(volatile uint8_t *block, uint32_t payloadOffset,
                         const char *fallbackName) {
  putLe32(block + kStubOffsetField, payloadOffset);
  volatile uint8_t *name = block + kStubFallbackNameField;
  uint8_t i = 0;
  for (; fallbackName[i] && i < kFallbackNameSize - 1; i++)
    name[i] = (uint8_t)fallbackName[i];
  for (; i < kFallbackNameSize; i++)
    name[i] = 0;
}
