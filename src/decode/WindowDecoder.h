// Sliding-window decoding of compressed members (the format is in
// decode/Method1Format.h): each symbol is a literal byte or a match whose
// position tells how far back in the 4096-byte window the bytes to repeat
// begin (position + 1 bytes back from writePos). The window is blockBuffer
// itself, written out each time it fills.
//
// A position is decoded by a table lookup: the first 8 bits read hold the
// whole code of its upper 6 bits (the longest code has 8) and the first of
// its lower bits, so they tell the upper value and how many bits are still
// to come:
//
//   upper   code bits  first 8 bits of the position  bits after them
//   0            3     0 to 31                        1
//   1-3          4     32 to 79                       2
//   4-11         5     80 to 143                      3
//   12-23        6     144 to 191                     4
//   24-47        7     192 to 239                     5
//   48-63        8     240 to 255                     6
#pragma once

#include <stdint.h>

#include "archive/Method1Format.h"
#include "decode/AdaptiveHuffman.h"
#include "decode/BitReader.h"
#include "output/OutputWriter.h"

const uint16_t kWindowMask = kWindowSize - 1;
// Bits of the longest position code: the position tables' index.
const unsigned kPositionLookupBits = kShortestPositionCode + kPositionRows - 1;

// The decoder comes in two forms that give the same bytes, read and write
// requests and state for any input. The plain form (WindowDecoder.cpp) reads
// bit by bit and stores byte by byte; it is the one the DOS program has. The
// fast form (WindowDecoderFast.cpp, host builds only) reads a whole symbol
// at once while the input buffer holds enough bytes ahead and copies a match
// that does not wrap in one piece.
enum class DecoderForm { plain, fast };

struct WindowDecoder {
  // The upper 6 bits, and the bits that follow the first 8 (1 to 6), by
  // the first 8 bits read.
  uint8_t positionUpper[1u << kPositionLookupBits];
  uint8_t positionExtraBits[1u << kPositionLookupBits];

  void buildPositionTables();
  unsigned decodePosition(BitReader &bits) const;
  // The position from the first 8 bits read (i) and the bits after them (v).
  unsigned positionOf(unsigned i, unsigned v) const {
    return (unsigned)positionUpper[i] << kPositionLowBits |
           ((i << positionExtraBits[i] | v) & kPositionLowMask);
  }

  // Decodes the current member (header.unpackedSize bytes, counted down)
  // into out's window and writes it through out.writeBlock: once per full
  // window and once at the end, even with nothing left to write. A last
  // match is written whole even when it runs past unpackedSize; that, a
  // stream using bits beyond its packed bytes and data cut short set the
  // run's dataFault, and the last two end the decoding early.
  //
  // Expects the position tables built and the member's start as
  // readMemberData sets it up: the run's header, runningCrc and dataFault
  // for the member, the input marked empty. The tree and the reader are
  // reset here; the window keeps what earlier members left.
  //
  // decodeMember decodes in the form the build has chosen: the fast one
  // where the build adds it (host builds, WindowDecoderFast.cpp), else the
  // plain one (the DOS program, platform/dos16/main.cpp).
  void decodeMember(BitReader &bits, AdaptiveHuffman &tree,
                    OutputWriter &out) const;
  // The form named by the caller: at compile time, or at run time.
  template <DecoderForm kForm>
  void decodeMemberAs(BitReader &bits, AdaptiveHuffman &tree,
                      OutputWriter &out) const;
  void decodeMemberAs(DecoderForm form, BitReader &bits, AdaptiveHuffman &tree,
                      OutputWriter &out) const;

  // The steps both forms take the same way.
  // Readies the tree, the reader and the window's spaces for the current
  // member; false, touching nothing, when it has no bytes to decode.
  bool startMember(BitReader &bits, AdaptiveHuffman &tree,
                   OutputWriter &out) const;
  // Stores a symbol's bytes at writePos, reading a match's position from
  // bits and writing the window out each time it fills; gives the symbol's
  // length in bytes.
  unsigned storeSymbol(unsigned symbol, BitReader &bits, OutputWriter &out,
                       unsigned &writePos) const;
  // Writes the last part of the window and judges how the stream ended.
  void finishMember(BitReader &bits, OutputWriter &out,
                    unsigned writePos) const;
};

// The plain form is in WindowDecoder.cpp, the fast one in
// WindowDecoderFast.cpp (host builds only).
template <>
void WindowDecoder::decodeMemberAs<DecoderForm::plain>(BitReader &bits,
                                                       AdaptiveHuffman &tree,
                                                       OutputWriter &out) const;
template <>
void WindowDecoder::decodeMemberAs<DecoderForm::fast>(BitReader &bits,
                                                      AdaptiveHuffman &tree,
                                                      OutputWriter &out) const;

// For the tests, the fuzz targets and the benchmark, which build both forms.
inline void WindowDecoder::decodeMemberAs(DecoderForm form, BitReader &bits,
                                          AdaptiveHuffman &tree,
                                          OutputWriter &out) const {
  if (form == DecoderForm::fast)
    decodeMemberAs<DecoderForm::fast>(bits, tree, out);
  else
    decodeMemberAs<DecoderForm::plain>(bits, tree, out);
}

// Takes a symbol's length off the member's count; true when that used it up.
// The count is lowered only after a whole symbol has been stored, so a last
// match is written whole and the count ends between -59 and 0 as a signed
// number. It is compared as an unsigned size: the member ends when a symbol
// uses up what remains, for counts of 2^31 and more as well.
inline bool countDown(uint32_t &remaining, unsigned length) {
  const bool last = length >= remaining;
  remaining -= length;
  return last;
}
