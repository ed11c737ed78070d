// --list and --test of the extractors for Linux, Windows and the host: the
// payload at the own patch block's offset in the file a run would read (the
// own file, else the fallback name), walked member by member through the
// port with the core's own header reader. Nothing is written but the console:
// the list shows each header, the test decodes each member's data into
// nothing and checks it as a run would. Every line ends with lineEnd.
//
// Freestanding: the Windows extractor has no C library.
#pragma once

#include "driver/Extractor.h"
#include "port/DosServices.h"

// A table of the members, a line each: the size, the date and time, the
// name as the port shows it. Returns the exit status: 0, or 1 when the
// archive cannot be read or a header is rejected.
uint8_t listMembers(DosServices &dos, const char *lineEnd);

// Each member's name and its verdict: "OK", "CRC Error" or "Broken file".
// The port must discard what reaches standard output (the data is written
// there, so that no progress dots show). Returns 0 when every member is
// sound, else 1; a member whose data ends early or runs on leaves the
// archive's position unknown, so the test stops behind it.
uint8_t testMembers(Extractor &x, DosServices &dos, const char *lineEnd);
