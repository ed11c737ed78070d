/*
 * Writes text to the console and asks the yes/no question, echoing the answer that was taken.
 */
#include "driver/Console.h"

#include "driver/Messages.h"

void printString(DosServices &dos, const char *text) {
  for (; *text; text++)
    dos.displayOutput((uint8_t)*text);
}

bool askYesNo(DosServices &dos, bool answeredNo) {
  printString(dos, kYesNo);
  uint8_t answer = 'N';
  while (!answeredNo) {
    const int key = dos.readKey();
    // Clearing bit 0x20 folds y and n to Y and N; running out of keys counts as no.
    answer = key == kNoMoreKeys ? 'N' : (uint8_t)(key & ~0x20); // upper case
    if (answer == 'Y' || answer == 'N')
      break;
  }
  const char echo[3] = {(char)answer, ' ', 0};
  printString(dos, echo);
  return answer == 'Y';
}
