/*
 * Ends the run on a fatal error of the given kind. It prints the kind's message and removes an
 * output file that a damaged or failed member left behind. It then closes the archive and exits
 * with code 1; a missing own file exits at once, since nothing is open then.
 */
#include "archive/ErrorExit.h"

#include "archive/StubInfo.h"
#include "driver/Console.h"
#include "driver/Messages.h"

void errorExit(MemberState &run, ErrorKind kind) {
  DosServices &dos = *run.dos;
  switch (kind) {
  case ownFileMissing:
    printString(dos, renameToMessage());
    printString(dos, kLineEnd);
    dos.exitProgram(1); // nothing is open
  case brokenFile:
    if (run.outputName) // a damaged member's file, closed already
      dos.deleteFile(run.outputName);
    printString(dos, kBrokenFile);
    printString(dos, kErrorTail);
    break;
  case headerError:
    printString(dos, kHeader);
    printString(dos, kErrorTail);
    break;
  case createFailed: // nothing was opened, so there is nothing to remove
    printString(dos, kWrite);
    printString(dos, kErrorTail);
    break;
  case writeFailed:
    // A failed write leaves the output still open, so it is closed before the delete.
    if (run.outputName) {
      dos.close(run.outputHandle);
      dos.deleteFile(run.outputName);
    }
    printString(dos, kWrite);
    printString(dos, kErrorTail);
    break;
  case crcError:
    dos.deleteFile(run.outputName); // closed already
    printString(dos, kCrcError);
    break;
  case pathTooLong:
    printString(dos, kPathTooLong);
    printString(dos, kErrorTail);
    break;
  }
  // Every kind past the missing own file arrives here, so the archive is closed once for all of
  // them.
  dos.close(run.archiveHandle);
  dos.exitProgram(1);
}
