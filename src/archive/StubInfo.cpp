#include "archive/StubInfo.h"

// Read through a volatile lvalue: the compiler must not fold the values it
// was built with, since the file is patched afterwards.
// clang-format off
volatile uint8_t stubInfo[kStubInfoSize] = {
    kStubMagic[0], kStubMagic[1], kStubMagic[2], kStubMagic[3], // magic
    kStubMagic[4], kStubMagic[5], kStubMagic[6], kStubMagic[7],
    0, 0, 0, 0,                                         // payload offset
    'R', 'e', 'n', 'a', 'm', 'e', ' ', 't', 'o', ' ',   // "Rename to "
    0,                                 // fallbackName, 13 bytes with its NUL
};
// clang-format on

uint32_t payloadOffset() { return payloadOffsetIn(stubInfo); }

const char *renameToMessage() {
  return (const char *)(const uint8_t *)(stubInfo + kStubRenameToField);
}

const char *fallbackName() {
  return (const char *)(const uint8_t *)(stubInfo + kStubFallbackNameField);
}
