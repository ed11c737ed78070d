// The options of the extractors for Linux, Windows and the host, which take
// long options of their own besides the DOS program's command line (-e, -x,
// -a and the free word). Each argument is looked at whole: an argument that
// is one of these options is taken off, --target becomes the DOS switches
// that mean the same, and every other argument is passed on unchanged to
// the command tail the core parses. An argument that starts with "--" and is
// none of them is an error of usage.
//
// Freestanding: the Windows extractor has no C library.
#pragma once

#include <stdint.h>

// The arguments passed on: at most as many as DOS's tail has room for.
const uint8_t kMaxPassedOn = 64;
// "-e" and the directory of --target, with its NUL.
const uint8_t kTargetSwitchSize = 128;

// Filled in whole by parseStubArguments.
struct StubRequest {
  bool help;
  bool version;
  bool list;
  bool test;
  bool noAutoRun;
  bool yes; // the message's question is answered yes
  // An error of usage: the argument at fault and what is wrong with it;
  // both null when there is none. Only the first is kept.
  const char *wrong;
  const char *why;
  // The arguments for the command tail, in order, behind the program's
  // name (passedOn[0], as given), as a program's argv holds them.
  const char *passedOn[1 + kMaxPassedOn];
  uint8_t passedOnCount; // the name included
  char targetSwitch[kTargetSwitchSize];
};

// Sorts count arguments (arguments[0] the program's name, as in argv) into
// request. Never fails: what is wrong is left in request.wrong and why.
void parseStubArguments(int count, const char *const *arguments,
                        StubRequest &request);

// The help: "Usage: ", the program's name, kStubUsage (what the program is
// and its options), a line on how the port runs the auto-run batch,
// kStubExample, the name again and kStubExampleArguments. Each line ends
// with "\n".
extern const char kStubUsage[];
extern const char kStubExample[];
inline constexpr char kStubExampleArguments[] = " --target out\n";
