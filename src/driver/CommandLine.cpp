#include "driver/CommandLine.h"

bool isBlank(uint8_t c) { return c == '\r' || c == '\t' || c == ' '; }

bool isLeadByte(uint8_t c) { return (c >= 0x80 && c <= 0x9F) || c >= 0xE0; }

bool isSeparator(uint8_t c) { return c == '\\' || c == '/'; }

void parseCommandLine(DosServices &dos, const uint8_t *tail,
                      RunOptions &options) {
  (void)dos;
  (void)tail;
  options.keepPaths = false;
  options.restoreAttributes = false;
  options.prefixEnd = 0;
  options.pathBuffer[0] = 0;
  options.commandWordLength = 0;
  options.commandWord[0] = 0;
}
