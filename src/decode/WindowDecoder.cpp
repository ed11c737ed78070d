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
// - the count is lowered only after a whole symbol has been stored, so a
//   last match is written whole and the count ends between -59 and 0 as a
//   signed number. It is compared as an unsigned size: the loop ends when a
//   symbol uses up what remains, for counts of 2^31 and more as well;
// - a stream that ends anywhere but at 0, or that used bits beyond its
//   packed bytes, is damaged. The input ends the count itself when it finds
//   the data cut short or the stream running on, so decoding stops there.
template <bool kFast>
void WindowDecoder::decodeMemberAs(BitReader &bits, AdaptiveHuffman &tree,
                                   OutputWriter &out) const {
  uint32_t &remaining = out.run->header.unpackedSize;
  if (remaining == 0)
    return;
  tree.reset();
  bits.reset();
  uint8_t *window = out.blockBuffer;
  for (unsigned i = kWindowSize - kPresetSpaces; i < kWindowSize; i++)
    window[i] = ' ';
  unsigned writePos = 0;
  for (;;) {
#if __STDC_HOSTED__
    if (kFast && decodeStretch(bits, tree, out, writePos))
      break;
#endif
    const unsigned symbol = tree.decodeSymbolAs<kFast>(bits);
    unsigned length = 1;
    if (symbol < kFirstMatchSymbol) {
      window[writePos++] = (uint8_t)symbol;
      if (writePos == kWindowSize) {
        out.writeBlock(kWindowSize);
        writePos = 0;
      }
    } else {
      length = symbol - kFirstMatchSymbol + kMinMatch;
      unsigned src = (writePos - decodePosition(bits) - 1) & kWindowMask;
      for (unsigned k = 0; k < length; k++) {
        window[writePos++] = window[src];
        src = (src + 1) & kWindowMask;
        if (writePos == kWindowSize) {
          out.writeBlock(kWindowSize);
          writePos = 0;
        }
      }
    }
    const bool last = length >= remaining;
    remaining -= length;
    if (last)
      break;
  }
  out.writeBlock((uint16_t)writePos);
  RunState &run = *out.run;
  if (run.dataFault == dataSound) {
    if (remaining != 0)
      run.dataFault = matchTooLong;
    else if (bits.usedBitsPastEnd())
      run.dataFault = streamTooLong;
  }
}

template void WindowDecoder::decodeMemberAs<false>(BitReader &,
                                                   AdaptiveHuffman &,
                                                   OutputWriter &) const;
#if __STDC_HOSTED__
template void WindowDecoder::decodeMemberAs<true>(BitReader &,
                                                  AdaptiveHuffman &,
                                                  OutputWriter &) const;

// Copies 3 to 60 bytes between ranges that do not overlap, with 16 bytes of
// room behind the end of both. Short copies, the most common, take no branch
// on the length: 16 bytes go over, and the bytes they cover behind the end
// are put back as they were (the window's oldest bytes, which later matches
// may still reach). Longer ones go in two pieces that meet or overlap in
// the middle. All loads come before the stores.
static inline void copyMatch(uint8_t *to, const uint8_t *from,
                             unsigned length) {
  uint8_t head[32], tail[32];
  if (length <= 16) {
    __builtin_memcpy(head, from, 16);
    __builtin_memcpy(tail, to + length, 16);
    __builtin_memcpy(to, head, 16);
    __builtin_memcpy(to + length, tail, 16);
  } else if (length <= 32) {
    __builtin_memcpy(head, from, 16);
    __builtin_memcpy(tail, from + length - 16, 16);
    __builtin_memcpy(to, head, 16);
    __builtin_memcpy(to + length - 16, tail, 16);
  } else {
    __builtin_memcpy(head, from, 32);
    __builtin_memcpy(tail, from + length - 32, 32);
    __builtin_memcpy(to, head, 32);
    __builtin_memcpy(to + length - 32, tail, 32);
  }
}

