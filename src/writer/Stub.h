// Extractor stubs: the ones the tool finds by name, the fallback name a
// stub is given, and sfxtool wrap, which joins a stub and a payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A bare DOS 8.3 name: 1 to 8 name characters, optionally a dot and 1 to 3
// more, none of them a space, a separator or a character DOS refuses.
bool isDos83Name(const std::string &name);

// The fallback name of a stub written to output when none is given: output's
// own name when it is a DOS 8.3 name, else none (empty).
std::string defaultFallbackName(const std::string &output);

// The path of a stub: a name of writer/StubTable.h ("dos", "linux-x86_64",
// ...) is its file, looked for beside this program, then where an
// installation puts it; "host" is this machine's static stub, or sfxtool's
// neighbour sfxstub where that was not built; anything else is taken as a
// path. Throws std::runtime_error when no place holds the stub.
std::string resolveStub(const std::string &stub);

// sfxtool wrap: the stub, its block filled in, followed by the payload, in
// output. payload is a bare payload or any self-extracting file the tool
// reads (whatever its extractor), whose payload is taken byte for byte. The
// payload is read through to its end first and refused, unless forced,
// when it is not sound. Throws FileRefused when the payload or the stub
// cannot be opened, or the payload is none or not sound;
// std::runtime_error for anything else. Returns a warning when the names'
// encoding does not suit the stub (namesMismatch), else nothing: the
// payload is kept byte for byte all the same.
std::string wrapPayload(const std::string &payload, const std::string &stub,
                        const std::string &output,
                        const std::string &fallbackName, bool force);

// Why the names of the payload at data (size bytes) do not suit an
// extractor, or empty:
// for DOS (forDos), names in UTF-8 that hold characters beyond ASCII, which
// DOS reads in its code page; for the host, names in CP932 (as the tool's
// automatic choice reads them), which the smallest host extractor writes as
// they are.
std::string namesMismatch(const uint8_t *data, size_t size, bool forDos);
