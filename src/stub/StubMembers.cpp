/*
 * Lists or tests the appended payload. openPayload opens the file, skips the auto-run keyword and
 * leaves the handle at the first member header. Each command then loops on the core's header
 * reader: the list seeks past each member's packed data, and the test decodes it. Both close the
 * handle on every path out, and both treat a rejected header as "Header Error" with status 1.
 */
#include "stub/StubMembers.h"

#include "archive/Keyword.h"
#include "archive/MemberHeader.h"
#include "archive/StubInfo.h"
#include "driver/Console.h"

// Opens the file a run would read and brings it to its first member; false,
// having said so, when it cannot.
static bool openPayload(DosServices &dos, DosHandle &archive,
                        const char *lineEnd) {
  // A payload offset of zero means the stub was never filled in, so no file is opened at all.
  const uint32_t start = payloadOffset();
  const char *own = dos.ownPath();
  if (start != 0 && ((own && dos.openForReading(own, &archive)) ||
                     dos.openForReading(fallbackName(), &archive))) {
    if (dos.seekFromStart(archive, start)) {
      AutoRunKeyword keyword;
      readAutoRunKeyword(dos, archive, keyword);
      return true;
    }
    // The handle is closed here only when the seek fails; a failed open leaves nothing to close.
    dos.close(archive);
  }
  printString(dos, "The archive cannot be read");
  printString(dos, lineEnd);
  return false;
}

// n in decimal, right-aligned in width places.
static void printNumber(DosServices &dos, uint32_t n, uint8_t width) {
  char digits[11];
  // Digits are built backwards from the NUL in the last slot, and ten places hold any uint32_t.
  // For n = 1980 and width 6 the digits fill slots 6 to 9, two blanks go into slots 5 and 4, and "
  // 1980" is printed. Padding stops at ten places whatever width asks.
  uint8_t i = sizeof digits - 1;
  digits[i] = 0;
  do
    digits[--i] = (char)('0' + n % 10);
  while ((n /= 10) != 0);
  while (i > 0 && sizeof digits - 1 - i < width)
    digits[--i] = ' ';
  printString(dos, digits + i);
}

static void printTwoDigits(DosServices &dos, char before, uint16_t n) {
  // Only the last two decimal digits are printed, so both 7 and 107 show as "07".
  const char text[4] = {before, (char)('0' + n / 10 % 10), (char)('0' + n % 10),
                        0};
  printString(dos, text);
}

static void printName(DosServices &dos, const MemberHeader &h) {
  // nameLength is a uint8_t, so at most 255 name bytes plus the NUL fit in 256.
  char name[256];
  for (uint8_t i = 0; i < h.nameLength; i++)
    name[i] = (char)h.name[i];
  name[h.nameLength] = 0;
  dos.displayPath(name);
}

static uint8_t headerFault(DosServices &dos, DosHandle archive,
                           const char *lineEnd) {
  dos.close(archive);
  printString(dos, "Header Error");
  printString(dos, lineEnd);
  return 1;
}

uint8_t listMembers(DosServices &dos, const char *lineEnd) {
  DosHandle archive;
  if (!openPayload(dos, archive, lineEnd))
    return 1;
  printString(dos, "      Size  Date       Time   Name");
  printString(dos, lineEnd);
  MemberHeader h;
  HeaderResult result;
  while ((result = readMemberHeader(dos, archive, h)) == headerRead) {
    // Fields follow the DOS packing. The date holds the year since 1980 in bits 9 to 15, the month
    // in bits 5 to 8 and the day in bits 0 to 4. The time holds the hour in bits 11 to 15 and the
    // minute in bits 5 to 10. The seconds in the low bits are not shown.
    const uint16_t date = h.fileDate, time = h.fileTime;
    printNumber(dos, h.unpackedSize, 10);
    printNumber(dos, 1980 + (date >> 9), 6);
    printTwoDigits(dos, '-', date >> 5 & 15);
    printTwoDigits(dos, '-', date & 31);
    printTwoDigits(dos, ' ', time >> 11);
    printTwoDigits(dos, ':', time >> 5 & 63);
    printString(dos, "  ");
    printName(dos, h);
    printString(dos, lineEnd);
    dos.seekForward(archive, h.packedSize);
  }
  if (result == headerRejected)
    return headerFault(dos, archive, lineEnd);
  dos.close(archive);
  return 0;
}

uint8_t testMembers(Extractor &x, DosServices &dos, const char *lineEnd) {
  DosHandle archive;
  if (!openPayload(dos, archive, lineEnd))
    return 1;
  // The extractor is tied to this handle with standard output as its destination, so decoded data
  // goes where the port discards it.
  x.connectForMembers(dos, archive, kStandardOutput, nullptr);
  RunState &run = x.run;
  uint8_t status = 0;
  HeaderResult result;
  while ((result = readMemberHeader(dos, archive, run.header)) == headerRead) {
    printName(dos, run.header);
    printString(dos, " ");
    // The header's sizes are counted down as the data is read.
    const bool carriesCrc = run.header.carriesCrc();
    const uint16_t storedCrc = run.header.storedCrc;
    // readMemberData leaves the data fault and the running CRC in run, and both are judged below.
    readMemberData(x);
    const bool broken = run.dataFault != dataSound;
    const bool crcWrong = carriesCrc && run.runningCrc != storedCrc;
    printString(dos, broken ? "Broken file" : crcWrong ? "CRC Error" : "OK");
    printString(dos, lineEnd);
    if (broken || crcWrong)
      status = 1;
    if (broken) {
      dos.close(archive);
      return status;
    }
  }
  // A clean end still returns 1 when any earlier member failed its CRC.
  if (result == headerRejected)
    return headerFault(dos, archive, lineEnd);
  dos.close(archive);
  return status;
}
