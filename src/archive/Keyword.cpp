/*
 * Fills the keyword from the archive byte by byte, clearing tooLong first and always ending the
 * kept text with a NUL.
 */
#include "archive/Keyword.h"

void readAutoRunKeyword(DosServices &dos, DosHandle archive,
                        AutoRunKeyword &keyword) {
  keyword.tooLong = false;
  uint8_t length = 0;
  for (;;) {
    uint8_t byte = 0;
    dos.read(archive, &byte, 1);
    if (byte == 0)
      break;
    // Index 79 stays free for the NUL, so an 80th byte sets tooLong instead of being stored.
    if (length < kKeywordAreaSize - 1)
      keyword.text[length++] = (char)byte;
    else
      keyword.tooLong = true;
  }
  keyword.text[length] = 0;
}
