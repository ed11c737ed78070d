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
// - the count is lowered only after a whole symbol has been stored, so a
//   last match is written whole and the count ends between -59 and 0 as a
//   signed number. It is compared as an unsigned size: the loop ends when a
//   symbol uses up what remains, for counts of 2^31 and more as well.
template <bool kFast>
void WindowDecoder::decodeMemberAs(BitReader &reader, AdaptiveHuffman &tree,
                                   OutputWriter &out) const {
  uint32_t &remaining = out.run->header.unpackedSize;
  if (remaining == 0)
    return;
  // The fast form reads through a copy of the reader, which the stores to
  // the window cannot touch, and hands it back at the end.
  BitReader copy = reader;
  BitReader &bits = kFast ? copy : reader;
  tree.reset();
  bits.reset();
  uint8_t *window = out.blockBuffer;
  for (unsigned i = kBlockSize - kPresetSpaces; i < kBlockSize; i++)
    window[i] = ' ';
  unsigned writePos = 0;
  for (;;) {
    unsigned symbol, position = 0;
    if (kFast && bits.canPeek()) {
      // A code takes at most 23 bits (a deeper leaf would need a root count
      // above 46367) and a position 14: the view's 49 bits always do.
      const uint64_t view = bits.peek();
      unsigned codeLength;
      symbol = tree.decodeSymbolFast(view, codeLength);
      if (symbol < kFirstMatchSymbol) {
        bits.skip(view, codeLength, nullptr, 0);
      } else {
        const unsigned i = (unsigned)(view << codeLength >> 56);
        const uint8_t widths[2] = {8, positionExtraBits[i]};
        const unsigned v =
            (unsigned)(view << (codeLength + 8) >> 32) >> (32 - widths[1]);
        position =
            (unsigned)positionUpper[i] << 6 | (((i << widths[1]) | v) & 63);
        bits.skip(view, codeLength, widths, 2);
      }
    } else {
      symbol = tree.decodeSymbolAs<kFast>(bits);
      if (symbol >= kFirstMatchSymbol)
        position = decodePosition(bits);
    }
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
      unsigned src = (writePos - position - 1) & kWindowMask;
      if (kFast && writePos + length < kBlockSize &&
          src + length <= kBlockSize) {
        // Neither side wraps and the window does not fill.
        if (src + length <= writePos || writePos + length <= src)
          __builtin_memcpy(window + writePos, window + src, length);
        else
          for (unsigned k = 0; k < length; k++)
            window[writePos + k] = window[src + k];
        writePos += length;
      } else {
        for (unsigned k = 0; k < length; k++) {
          window[writePos++] = window[src];
          src = (src + 1) & kWindowMask;
          if (writePos == kBlockSize) {
            out.writeBlock(kBlockSize);
            writePos = 0;
          }
        }
      }
    }
    const bool last = length >= remaining;
    remaining -= length;
    if (last)
      break;
  }
  if (kFast)
    reader = copy;
  out.writeBlock((uint16_t)writePos);
}

template void WindowDecoder::decodeMemberAs<false>(BitReader &,
                                                   AdaptiveHuffman &,
                                                   OutputWriter &) const;
#if __STDC_HOSTED__
template void WindowDecoder::decodeMemberAs<true>(BitReader &,
                                                  AdaptiveHuffman &,
                                                  OutputWriter &) const;
#endif
