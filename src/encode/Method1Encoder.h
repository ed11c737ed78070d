// The compressor of method-1 members: a parse of the input into literals and
// matches (3 to 60 bytes, at most 4096 bytes back, the 60 spaces in front of
// the member included), written with the extractor's own adaptive code.
//
// Levels:
//   kFastLevel    greedy parse with short hash chains
//   kDefaultLevel lazy parse over deeper chains: a match is put off by one
//                 byte when the next one is worth more, judged by the
//                 code's current lengths
//   kBestLevel    the cheapest parse of each 32 KB block by a shortest
//                 path over every match a binary-tree finder reports, twice
//                 over: the second pass prices symbols by the code lengths
//                 the code goes through while coding the first
//
// Memory is fixed: the tables below and the output, whatever the input size.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

const int kFastLevel = 1;
const int kDefaultLevel = 2;
const int kBestLevel = 3;

// The packed stream of data[0 .. size - 1]; empty for an empty input. The
// decoder gives back exactly the input: no match runs past its end.
std::vector<uint8_t> encodeMethod1(const uint8_t *data, size_t size,
                                   int level = kDefaultLevel);
