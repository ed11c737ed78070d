#include "platform/dos16/Dos16.h"

#include "platform/dos16/Layout.h"

namespace {

// The registers a DOS call takes and gives; the services used here leave SI,
// DI and BP alone. ES is the program's own segment throughout.
struct Regs {
  uint16_t ax, bx, cx, dx;
};

// INT 21h; true when the carry flag came back clear.
__attribute__((noinline)) bool int21(Regs &r) {
  bool carry;
  asm volatile("int $0x21"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(carry)
               :
               : "memory");
  return !carry;
}

bool call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Regs r = {ax, bx, cx, dx};
  return int21(r);
}

uint16_t near(const void *p) { return (uint16_t)(uintptr_t)p; }

// A byte of another segment.
uint8_t farByte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %1, %%fs\n\t"
               "movb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(segment), "r"((uint32_t)offset));
  return value;
}

uint16_t farWord(uint16_t segment, uint16_t offset) {
  return (uint16_t)(farByte(segment, offset) |
                    farByte(segment, (uint16_t)(offset + 1)) << 8);
}

// Copies the NUL-terminated string at segment:offset into buffer; false when
// it does not fit.
bool copyFarString(uint16_t segment, uint16_t offset, char *buffer,
                   uint16_t size) {
  for (uint16_t i = 0; i < size; i++) {
    buffer[i] = (char)farByte(segment, (uint16_t)(offset + i));
    if (!buffer[i])
      return true;
  }
  return false;
}

uint16_t environmentSegment() { return psp[0x2C] | psp[0x2D] << 8; }

uint16_t ownSegment() {
  uint16_t segment;
  asm("movw %%ds, %0" : "=r"(segment));
  return segment;
}

// The offset of the first byte behind the two zero bytes that end the
// environment's strings, or 0 when they are not found within 32 KB, the
// largest environment DOS makes.
uint16_t environmentEnd(uint16_t segment) {
  for (uint16_t i = 0; i < 0x8000; i++)
    if (farByte(segment, i) == 0 && farByte(segment, (uint16_t)(i + 1)) == 0)
      return (uint16_t)(i + 2);
  return 0;
}

// Finds "COMSPEC=" among the environment's strings and copies its value.
bool findComspec(char *buffer, uint16_t size) {
  static const char kName[] = "COMSPEC=";
  const uint16_t segment = environmentSegment();
  const uint16_t end = environmentEnd(segment);
  uint16_t i = 0;
  while (i + 1 < end) {
    uint16_t k = 0;
    while (kName[k] && farByte(segment, (uint16_t)(i + k)) == (uint8_t)kName[k])
      k++;
    if (!kName[k])
      return copyFarString(segment, (uint16_t)(i + k), buffer, size);
    while (farByte(segment, i))
      i++;
    i++;
  }
  return false;
}

char ownPathBuffer[128];
char interpreterPath[128];
uint8_t interpreterTail[128];

// The parameter block of EXEC (4Bh/00h).
struct ExecParameters {
  uint16_t environment; // 0: a copy of ours
  uint16_t tailOffset, tailSegment;
  uint16_t fcb1Offset, fcb1Segment;
  uint16_t fcb2Offset, fcb2Segment;
} execParameters;

// EXEC under DOS 2 returns with every register but CS:IP destroyed; the stack
// pointer is kept here, in the code's own segment, to be found again.
uint32_t savedStackPointer asm("dos16SavedStackPointer");

} // namespace

void Dos16::displayOutput(uint8_t c) { call(0x0200, 0, 0, c); }

// A key from function 08h. Key input has ended for good, and function 08h
// would not wait for a key, when standard input is a file (IOCTL 4400h: bit 7
// of the device information clear) that input status (4406h) reports at its
// end, or the NUL device (bits 7 and 2 set).
int Dos16::readKey() {
  Regs r = {0x4400, 0, 0, 0};
  if (int21(r)) {
    if ((r.dx & 0x84) == 0x84)
      return kNoMoreKeys;
    if (!(r.dx & 0x80)) {
      Regs status = {0x4406, 0, 0, 0};
      if (int21(status) && (status.ax & 0xFF) == 0)
        return kNoMoreKeys;
    }
  }
  Regs key = {0x0800, 0, 0, 0};
  int21(key);
  return key.ax & 0xFF;
}

uint8_t Dos16::getSwitchCharacter() {
  Regs r = {0x3700, 0, 0, 0};
  int21(r);
  return (uint8_t)r.dx;
}

void Dos16::makeDirectory(const char *path) { call(0x3900, 0, 0, near(path)); }

bool Dos16::createFile(const char *path, uint8_t attribute, DosHandle *handle) {
  Regs r = {0x3C00, 0, attribute, near(path)};
  if (!int21(r))
    return false;
  *handle = r.ax;
  return true;
}

bool Dos16::openForReading(const char *path, DosHandle *handle) {
  Regs r = {0x3D00, 0, 0, near(path)};
  if (!int21(r))
    return false;
  *handle = r.ax;
  return true;
}

void Dos16::close(DosHandle handle) { call(0x3E00, handle); }

