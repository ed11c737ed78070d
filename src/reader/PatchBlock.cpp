/*
 * Finds the extractor's patch block in a file's bytes and judges whether its payload offset leads
 * to a payload. findStubBlock limits the search to the executable's image when its end is known
 * and reads the payload offset from the first block found. It then sorts the result into a
 * BlockState by the rules for files with and without a known image. blockProblem turns the states
 * that lead nowhere into messages.
 */
#include "reader/PatchBlock.h"

#include <cstring>
#include <stdexcept>

#include "archive/StubInfo.h"
#include "reader/ExecutableImage.h"

// The first block that lies wholly in data[from, end), or kNoPatchBlock.
size_t nextPatchBlock(const uint8_t *data, size_t end, size_t from) {
  for (size_t i = from; i + kStubInfoSize <= end; i++) {
    // memchr jumps to the next byte equal to the magic's first. That candidate counts only if a
    // whole block fits before end and the full magic matches; otherwise the loop's i++ resumes one
    // byte past it.
    const void *hit = std::memchr(data + i, kStubMagic[0], end - i);
    if (!hit)
      break;
    i = (size_t)((const uint8_t *)hit - data);
    if (i + kStubInfoSize <= end &&
        std::memcmp(data + i, kStubMagic, sizeof kStubMagic) == 0)
      return i;
  }
  return kNoPatchBlock;
}

FoundBlock findStubBlock(const uint8_t *data, size_t size) {
  FoundBlock block = {BlockState::none, false, 0, 0};
  const ExecutableImage image = executableImageOf(data, size);
  block.imageEnd = image.end;
  block.inImage = image.end != 0;
  // Without a known image the whole file is searched.
  const size_t end = block.inImage ? image.end : size;
  const size_t at = nextPatchBlock(data, end, 0);
  if (at == kNoPatchBlock)
    return block;
  block.payloadOffset = payloadOffsetIn(data + at);
  const size_t offset = block.payloadOffset;
  if (!block.inImage) {
    const bool executable = image.kind != ExecutableKind::none;
    if (offset == 0 && executable)
      block.state = BlockState::neverFilledIn;
    else if (offset >= at + kStubInfoSize && offset <= size &&
             nextPatchBlock(data, offset, at + 1) == kNoPatchBlock)
      block.state = BlockState::sound;
    else if (executable)
      block.state = BlockState::noImage;
    return block;
  }
  // The order matters: a second block in the image outweighs every offset check, and an offset of
  // 0 is tested before the range checks.
  if (nextPatchBlock(data, end, at + 1) != kNoPatchBlock)
    block.state = BlockState::several;
  else if (offset == 0)
    block.state = BlockState::neverFilledIn;
  else if (offset > size)
    block.state = BlockState::pastEnd;
  else if (offset < end)
    block.state = BlockState::intoImage;
  else
    block.state = BlockState::sound;
  return block;
}

std::string blockProblem(const FoundBlock &block, size_t size) {
  const std::string offset = std::to_string(block.payloadOffset);
  switch (block.state) {
  case BlockState::none:
  case BlockState::sound:
    return "";
  case BlockState::neverFilledIn:
    return "an extractor without a payload: its patch block was never filled "
           "in";
  case BlockState::noImage:
    return "a damaged extractor: its headers do not say where its image ends, "
           "and its patch block leads to no payload";
  case BlockState::several:
    return "a damaged extractor: its image holds more than one patch block";
  case BlockState::intoImage:
    return "a damaged extractor: its patch block puts the payload at byte " +
           offset + ", inside the extractor's own image (which ends at byte " +
           std::to_string(block.imageEnd) + ")";
  case BlockState::pastEnd:
    return "damaged or cut short: its extractor's patch block puts the "
           "payload at byte " +
           offset + ", past the end of the file (" + std::to_string(size) +
           " bytes)";
  }
  // Reached only for a value outside the enumerators.
  return "";
}
