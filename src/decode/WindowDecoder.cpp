#include "decode/WindowDecoder.h"

static const uint8_t kPositionBoundaries[5] = {1, 4, 12, 24, 48};

// Upper values 0, 1-3, 4-11, 12-23, 24-47 and 48-63 get 32, 16, 8, 4, 2 and 1
// entries each: the code of an upper value u, padded to 8 bits, indexes all of
// its entries.
void WindowDecoder::buildPositionTables() {
  unsigned index = 0, extra = 1, run = 32, boundary = 0;
  for (unsigned u = 0; u < 64; u++) {
    if (boundary < 5 && u == kPositionBoundaries[boundary]) {
      extra++;
      run /= 2;
      boundary++;
    }
    for (unsigned k = 0; k < run; k++, index++) {
      positionUpper[index] = (uint8_t)u;
      positionExtraBits[index] = (uint8_t)extra;
    }
  }
}

unsigned WindowDecoder::decodePosition(BitReader &bits) const {
  const unsigned i = bits.readBits(8);
  const unsigned n = positionExtraBits[i];
  const unsigned v = bits.readBits((uint8_t)n);
  return (unsigned)positionUpper[i] << 6 | (((i << n) | v) & 63);
}

// Notes:
// - the 60 positions before index 0 in ring order are spaces at the start of
//   every member; the rest of the window keeps what the last member left;
// - each byte of a match is taken after the one before it was stored, so a
//   match reaches into its own bytes when its position is below its length;
// - the count is lowered only after a whole symbol has been stored and is an
//   unsigned size: the loop ends when a symbol uses up what remains.
void WindowDecoder::decodeMember(BitReader &bits, AdaptiveHuffman &tree,
                                 OutputWriter &out) const {
  uint32_t &remaining = out.run->header.unpackedSize;
  if (remaining == 0)
    return;
  tree.reset();
  bits.reset();
  uint8_t *window = out.blockBuffer;
  for (unsigned i = kBlockSize - kPresetSpaces; i < kBlockSize; i++)
    window[i] = ' ';
  unsigned writePos = 0;
  for (;;) {
    const unsigned symbol = tree.decodeSymbol(bits);
    unsigned length;
    if (symbol < kFirstMatchSymbol) {
      window[writePos++] = (uint8_t)symbol;
      if (writePos == kBlockSize) {
        out.writeBlock(kBlockSize);
        writePos = 0;
      }
      length = 1;
    } else {
      length = symbol - kFirstMatchSymbol + kMinMatch;
      unsigned src = (writePos - decodePosition(bits) - 1) & kWindowMask;
      for (unsigned k = 0; k < length; k++) {
        window[writePos++] = window[src];
        src = (src + 1) & kWindowMask;
        if (writePos == kBlockSize) {
          out.writeBlock(kBlockSize);
          writePos = 0;
        }
      }
    }
    if (length >= remaining)
      break;
    remaining -= length;
  }
  remaining = 0;
  out.writeBlock((uint16_t)writePos);
}
