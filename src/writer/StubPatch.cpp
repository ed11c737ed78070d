/*
 * Finds the single patch block in an extractor stub and fills it in, in a copy, with the stub's
 * length as payload offset and a fallback name. checkStub runs the same search as patchStub, so a
 * stub it passes is not refused for its block.
 */
#include "writer/StubPatch.h"

#include <cstdint>
#include <stdexcept>

#include "archive/StubInfo.h"
#include "reader/PatchBlock.h"

// Where the block of a stub that is to be filled in lies.
static size_t stubBlock(const Bytes &stub) {
  const size_t at = nextPatchBlock(stub.data(), stub.size(), 0);
  if (at == kNoPatchBlock)
    throw std::runtime_error("not an extractor stub: no patch block found");
  if (nextPatchBlock(stub.data(), stub.size(), at + 1) != kNoPatchBlock)
    throw std::runtime_error("the stub holds more than one patch block");
  return at;
}

void checkStub(const Bytes &stub) { stubBlock(stub); }

Bytes patchStub(const Bytes &stub, const std::string &fallbackName) {
  // At most kFallbackNameSize - 1 bytes, leaving room for the NUL.
  if (fallbackName.size() >= kFallbackNameSize)
    throw std::runtime_error("fallback name longer than " +
                             std::to_string(kFallbackNameSize - 1) +
                             " bytes: " + fallbackName);
  if (stub.size() > UINT32_MAX)
    throw std::runtime_error("stub too large");
  const size_t at = stubBlock(stub);
  Bytes out(stub);
  fillStubInfo(out.data() + at, (uint32_t)stub.size(), fallbackName.c_str());
  return out;
}
