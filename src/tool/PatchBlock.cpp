#include "tool/PatchBlock.h"

#include <cstring>
#include <stdexcept>

#include "archive/StubInfo.h"

size_t findStubInfo(const Bytes &stub) {
  size_t found = SIZE_MAX;
  const uint8_t *begin = stub.data();
  for (size_t i = 0; i + kStubInfoSize <= stub.size(); i++) {
    if (std::memcmp(begin + i, kStubMagic, sizeof kStubMagic) != 0)
      continue;
    if (found != SIZE_MAX)
      throw std::runtime_error("the stub holds more than one patch block");
    found = i;
  }
  if (found == SIZE_MAX)
    throw std::runtime_error("not an extractor stub: no patch block found");
  return found;
}

uint32_t stubPayloadOffset(const Bytes &file, size_t infoOffset) {
  const uint8_t *p = file.data() + infoOffset + kStubOffsetField;
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
         (uint32_t)p[3] << 24;
}

Bytes patchStub(const Bytes &stub, const std::string &fallbackName) {
  if (fallbackName.size() >= kFallbackNameSize)
    throw std::runtime_error("fallback name longer than 12 bytes: " +
                             fallbackName);
  if (stub.size() > UINT32_MAX)
    throw std::runtime_error("stub too large");
  const size_t info = findStubInfo(stub);
  Bytes out(stub);
  const uint32_t offset = (uint32_t)stub.size();
  for (int i = 0; i < 4; i++)
    out[info + kStubOffsetField + i] = (uint8_t)(offset >> (8 * i));
  uint8_t *name = out.data() + info + kStubFallbackNameField;
  std::memset(name, 0, kFallbackNameSize);
  std::memcpy(name, fallbackName.data(), fallbackName.size());
  return out;
}
