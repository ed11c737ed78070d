/*
 * Parses the extractor's command line in one pass. Known long options set flags, and --target is
 * rewritten into "-x" and "-eDIR", held in the request's own buffer. Every other argument is kept
 * by pointer in passedOn for the core's tail. Errors never stop the parse: refuse keeps only the
 * first, so later arguments still set their flags.
 */
#include "stub/StubOptions.h"

static bool same(const char *a, const char *b) {
  // This is exact equality; if b is longer, the final compare sees a's NUL against a character and
  // fails.
  while (*a && *a == *b) {
    a++;
    b++;
  }
  return *a == *b;
}

// The rest of argument behind prefix, or null when it does not start so.
static const char *behind(const char *argument, const char *prefix) {
  for (; *prefix; prefix++, argument++)
    if (*argument != *prefix)
      return nullptr;
  return argument;
}

static void refuse(StubRequest &r, const char *argument, const char *why) {
  if (!r.wrong) {
    r.wrong = argument;
    r.why = why;
  }
}

static void passOn(StubRequest &r, const char *argument) {
  // passedOn holds the name plus kMaxPassedOn arguments; one more is refused rather than written.
  if (r.passedOnCount == 1 + kMaxPassedOn)
    refuse(r, argument, "is one argument too many");
  else
    r.passedOn[r.passedOnCount++] = argument;
}

// --target DIR: the DOS switches -x and -eDIR. The tail is split at blanks,
// so a directory with one cannot be told to the extractor.
static void target(StubRequest &r, const char *option, const char *dir) {
  if (!dir || !*dir) {
    refuse(r, option, "needs a directory");
    return;
  }
  r.targetSwitch[0] = '-';
  r.targetSwitch[1] = 'e';
  uint8_t n = 2;
  for (const char *c = dir; *c; c++) {
    if (*c == ' ' || *c == '\t') {
      refuse(r, option, "cannot take a directory with a blank in its name");
      return;
    }
    // Stopping at kTargetSwitchSize - 1 leaves room for the NUL, so "-e" takes at most 125
    // directory bytes.
    if (n == kTargetSwitchSize - 1) {
      refuse(r, option, "takes a directory name too long for the extractor");
      return;
    }
    r.targetSwitch[n++] = *c;
  }
  r.targetSwitch[n] = 0;
  passOn(r, "-x");
  passOn(r, r.targetSwitch);
}

void parseStubArguments(int count, const char *const *arguments,
                        StubRequest &r) {
  r.help = r.version = r.list = r.test = r.noAutoRun = r.yes = false;
  r.wrong = r.why = nullptr;
  r.passedOnCount = 0;
  // passedOn[0] is the program's name, or an empty string when count is zero.
  passOn(r, count > 0 ? arguments[0] : "");
  for (int i = 1; i < count; i++) {
    const char *a = arguments[i];
    const char *dir;
    // --target takes the next argument and skips it; at the end of the list it gets null and is
    // refused. A bare "--" or any unknown "--" word is refused, while single-dash words such as -e
    // or -x are passed on.
    if (same(a, "--help") || same(a, "-h") || same(a, "/?"))
      r.help = true;
    else if (same(a, "--version"))
      r.version = true;
    else if (same(a, "--list"))
      r.list = true;
    else if (same(a, "--test"))
      r.test = true;
    else if (same(a, "--no-autorun"))
      r.noAutoRun = true;
    else if (same(a, "--yes") || same(a, "-y"))
      r.yes = true;
    else if (same(a, "--target"))
      target(r, a, i + 1 < count ? arguments[++i] : nullptr);
    else if ((dir = behind(a, "--target=")) != nullptr)
      target(r, a, dir);
    else if (behind(a, "--"))
      refuse(r, a, "is no option of this program");
    else
      passOn(r, a);
  }
}

// The text starts with a blank because it follows the program's name.
const char kStubUsage[] =
    " [OPTION]... [-eDIR] [-x] [-a] [WORD]\n"
    "A self-extracting archive: run it to write out the files it holds.\n"
    "\n"
    "  --target DIR  extract into DIR, keeping the stored directories\n"
    "  --list        list the members (size, date, name); write nothing\n"
    "  --test        check every member; write nothing\n"
    "  -y, --yes     answer yes to the archive's message\n"
    "  --no-autorun  never run the auto-run batch\n"
    "  -h, --help    show this help\n"
    "  --version     show the program's version\n"
    "  -eDIR         extract into DIR (no blank between -e and DIR)\n"
    "  -x            keep the stored directories\n"
    "  -a            restore the stored attributes\n"
    "  WORD          run the auto-run batch when WORD is the archive's "
    "keyword\n";

const char kStubExample[] =
    "\nExample: into the directory out, with the stored directories:\n  ";
