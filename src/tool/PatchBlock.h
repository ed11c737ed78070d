// The extractor's patch block (archive/StubInfo.h) in the files the tool
// reads and writes: found, read and filled in here, under one rule.
//
// A stub holds exactly one block. In a self-extracting file the payload
// follows the stub, and its members may hold the magic by chance, so a
// block counts only in the stub part, which ends where the payload starts:
// the stub's block is the file's first block, its payload offset points
// behind it and inside the file, and no other block lies in front of that
// offset. Blocks behind it belong to the payload and are never looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tool/FileIo.h"

// The first block of a file, as a reader of self-extracting files finds it.
struct FoundBlock {
  bool found;             // the file holds a block at all
  uint32_t payloadOffset; // the first block's; 0 in a stub never filled in
  bool leadsToPayload;    // the first block is the stub's, by the rule above
};
FoundBlock findFirstBlock(const uint8_t *data, size_t size);

// The stub with its block filled in for a payload that follows it directly:
// the payload offset is the stub's length, fallbackName the given name (empty
// for none). Throws std::runtime_error unless the stub holds exactly one
// block, or for a name that does not fit.
Bytes patchStub(const Bytes &stub, const std::string &fallbackName);

// Throws std::runtime_error as patchStub does for a stub that it would
// refuse.
void checkStub(const Bytes &stub);
