// The extractor's only door to the world: the MS-DOS services it uses, one
// implementation per target (the POSIX host, the 16-bit DOS program and the
// simulated DOS of the tests).
//
// Paths are NUL-terminated byte strings in the DOS form (backslashes). Every
// call is synchronous. Results that the extractor never tests are not
// returned at all, so a caller cannot come to rely on them by accident.
#pragma once

#include <stdint.h>

typedef uint16_t DosHandle;

const DosHandle kStandardOutput = 1;

// readKey's answer when key input has ended for good (redirected input at its
// end); a real key is 0 to 255.
const int kNoMoreKeys = -1;

// The attribute bits of a DOS file and of a member header.
const uint8_t kReadOnlyAttribute = 0x01;
const uint8_t kHiddenAttribute = 0x02;
const uint8_t kSystemAttribute = 0x04;
const uint8_t kArchiveAttribute = 0x20;

struct MemberHeader;

// What becomes of a member: chooseMember's answer.
enum MemberAnswer : uint8_t {
  // As DOS does it: a file or directory that stands at the path is asked
  // about ("Overwrite " and the question), anything else is written.
  askAboutMember,
  // Written where nothing stands; what stands at the path is kept, the
  // question shown and answered N without a key.
  extractMember,
  // Written without a question, over whatever stands at the path.
  replaceMember,
  // Not written and not shown: its data is passed over as the answer N
  // passes it over, without a line on the console.
  skipMember,
};

class DosServices {
public:
  // 02h display output: one character to the console.
  virtual void displayOutput(uint8_t c) = 0;
  // A path that the archive named, shown on the console: one character at a
  // time through displayOutput, as DOS shows it. A host whose terminal acts
  // on control characters shows them escaped instead.
  virtual void displayPath(const char *path) {
    for (; *path; path++)
      displayOutput((uint8_t)*path);
  }
  // 08h input without echo: the key's character, or kNoMoreKeys.
  virtual int readKey() = 0;
  // 37h/00h get switch character.
  virtual uint8_t getSwitchCharacter() = 0;
  // 39h make directory; the answer is never looked at.
  virtual void makeDirectory(const char *path) = 0;
  // 3Ch create file: an existing file is cut to length 0.
  virtual bool createFile(const char *path, uint8_t attribute,
                          DosHandle *handle) = 0;
  // 3Dh/00h open for reading.
  virtual bool openForReading(const char *path, DosHandle *handle) = 0;
  // 3Eh close.
  virtual void close(DosHandle handle) = 0;
  // 3Fh read: the number of bytes delivered, 0 after a failure. The part of
  // the buffer that is not filled keeps what it held.
  virtual uint16_t read(DosHandle handle, void *buffer, uint16_t count) = 0;
  // 40h write: false when the service reports a failure; otherwise *written
  // holds the count written. A count of 0 sets the file's length to its
  // position.
  virtual bool write(DosHandle handle, const void *buffer, uint16_t count,
                     uint16_t *written) = 0;
  // 41h delete file.
  virtual void deleteFile(const char *path) = 0;
  // The file last created at path is complete, closed and sound (its CRC
  // matched, or it carries none). DOS has nothing to do; a host that wrote
  // it under a temporary name gives it its own now, and answers false
  // (having removed it) when it cannot.
  virtual bool keepFile(const char *) { return true; }
  // 42h/00h seek from start.
  virtual bool seekFromStart(DosHandle handle, uint32_t offset) = 0;
  // 42h/01h seek from current, always forward: the offset is unsigned.
  virtual void seekForward(DosHandle handle, uint32_t offset) = 0;
  // 43h/00h get attributes: true when the path exists (file or directory).
  virtual bool pathExists(const char *path) = 0;
  // 43h/01h set attributes.
  virtual void setAttributes(const char *path, uint8_t attribute) = 0;
  // 57h/01h set date and time (DOS packed form).
  virtual void setDateTime(DosHandle handle, uint16_t time, uint16_t date) = 0;
  // 4Ah resize memory: the own block, in paragraphs of 16 bytes.
  virtual void resizeMemory(uint16_t paragraphs) = 0;
  // The command interpreter's run-command entry: a length byte, that many
  // characters and a carriage return that the length does not count.
  virtual void runCommand(const uint8_t *countedCommand) = 0;
  // 4Ch end program. Every implementation ends the run here and never
  // returns; callers use exitProgram, which says so to the compiler. Every
  // error ends here too, through errorExit, from however deep in the calls
  // it was met. The DOS program and the host program end the process; a
  // program that hosts a run and goes on afterwards jumps out of the
  // extractor altogether, with longjmp back to where it started the run (the
  // simulated DOS of the tests and the tool's extract do): the extractor
  // keeps all its state in fixed areas, holds no object with a destructor
  // and no resource but DOS handles, so nothing a jump would skip is lost.
  virtual void endProgram(uint8_t exitCode) = 0;
  [[noreturn]] void exitProgram(uint8_t exitCode) {
    endProgram(exitCode);
    __builtin_unreachable();
  }

  // The output prefix of the command line (empty or ending with a
  // separator, NUL-terminated), told once, as soon as the line is parsed, so
  // that a port can tell the user's part of an output path from the
  // archive's. DOS has no use for it.
  virtual void useOutputPrefix(const char *) {}
  // The one decision about each member but the message member, made once
  // its header was read and its output path built, before anything of it is
  // shown (the header's sizes are whole still). DOS leaves it to the user,
  // at the question, and only for a file that is there. The user is never
  // asked about the auto-run batch: skipMember passes it over, and every
  // other answer writes it over whatever stands at its name.
  virtual MemberAnswer chooseMember(const MemberHeader &, const char *) {
    return askAboutMember;
  }

  // The command tail that DOS hands the program: at most 127 bytes, the last
  // of which is a carriage return.
  virtual const uint8_t *commandTail() = 0;
  // The path of the running program as the system reports it (on DOS from the
  // environment block from version 3 on, before that from the paragraph 38h
  // below the memory top), or a null pointer when there is none.
  virtual const char *ownPath() = 0;

protected:
  ~DosServices() {}
};