uint16_t Dos16::read(DosHandle handle, void *buffer, uint16_t count) {
  Regs r = {0x3F00, handle, count, near(buffer)};
  return int21(r) ? r.ax : 0;
}

bool Dos16::write(DosHandle handle, const void *buffer, uint16_t count,
                  uint16_t *written) {
  Regs r = {0x4000, handle, count, near(buffer)};
  if (!int21(r))
    return false;
  *written = r.ax;
  return true;
}

void Dos16::deleteFile(const char *path) { call(0x4100, 0, 0, near(path)); }

bool Dos16::seekFromStart(DosHandle handle, uint32_t offset) {
  return call(0x4200, handle, (uint16_t)(offset >> 16), (uint16_t)offset);
}

// 42h/01h takes CX:DX as a signed distance, so a distance of 2 GB or more
// goes in several forward steps.
void Dos16::seekForward(DosHandle handle, uint32_t offset) {
  const uint32_t kLargestStep = 0x7FFFFFFF;
  for (;;) {
    const uint32_t step = offset > kLargestStep ? kLargestStep : offset;
    call(0x4201, handle, (uint16_t)(step >> 16), (uint16_t)step);
    offset -= step;
    if (offset == 0)
      return;
  }
}

bool Dos16::pathExists(const char *path) {
  return call(0x4300, 0, 0, near(path));
}

void Dos16::setAttributes(const char *path, uint8_t attribute) {
  call(0x4301, 0, attribute, near(path));
}

void Dos16::setDateTime(DosHandle handle, uint16_t time, uint16_t date) {
  call(0x5701, handle, time, date);
}

// The block is cut to the size asked for, but never below what the program
// needs to come back from the command interpreter: the prefix, the image,
// the small variables and the stack. The work area behind them is given
// back.
void Dos16::resizeMemory(uint16_t paragraphs) {
  const uint16_t kept = keptParagraphs();
  call(0x4A00, paragraphs > kept ? paragraphs : kept);
}

// The command interpreter's run-command entry, INT 2Eh, is not there in
// every DOS (DOSBox's returns without running anything), so the counted
// command is carried out by a new interpreter instead: EXEC of the program
// that COMSPEC names, with the tail " /C " and the command.
void Dos16::runCommand(const uint8_t *countedCommand) {
  if (!findComspec(interpreterPath, sizeof interpreterPath)) {
    static const char kDefault[] = "\\COMMAND.COM";
    for (uint8_t i = 0; i < sizeof kDefault; i++)
      interpreterPath[i] = kDefault[i];
  }
  const uint8_t length = countedCommand[0];
  if (length > sizeof interpreterTail - 6)
    return;
  uint8_t *t = interpreterTail;
  *t++ = (uint8_t)(length + 4);
  *t++ = ' ';
  *t++ = getSwitchCharacter();
  *t++ = 'C';
  *t++ = ' ';
  for (uint8_t i = 0; i < length; i++)
    *t++ = countedCommand[1 + i];
  *t = '\r';

  const uint16_t segment = ownSegment();
  execParameters.environment = 0;
  execParameters.tailOffset = near(interpreterTail);
  execParameters.tailSegment = segment;
  execParameters.fcb1Offset = 0x5C;
  execParameters.fcb1Segment = segment;
  execParameters.fcb2Offset = 0x6C;
  execParameters.fcb2Segment = segment;

  uint16_t ax = 0x4B00, bx = near(&execParameters), dx = near(interpreterPath);
  asm volatile("pushl %%ebp\n\t"
               "movl %%esp, %%cs:dos16SavedStackPointer\n\t"
               "int $0x21\n\t"
               "movw %%cs, %%ax\n\t"
               "movw %%ax, %%ss\n\t" // no interrupt before the next one
               "movl %%cs:dos16SavedStackPointer, %%esp\n\t"
               "movw %%ax, %%ds\n\t"
               "movw %%ax, %%es\n\t"
               "popl %%ebp\n\t"
               "cld"
               : "+a"(ax), "+b"(bx), "+d"(dx), "+m"(savedStackPointer)
               :
               : "ecx", "esi", "edi", "memory", "cc");
}

void Dos16::endProgram(uint8_t exitCode) {
  call((uint16_t)(0x4C00 | exitCode));
  for (;;) {
  }
}

const uint8_t *Dos16::commandTail() { return psp + 0x81; }

// From DOS 3 on, the path behind the environment's strings: after the first
// two zero bytes in a row, a word that must be 1, then the path. Before
// DOS 3, the name at offset 9 of the paragraph 38h below the memory top.
const char *Dos16::ownPath() {
  Regs version = {0x3000, 0, 0, 0};
  int21(version);
  uint16_t segment, offset;
  if ((version.ax & 0xFF) < 3) {
    segment = (uint16_t)((psp[2] | psp[3] << 8) - 0x38);
    offset = 9;
  } else {
    segment = environmentSegment();
    offset = environmentEnd(segment);
    if (offset == 0 || farWord(segment, offset) != 1)
      return nullptr;
    offset = (uint16_t)(offset + 2);
  }
  if (!copyFarString(segment, offset, ownPathBuffer, sizeof ownPathBuffer))
    return nullptr;
  return ownPathBuffer;
}
