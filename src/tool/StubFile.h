// Extractor stubs and the joining of a stub with a payload.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

using Bytes = std::vector<uint8_t>;

// Opens a regular file for reading and fills st; throws std::runtime_error
// for anything else.
int openRegularFile(const std::string &path, struct stat &st);
Bytes readWholeFile(const std::string &path);
// Writes to a temporary name beside path and renames it when complete, so a
// failed run leaves nothing half written. Throws std::runtime_error.
void writeFileAtomically(const std::string &path, const Bytes &data,
                         bool executable);

// The same in pieces: the file appears under its name only at commit; until
// then it lives under a temporary name beside it, removed if the object goes
// away uncommitted.
class AtomicFile {
public:
  explicit AtomicFile(const std::string &path);
  ~AtomicFile();
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;

  void write(const uint8_t *bytes, size_t count);
  void write(const Bytes &bytes) { write(bytes.data(), bytes.size()); }
  void commit(bool executable);

private:
  std::string path_, temp_;
  FILE *file_;
};

// The offset of the stub's patchable block; throws unless exactly one is
// found.
size_t findStubInfo(const Bytes &stub);
// The payload offset a filled-in stub holds; 0 for a stub never filled in.
uint32_t stubPayloadOffset(const Bytes &file, size_t infoOffset);

// A bare DOS 8.3 name: 1 to 8 name characters, optionally a dot and 1 to 3
// more, none of them a space, a separator or a character DOS refuses.
bool isDos83Name(const std::string &name);

// The stub with its block filled in for a payload that follows it directly:
// the payload offset is the stub's length, fallbackName the given name (empty
// for none).
Bytes patchStub(const Bytes &stub, const std::string &fallbackName);

// stub followed by payload, with the block filled in: the payload offset is
// the stub's length, fallbackName the given name (empty for none).
Bytes joinStubAndPayload(const Bytes &stub, const Bytes &payload,
                         const std::string &fallbackName);

// The path of a stub that lies beside this program: "host" is sfxstub,
// "dos" SFXSTUB.EXE; anything else is taken as a path.
std::string resolveStub(const std::string &stub);
