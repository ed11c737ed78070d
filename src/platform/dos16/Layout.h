// Where things lie in the program's one segment, as the linker script
// places them: the program segment prefix at offset 0, then the image
// (code and data), the small variables and the stack, which stay when the
// memory block is cut before the command interpreter runs, and last the
// work area, which is given back.
#pragma once

#include <stdint.h>

extern "C" {
// The program segment prefix: 02h memory top, 2Ch environment segment,
// 81h command tail.
extern uint8_t psp[256];
// The end of what is kept when the block is cut, a paragraph boundary.
extern uint8_t keptEnd[];
}

// The paragraphs from the prefix to keptEnd.
inline uint16_t keptParagraphs() {
  return (uint16_t)((uint16_t)(uintptr_t)keptEnd >> 4);
}
