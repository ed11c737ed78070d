// One run of the extractor, from its banner to its exit code, and every
// fixed area the run uses. Nothing is allocated: on DOS one static instance
// holds all of it.
#pragma once

#include "decode/AdaptiveHuffman.h"
#include "decode/ArchiveInput.h"
#include "decode/BitReader.h"
#include "decode/WindowDecoder.h"
#include "driver/RunState.h"
#include "output/OutputWriter.h"

struct Extractor {
  RunState run;
  OutputWriter out;
  ArchiveInput input;
  BitReader bits;
  AdaptiveHuffman tree;
  WindowDecoder window;

  // Links the parts to the run state and to dos. Start-up does this first;
  // a program that drives the parts itself (reading or testing members
  // without a whole run) does it before building the tables.
  void connect(DosServices &dos) {
    run.dos = &dos;
    out.run = &run;
    input.run = &run;
    bits.input = &input;
  }

  // Wires the parts for reading members' data without a whole run, as
  // start-up would: connected to dos, the archive read through archive and
  // a member's data written through output (named outputName in messages),
  // the tables built. Each member is then read with readMemberData.
  void connectForMembers(DosServices &dos, DosHandle archive, DosHandle output,
                         const char *outputName) {
    connect(dos);
    run.archiveHandle = archive;
    run.outputHandle = output;
    run.outputName = outputName;
    out.crc.buildTable();
    window.buildPositionTables();
  }
};

// One member's data, from its first byte: runningCrc and the input start
// afresh, the data is decoded (in the build's form, see
// WindowDecoder::decodeMember) or copied through the output writer, and the
// archive is brought to the end of the member's data (its first byte plus
// packedSize) however much of it the stream used. run.dataFault tells
// whether the data can be trusted; when it cannot, the archive's position
// is left where the reading stopped.
void readMemberData(Extractor &x);

// One run over the payload at the offset the own patch block holds. Does not
// return: ends the run through dos.endProgram with exit code 0 or 1.
[[noreturn]] void runExtractor(Extractor &x, DosServices &dos);
// The same over the payload that starts payloadStart bytes into the own
// file, for a program that found it itself (any offset, 0 included).
[[noreturn]] void runExtractorAt(Extractor &x, DosServices &dos,
                                 uint32_t payloadStart);
