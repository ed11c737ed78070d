// The extractor's patch block filled in, in a stub that is to lead a payload
// (reader/PatchBlock.h finds the block in the files the tool reads).
#pragma once

#include <string>

#include "reader/FileRead.h"

// The stub with its block filled in for a payload that follows it directly:
// the payload offset is the stub's length, fallbackName the given name (empty
// for none). Throws std::runtime_error unless the stub holds exactly one
// block, or for a name that does not fit.
Bytes patchStub(const Bytes &stub, const std::string &fallbackName);

// Throws std::runtime_error as patchStub does for a stub that it would
// refuse.
void checkStub(const Bytes &stub);