// The fast form's inner loop, while at least 8 bytes lie ahead in the input
// buffer: each symbol's code, and a match's position, are read at once from
// a 64-bit view of the held bits and the bytes ahead, and the reader's state
// (kept in locals meanwhile) is then brought to exactly what the bit-by-bit
// reads leave: readBit fetches two bytes when it holds no bit, readBits one
// byte whenever it holds 8 or fewer. No refill can happen in here. The state
// goes back to the reader, the input and the count before every block is
// written (a failed write ends the run there) and on leaving.
//
// A code takes at most 23 bits (a deeper leaf would need a root count above
// 46367) and a position 14: with at most 15 bits held, the view always has
// them. Gives true when the member's count is used up.
bool WindowDecoder::decodeStretch(BitReader &reader, AdaptiveHuffman &tree,
                                  OutputWriter &out,
                                  unsigned &writePosInOut) const {
  uint32_t &remaining = out.run->header.unpackedSize;
  ArchiveInput &input = *reader.input;
  const uint8_t *bytes = input.inputBuffer;
  uint8_t *window = out.blockBuffer;
  unsigned buffer = reader.bitBuffer, held = reader.bitCount;
  unsigned readPos = input.readPos, writePos = writePosInOut;
  uint32_t left = remaining;
  if (tree.topStale)
    tree.buildTop();
  auto handBack = [&] {
    reader.bitBuffer = (uint16_t)buffer;
    reader.bitCount = (uint8_t)held;
    input.readPos = (uint16_t)readPos;
    remaining = left;
    writePosInOut = writePos;
  };
  auto windowFull = [&] {
    handBack();
    out.writeBlock(kWindowSize);
    writePos = 0;
  };
  bool done = false;
  while (readPos <= kInputBufferSize - 8u) {
    uint64_t next; // the 8 bytes from readPos, the first one on top
    __builtin_memcpy(&next, bytes + readPos, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    next = __builtin_bswap64(next);
#endif
    const uint64_t view = (uint64_t)buffer << 48 | next >> held;
    unsigned consumed, leafPos;
    const unsigned symbol = tree.walkFast(view, consumed, leafPos);
    // readBit's fetches: two bytes each time it runs dry (never more than
    // it needs, since held is at most 15 and a code at least 1 bit).
    const unsigned pairs = (consumed + 15 - held) / 16;
    readPos += 2 * pairs;
    held += 16 * pairs - consumed;
    unsigned length = 1;
    if (symbol < kFirstMatchSymbol) {
      buffer = (unsigned)(view << consumed >> 48) & ~(0xFFFFu >> held);
      window[writePos++] = (uint8_t)symbol;
      if (writePos == kWindowSize)
        windowFull();
    } else {
      const unsigned i =
          (unsigned)(view << consumed >> (64 - kPositionLookupBits));
      const unsigned extra = positionExtraBits[i];
      const unsigned v =
          (unsigned)(view << (consumed + kPositionLookupBits) >> 32) >>
          (32 - extra);
      const unsigned position = positionOf(i, v);
      const unsigned widths[2] = {kPositionLookupBits, extra};
      for (unsigned width : widths) {
        const unsigned fetch = held <= 8;
        readPos += fetch;
        held += 8 * fetch - width;
      }
      consumed += kPositionLookupBits + extra;
      buffer = (unsigned)(view << consumed >> 48) & ~(0xFFFFu >> held);
      length = symbol - kFirstMatchSymbol + kMinMatch;
      unsigned src = (writePos - position - 1) & kWindowMask;
      if (writePos + length + 16 <= kWindowSize &&
          src + 16 + length <= kWindowSize &&
          (src + length <= writePos || writePos + length <= src)) {
        // Neither side wraps, the window does not fill, and the match does
        // not reach into its own bytes.
        copyMatch(window + writePos, window + src, length);
        writePos += length;
      } else {
        for (unsigned k = 0; k < length; k++) {
          window[writePos++] = window[src];
          src = (src + 1) & kWindowMask;
          if (writePos == kWindowSize)
            windowFull();
        }
      }
    }
    // Counted after the bytes are stored: nothing between the walk and here
    // looks at the tree.
    tree.updateAt<true>(leafPos);
    const bool last = length >= left;
    left -= length;
    if (last) {
      done = true;
      break;
    }
  }
  handBack();
  return done;
}
#endif
