// The extractor stubs the tool knows by name: each the name "--stub" takes,
// the system it runs on and the file it is, found beside sfxtool (as in the
// build tree), then in SFX_STUB_DIR relative to it (where an installation
// puts them, whatever its prefix).
#pragma once

#include <cstddef>
#include <string>

struct StubKind {
  const char *name;     // as --stub takes it
  const char *target;   // what it runs on, and what it needs there
  const char *fileName; // the stub's file
};

// Every stub, in the order sfxtool stubs lists them.
extern const StubKind kStubKinds[];
extern const size_t kStubKindCount;

// The stub of name, or null. "host" is this machine's: the static stub of
// its architecture.
const StubKind *findStubKind(const std::string &name);

// The directories a stub's file is looked for in, in order.
std::string stubDirectoryBesideTool();
std::string stubDirectoryInstalled();

// Where the file of kind lies, or empty when neither place holds it.
std::string findStubFile(const StubKind &kind);
