#include "driver/Extractor.h"

#include "archive/ErrorExit.h"
#include "archive/Keyword.h"
#include "archive/MemberHeader.h"
#include "archive/StubInfo.h"
#include "driver/CommandLine.h"
#include "driver/Console.h"
#include "driver/Messages.h"
#include "output/OutputPath.h"

// The own file: the path the system reports, then, once, fallbackName in the
// current directory.
static void openOwnFile(RunState &run) {
  DosServices &dos = *run.dos;
  const char *candidate = dos.ownPath();
  if (candidate && dos.openForReading(candidate, &run.archiveHandle))
    return;
  if (dos.openForReading(fallbackName(), &run.archiveHandle))
    return;
  errorExit(run, ownFileMissing);
}

// ownBlock: the payload's offset is the one the own patch block holds, and
// a stub whose offset was never filled in has no payload to reach;
// otherwise it is payloadStart.
static void startUp(Extractor &x, DosServices &dos, bool ownBlock,
                    uint32_t payloadStart) {
  RunState &run = x.run;
  x.connect(dos);
  run.outputName = nullptr;
  run.outputHandle = kStandardOutput;
  run.autoRun.init();

  printString(dos, kBanner);
  parseCommandLine(dos, dos.commandTail(), run.options);
  dos.useOutputPrefix(run.options.pathBuffer);
  openOwnFile(run);
  if (ownBlock)
    payloadStart = payloadOffset();
  if ((ownBlock && payloadStart == 0) ||
      !dos.seekFromStart(run.archiveHandle, payloadStart))
    errorExit(run, brokenFile);
  readAutoRunKeyword(dos, run.archiveHandle, run.keyword);
  x.out.crc.buildTable();
  x.window.buildPositionTables();
}

void readMemberData(Extractor &x) {
  RunState &run = x.run;
  run.runningCrc = 0;
  run.dataFault = dataSound;
  x.input.markEmpty();
  if (run.header.method == 1)
    x.window.decodeMember(x.bits, x.tree, x.out);
  else
    x.out.copyStored();
  if (run.dataFault == dataSound && run.header.packedSize != 0)
    run.dos->seekForward(run.archiveHandle, run.header.packedSize);
}

// Chooses where the member goes and opens it, as the port's answer says.
// Returns false when the member was skipped or declined at "Overwrite ", its
// data passed over.
static bool openOutput(RunState &run) {
  DosServices &dos = *run.dos;
  MemberHeader &h = run.header;
  if (h.isMessage()) {
    run.outputHandle = kStandardOutput;
    run.outputName = nullptr;
    return true;
  }
  char *path;
  const bool batch = run.autoRun.matchesBatchName(h.name, h.nameLength);
  if (batch) {
    // The batch keeps its stored name, up to any directory part, so that it
    // lands where the command interpreter looks for it.
    path = batchOutputPath(run.options, h);
  } else {
    path = (char *)buildOutputPath(run.options, h);
    if (!path)
      errorExit(run, pathTooLong);
  }
  const MemberAnswer answer = dos.chooseMember(h, path);
  bool declined = answer == skipMember;
  if (!declined) {
    dos.displayPath(path);
    dos.displayOutput(' ');
    if (batch)
      run.autoRun.markBatchExtracted();
    if (batch || answer == replaceMember || !dos.pathExists(path)) {
      makeDirectories(dos, path, run.options.namesAreUtf8);
    } else {
      printString(dos, kOverwrite);
      declined = !askYesNo(dos, answer == extractMember);
      if (declined)
        printString(dos, kLineEnd);
    }
  }
  if (declined) {
    dos.seekForward(run.archiveHandle, h.packedSize);
    return false;
  }
  run.outputName = path;
  if (!dos.createFile(path, kArchiveAttribute, &run.outputHandle))
    errorExit(run, createFailed);
  return true;
}

// Date and time, close, the CRC test, then the attributes: a read-only
// attribute never stands in the way of deleting a damaged file. Data the
// archive could not deliver in full, or a stream that does not end where its
// sizes say, makes the file damaged whatever its CRC. Only a sound file is
// kept.
static void finishFile(RunState &run) {
  DosServices &dos = *run.dos;
  const MemberHeader &h = run.header;
  dos.setDateTime(run.outputHandle, h.fileTime, h.fileDate);
  dos.close(run.outputHandle);
  const bool damaged = run.dataFault != dataSound;
  if (h.carriesCrc() && (damaged || run.runningCrc != h.storedCrc))
    errorExit(run, crcError);
  if (damaged)
    errorExit(run, brokenFile);
  if (!dos.keepFile(run.outputName))
    errorExit(run, createFailed); // nothing is left to remove
  if (run.options.restoreAttributes)
    dos.setAttributes(run.outputName, h.attribute);
  run.outputName = nullptr;
  printString(dos, kLineEnd);
}

[[noreturn]] static void run(Extractor &x, DosServices &dos, bool ownBlock,
                             uint32_t payloadStart) {
  startUp(x, dos, ownBlock, payloadStart);
  RunState &run = x.run;
  for (;;) {
    const HeaderResult result =
        readMemberHeader(dos, run.archiveHandle, run.header);
    if (result == endOfArchive)
      break;
    if (result == headerRejected)
      errorExit(run, headerError);
    if (!openOutput(run))
      continue;

    readMemberData(x);

    if (!run.outputName) { // the message member
      // A message the archive could not deliver in full is damaged like
      // any other member: the run ends before its question.
      if (run.dataFault != dataSound)
        errorExit(run, brokenFile);
      if (!askYesNo(dos, false))
        dos.exitProgram(0);
      printString(dos, kLineEnd);
      continue;
    }
    finishFile(run);
  }
  run.autoRun.runAutoRunIfRequested(dos, run.options, run.keyword);
  dos.exitProgram(0);
}

void runExtractor(Extractor &x, DosServices &dos) { run(x, dos, true, 0); }

void runExtractorAt(Extractor &x, DosServices &dos, uint32_t payloadStart) {
  run(x, dos, false, payloadStart);
}
