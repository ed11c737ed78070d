// Console output and the yes/no question.
#pragma once

#include "port/DosServices.h"

// Each character up to the NUL goes out with its own display-output call.
void printString(DosServices &dos, const char *text);

// Prints "[Y/N] ", reads keys until y, Y, n or N and echoes "Y " or "N ".
// Other keys are ignored without an echo. When key input has ended for good,
// the answer is no, echoed as if typed. answeredNo: the answer is no from
// the start, echoed without a key read.
bool askYesNo(DosServices &dos, bool answeredNo);
