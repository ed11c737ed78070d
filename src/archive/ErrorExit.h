// The one way out after an error: clean up the member being made, say what
// went wrong, close the archive and end with exit code 1. Files of earlier
// members and directories made on the way stay.
//
// Any part of the extractor that meets an error calls errorExit; nothing is
// returned up the calls. The driver, which owns the messages, defines it.
#pragma once

#include "archive/MemberState.h"

enum ErrorKind {
  ownFileMissing, // neither the own path nor fallbackName opens
  brokenFile,     // the payload cannot be reached, or a member's data is cut
                  // short and it carries no CRC to say so
  headerError,    // a member header is rejected
  createFailed,   // an output file cannot be created
  writeFailed,    // a write fails or is short
  crcError,       // a file's CRC differs from the stored one, or its data
                  // was cut short
  pathTooLong,    // an output path does not fit the path buffer
};

[[noreturn]] void errorExit(MemberState &run, ErrorKind kind);
