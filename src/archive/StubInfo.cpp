#include "archive/StubInfo.h"

// Read through a volatile lvalue: the compiler must not fold the values it
// was built with, since the file is patched afterwards.
volatile uint8_t stubInfo[kStubInfoSize] = {
    'S', 'F', 'X', 'S', 'T', 'U', 'B', 0x1A, // magic
    0,   0,   0,   0,                        // payload offset
    'R', 'e', 'n', 'a', 'm', 'e', ' ', 't',  'o', ' ',
    0, // fallbackName, 13 bytes with its NUL
};

uint32_t payloadOffset() {
  const volatile uint8_t *p = stubInfo + kStubOffsetField;
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
         (uint32_t)p[3] << 24;
}

const char *renameToMessage() {
  return (const char *)(const uint8_t *)(stubInfo + kStubRenameToField);
}

const char *fallbackName() {
  return (const char *)(const uint8_t *)(stubInfo + kStubFallbackNameField);
}
