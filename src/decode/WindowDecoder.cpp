#include "decode/WindowDecoder.h"

// The code of an upper value, padded to 8 bits with every value of the lower
// bits behind it, indexes all of its entries: a code of n bits gets 2^(8 - n)
// of them, so the rows' values get 32, 16, 8, 4, 2 and 1 each, and the
// codes, canonical, take the indexes in their order.
void WindowDecoder::buildPositionTables() {
  unsigned index = 0;
  unsigned run = 1u << (kPositionLookupBits - kShortestPositionCode);
  unsigned extra =
      kShortestPositionCode + kPositionLowBits - kPositionLookupBits;
  const uint8_t *nextRow = kPositionRowFirst + 1;
  for (unsigned u = 0; u < kPositionUppers; u++) {
    if (u == *nextRow) { // codes one bit longer from here
      run /= 2;
      extra++;
      nextRow++;
    }
    for (unsigned k = 0; k < run; k++, index++) {
      positionUpper[index] = (uint8_t)u;
      positionExtraBits[index] = (uint8_t)extra;
    }
  }
}

unsigned WindowDecoder::decodePosition(BitReader &bits) const {
  const unsigned i = bits.readBits(kPositionLookupBits);
  const unsigned v = bits.readBits(positionExtraBits[i]);
  return positionOf(i, v);
}

// Notes:
// - the 60 positions before index 0 in ring order are spaces at the start of
//   every member; the rest of the window keeps what the last member left;
// - each byte of a match is taken after the one before it was stored, so a
//   match reaches into its own bytes when its position is below its length;
// - a stream that ends anywhere but at 0, or that used bits beyond its
//   packed bytes, is damaged. The input ends the count itself when it finds
//   the data cut short or the stream running on, so decoding stops there.
template <>
void WindowDecoder::decodeMemberAs<DecoderForm::plain>(
    BitReader &bits, AdaptiveHuffman &tree, OutputWriter &out) const {
  if (!startMember(bits, tree, out))
    return;
  uint32_t &remaining = out.run->header.unpackedSize;
  unsigned writePos = 0;
  for (;;) {
    const unsigned symbol = tree.decodeSymbol(bits);
    if (countDown(remaining, storeSymbol(symbol, bits, out, writePos)))
      break;
  }
  finishMember(bits, out, writePos);
}

bool WindowDecoder::startMember(BitReader &bits, AdaptiveHuffman &tree,
                                OutputWriter &out) const {
  if (out.run->header.unpackedSize == 0)
    return false;
  tree.reset();
  bits.reset();
  for (unsigned i = kWindowSize - kPresetSpaces; i < kWindowSize; i++)
    out.blockBuffer[i] = ' ';
  return true;
}

unsigned WindowDecoder::storeSymbol(unsigned symbol, BitReader &bits,
                                    OutputWriter &out,
                                    unsigned &writePos) const {
  uint8_t *window = out.blockBuffer;
  if (symbol < kFirstMatchSymbol) {
    window[writePos++] = (uint8_t)symbol;
    if (writePos == kWindowSize) {
      out.writeBlock(kWindowSize);
      writePos = 0;
    }
    return 1;
  }
  const unsigned length = symbol - kFirstMatchSymbol + kMinMatch;
  unsigned src = (writePos - decodePosition(bits) - 1) & kWindowMask;
  for (unsigned k = 0; k < length; k++) {
    window[writePos++] = window[src];
    src = (src + 1) & kWindowMask;
    if (writePos == kWindowSize) {
      out.writeBlock(kWindowSize);
      writePos = 0;
    }
  }
  return length;
}

void WindowDecoder::finishMember(BitReader &bits, OutputWriter &out,
                                 unsigned writePos) const {
  out.writeBlock((uint16_t)writePos);
  MemberState &run = *out.run;
  if (run.dataFault == dataSound) {
    if (run.header.unpackedSize != 0)
      run.dataFault = matchTooLong;
    else if (bits.usedBitsPastEnd())
      run.dataFault = streamTooLong;
  }
}
