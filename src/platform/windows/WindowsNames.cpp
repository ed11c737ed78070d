/*
 * Checks one UTF-16 name component for anything Windows reads otherwise than DOS: empty, "." or
 * "..", a colon, control or forbidden characters, a trailing dot or space, and device names.
 * windowsNameProblem returns the reason as text, or nullptr when none applies; the helpers compare
 * ASCII letters without regard to case.
 */
#include "platform/windows/WindowsNames.h"

namespace {

// Only ASCII letters fold, so the words compared against must be written in capitals.
uint16_t upper(uint16_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

bool startsWith(const uint16_t *name, size_t length, const char *word,
                size_t wordLength) {
  if (length < wordLength)
    return false;
  for (size_t i = 0; i < wordLength; i++)
    if (upper(name[i]) != (uint16_t)word[i])
      return false;
  return true;
}

// The digits Windows takes behind COM and LPT: 1 to 9, and the superscript
// one, two and three, which it reads as digits too.
bool isDeviceDigit(uint16_t c) {
  return (c >= '1' && c <= '9') || c == 0xB9 || c == 0xB2 || c == 0xB3;
}

// A device name in front of the extension: Windows also drops the spaces
// between the two ("CON .TXT").
bool isDeviceName(const uint16_t *name, size_t length) {
  size_t base = 0;
  while (base < length && name[base] != '.')
    base++;
  // Example: "con .txt" stops at the dot with base 4, then drops the space to base 3, and "con"
  // matches CON.
  while (base > 0 && name[base - 1] == ' ')
    base--;
  static const char *const kThree[] = {"CON", "PRN", "AUX", "NUL"};
  for (const char *word : kThree)
    if (base == 3 && startsWith(name, base, word, 3))
      return true;
  static const char *const kNumbered[] = {"COM", "LPT"};
  for (const char *word : kNumbered)
    if (base == 4 && startsWith(name, base, word, 3) && isDeviceDigit(name[3]))
      return true;
  static const char *const kConsole[] = {"CONIN$", "CONOUT$"};
  for (const char *word : kConsole) {
    size_t n = 0;
    while (word[n])
      n++;
    if (base == n && startsWith(name, base, word, n))
      return true;
  }
  return false;
}

} // namespace

const char *windowsNameProblem(const uint16_t *name, size_t length) {
  if (length == 0)
    return "the name is empty";
  if ((length == 1 && name[0] == '.') ||
      (length == 2 && name[0] == '.' && name[1] == '.'))
    return "it is no name below the output directory";
  for (size_t i = 0; i < length; i++) {
    const uint16_t c = name[i];
    if (c == ':')
      return "a colon makes it a drive or a data stream on Windows";
    if (c < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' ||
        c == '*' || c == '\\' || c == '/')
      return "it holds a character that Windows forbids in names";
  }
  // Length is at least one here, since an empty name returned first.
  if (name[length - 1] == '.' || name[length - 1] == ' ')
    return "Windows drops the dots and spaces at the end of a name";
  if (isDeviceName(name, length))
    return "it is the name of a device on Windows";
  return nullptr;
}
