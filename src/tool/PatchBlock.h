// The extractor's patch block (see archive/StubInfo.h) in the files the tool
// reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tool/FileIo.h"

// The offset of the stub's patchable block; throws unless exactly one is
// found.
size_t findStubInfo(const Bytes &stub);
// The payload offset a filled-in stub holds; 0 for a stub never filled in.
uint32_t stubPayloadOffset(const Bytes &file, size_t infoOffset);

// The stub with its block filled in for a payload that follows it directly:
// the payload offset is the stub's length, fallbackName the given name (empty
// for none).
Bytes patchStub(const Bytes &stub, const std::string &fallbackName);
