/*
 * Locates the extractor's patch block by scanning for its magic, under the header's rule: a stub
 * holds exactly one block, and in a whole file only the first block counts. nextBlock is the
 * single search. findFirstBlock uses it to judge a self-extracting file, while stubBlock,
 * checkStub and patchStub use it to validate and fill a bare stub.
 */
#include "tool/PatchBlock.h"

#include <cstring>
#include <stdexcept>

#include "archive/StubInfo.h"

namespace {

const size_t kNone = SIZE_MAX;

// The first block that lies wholly in data[from, end), or kNone.
size_t nextBlock(const uint8_t *data, size_t end, size_t from) {
  // memchr jumps to the next candidate first byte. A candidate too close to end to hold a whole
  // block ends the search; a wrong match resumes one byte further on.
  for (size_t i = from; i + kStubInfoSize <= end; i++) {
    const void *hit = std::memchr(data + i, kStubMagic[0], end - i);
    if (!hit)
      break;
    i = (size_t)((const uint8_t *)hit - data);
    if (i + kStubInfoSize <= end &&
        std::memcmp(data + i, kStubMagic, sizeof kStubMagic) == 0)
      return i;
  }
  return kNone;
}

// Where the block of a stub that is to be filled in lies.
size_t stubBlock(const Bytes &stub) {
  const size_t at = nextBlock(stub.data(), stub.size(), 0);
  if (at == kNone)
    throw std::runtime_error("not an extractor stub: no patch block found");
  // Searching again from at + 1 finds any second block, even one that overlaps the first.
  if (nextBlock(stub.data(), stub.size(), at + 1) != kNone)
    throw std::runtime_error("the stub holds more than one patch block");
  return at;
}

} // namespace

FoundBlock findFirstBlock(const uint8_t *data, size_t size) {
  FoundBlock block = {false, 0, false};
  const size_t at = nextBlock(data, size, 0);
  if (at == kNone)
    return block;
  block.found = true;
  block.payloadOffset = payloadOffsetIn(data + at);
  const size_t offset = block.payloadOffset;
  // The offset must lie behind the block and inside the file, with no second block starting before
  // it. For example, a block at 100 whose offset is 40, or 0 as in an unfilled stub, fails.
  block.leadsToPayload = offset >= at + kStubInfoSize && offset <= size &&
                         nextBlock(data, offset, at + 1) == kNone;
  return block;
}

void checkStub(const Bytes &stub) { stubBlock(stub); }

Bytes patchStub(const Bytes &stub, const std::string &fallbackName) {
  // The name field keeps a terminating zero, so a name must be at least one byte shorter than the
  // field.
  if (fallbackName.size() >= kFallbackNameSize)
    throw std::runtime_error("fallback name longer than " +
                             std::to_string(kFallbackNameSize - 1) +
                             " bytes: " + fallbackName);
  // The payload offset is stored in 32 bits, so the stub's length must fit in them.
  if (stub.size() > UINT32_MAX)
    throw std::runtime_error("stub too large");
  const size_t at = stubBlock(stub);
  Bytes out(stub);
  fillStubInfo(out.data() + at, (uint32_t)stub.size(), fallbackName.c_str());
  return out;
}
