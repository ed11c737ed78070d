#include "driver/CommandLine.h"

// The byte at position, with the end of DOS's tail area read as the carriage
// return that DOS always puts there.
static uint8_t tailByte(const uint8_t *tail, uint8_t position) {
  return position < kCommandTailSize - 1 ? tail[position] : (uint8_t)'\r';
}

CopiedToken copyToken(const uint8_t *tail, uint8_t &position,
                      char *destination) {
  CopiedToken token = {0, 0, 0};
  for (;;) {
    const uint8_t c = tailByte(tail, position++);
    if (isBlank(c)) {
      token.endedBy = c;
      break;
    }
    destination[token.length++] = (char)c;
    token.lastCharacter = c;
    if (isLeadByte(c)) {
      const uint8_t second = tailByte(tail, position);
      if (second != '\r') {
        destination[token.length++] = (char)second;
        position++;
      }
    }
  }
  destination[token.length] = 0;
  return token;
}

// The argument of "e": the rest of its token. A prefix that does not end with
// a separator gets a backslash; the second byte of a two-byte character is no
// separator, so it gets one too.
static uint8_t readPrefix(const uint8_t *tail, uint8_t &position,
                          RunOptions &options) {
  const CopiedToken token = copyToken(tail, position, options.pathBuffer);
  uint8_t end = token.length;
  if (end != 0 && !isSeparator(token.lastCharacter))
    options.pathBuffer[end++] = '\\';
  options.pathBuffer[end] = 0;
  options.prefixEnd = end;
  return token.endedBy;
}

// The bytes of a group one at a time, up to a blank. Only the three
// lower-case letters count; a lead byte is skipped like any other byte, and
// the byte after it is then looked at as a letter of its own. "e" takes the
// rest of the token and so ends the group.
static uint8_t readSwitchGroup(const uint8_t *tail, uint8_t &position,
                               RunOptions &options) {
  for (;;) {
    const uint8_t c = tailByte(tail, position++);
    if (isBlank(c))
      return c;
    if (c == 'e')
      return readPrefix(tail, position, options);
    if (c == 'x')
      options.keepPaths = true;
    else if (c == 'a')
      options.restoreAttributes = true;
  }
}

void parseCommandLine(DosServices &dos, const uint8_t *tail,
                      RunOptions &options) {
  const uint8_t switchCharacter = dos.getSwitchCharacter();
  options.keepPaths = false;
  options.restoreAttributes = false;
  options.prefixEnd = 0;
  options.pathBuffer[0] = 0;
  options.commandWordLength = 0;
  options.commandWord[0] = 0;

  uint8_t position = 0;
  for (;;) {
    const uint8_t c = tailByte(tail, position);
    if (c == '\r')
      return;
    if (isBlank(c)) {
      position++;
      continue;
    }
    uint8_t endedBy;
    if (c == switchCharacter || c == '-') {
      position++;
      endedBy = readSwitchGroup(tail, position, options);
    } else {
      // Each free word replaces the one before: the last one wins.
      const CopiedToken word = copyToken(tail, position, options.commandWord);
      options.commandWordLength = word.length;
      endedBy = word.endedBy;
    }
    if (endedBy == '\r')
      return;
  }
}
