// The fast form of the decoder, for host builds only (the DOS program has
// the plain form of WindowDecoder.cpp alone).
//
// Contract: it expects what the plain form expects (see decodeMember in
// WindowDecoder.h) and leaves exactly what the plain form leaves for the same
// input: the same bytes, in the same writeBlock calls, from the same read
// requests; the same counts, fault, reader, input buffer, window and tree.
// The test WindowDecoder.FastFormAgreesWithPlainFormOnAnyInput and the decode
// fuzz target hold the two forms to that. It counts the symbols on a copy of
// the tree that lives beside the table of its top levels
// (AdaptiveHuffmanFast) while the member is decoded, and copies the tree
// back when the member ends; a write that ends the run on the way leaves the
// caller's tree as the member's start left it, which nothing looks at after
// the end.
//
// How: while at least 8 bytes lie ahead in the input buffer, decodeStretch
// reads each symbol with a table and one 64-bit view of the input (no refill
// can happen in there) and copies matches in pieces; near the buffer's end,
// where a refill may come, one symbol is read bit by bit as the plain form
// reads it, and counted with the fast update so that the table stays fresh.
#include "decode/AdaptiveHuffmanFast.h"
#include "decode/WindowDecoder.h"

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
static bool decodeStretch(const WindowDecoder &decoder, BitReader &reader,
                          AdaptiveHuffmanFast &fast, OutputWriter &out,
                          unsigned &writePosInOut) {
  uint32_t &remaining = out.run->header.unpackedSize;
  ArchiveInput &input = *reader.input;
  const uint8_t *bytes = input.inputBuffer;
  uint8_t *window = out.blockBuffer;
  unsigned buffer = reader.bitBuffer, held = reader.bitCount;
  unsigned readPos = input.readPos, writePos = writePosInOut;
  uint32_t left = remaining;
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
    const unsigned symbol = fast.walk(view, consumed, leafPos);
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
      const unsigned extra = decoder.positionExtraBits[i];
      const unsigned v =
          (unsigned)(view << (consumed + kPositionLookupBits) >> 32) >>
          (32 - extra);
      const unsigned position = decoder.positionOf(i, v);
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
    fast.update(leafPos);
    if (countDown(left, length)) {
      done = true;
      break;
    }
  }
  handBack();
  return done;
}

template <>
void WindowDecoder::decodeMemberAs<DecoderForm::fast>(BitReader &bits,
                                                      AdaptiveHuffman &tree,
                                                      OutputWriter &out) const {
  if (!startMember(bits, tree, out))
    return;
  uint32_t &remaining = out.run->header.unpackedSize;
  // The fast steps count a copy of the tree, kept beside its table, and
  // hand it back at the end.
  AdaptiveHuffmanFast fast(tree);
  unsigned writePos = 0;
  for (;;) {
    if (decodeStretch(*this, bits, fast, out, writePos))
      break;
    const unsigned leafPos = fast.tree.findLeaf(bits);
    const unsigned symbol = fast.tree.child[leafPos] - kNodeCount;
    fast.update(leafPos);
    if (countDown(remaining, storeSymbol(symbol, bits, out, writePos)))
      break;
  }
  tree = fast.tree;
  finishMember(bits, out, writePos);
}

// Host builds decode with the fast form.
void WindowDecoder::decodeMember(BitReader &bits, AdaptiveHuffman &tree,
                                 OutputWriter &out) const {
  decodeMemberAs<DecoderForm::fast>(bits, tree, out);
}
