// The extractor's patch block (archive/StubInfo.h) in the files the tool
// reads: found and read here, under one rule (writer/StubPatch.h fills it
// in).
//
// A stub holds exactly one block, and a running extractor reads the block
// its loader placed in memory: the one in the executable's image
// (reader/ExecutableImage.h). So in a self-extracting file whose image is
// known, the block counts only there, whatever the bytes behind the image
// hold; the payload's members may hold the magic by chance or by design. A
// second block in the image, a payload offset of 0, one that points into the
// image or past the end of the file make the stub damaged, and the file is
// refused for it rather than read some other way.
//
// In a file whose image is not known (no executable header, or one that says
// nothing sound), the first block counts when its payload offset points
// behind it and inside the file and no other block lies in front of that
// offset; blocks behind it belong to the payload and are never looked at. An
// executable whose block does not count by that rule is refused as damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class BlockState {
  none,          // no block that counts
  sound,         // its payload offset leads into the file, behind the image
  neverFilledIn, // a payload offset of 0: a stub alone
  several,       // more than one block in the image
  noImage,       // an executable whose image is not known, and a block that
                 // leads nowhere by the rule for such files
  intoImage,     // the payload offset points into the image or the block
  pastEnd,       // the payload offset points past the end of the file
};

struct FoundBlock {
  BlockState state;
  bool inImage;           // found in an executable's known image
  size_t imageEnd;        // where that image ends; 0 when not known
  uint32_t payloadOffset; // the block's, when there is one
};
FoundBlock findStubBlock(const uint8_t *data, size_t size);

// Why a block that is neither sound nor absent leads to no payload, for a
// file of size bytes; empty for the others.
std::string blockProblem(const FoundBlock &block, size_t size);

const size_t kNoPatchBlock = SIZE_MAX;
// Where the first block that lies wholly in data[from, end) starts, or
// kNoPatchBlock.
size_t nextPatchBlock(const uint8_t *data, size_t end, size_t from);
