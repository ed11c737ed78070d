// The method-1 decoder over arbitrary bytes with arbitrary sizes:
//
//   0  3  unpackedSize, below 64 times the packed bytes given plus 4 KiB
//         and at most 1 MiB: far more than a stream of that length can
//         describe, while each run stays short
//   4  4  packedSize, as given: it may claim more than follows
//   8     the packed bytes
//
// Both forms of the decoder run on the same input and must agree on every
// byte, read and write. Whatever the stream holds, the decoder never asks for
// more than packedSize and writes blocks of at most 4096 bytes; a sound
// stream gives exactly its declared size, a last match running past it is a
// fault, and a stream cut short or running past its packed bytes is stopped
// within a few symbols, so its output stays bounded by the bytes it had.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 8)
    return 0;
  static DecodeRig rig;
  const uint32_t packedSize = le32At(data + 4);
  const uint8_t *packed = data + 8;
  const size_t available = size - 8;
  const uint32_t bound =
      std::min<uint32_t>(64 * (uint32_t)available + 4097, (1u << 20) + 1);
  const uint32_t unpackedSize = (le32At(data) & 0xFFFFFF) % bound;

  const DecodeResult plain = decodeFresh(rig, packed, available, packedSize,
                                         unpackedSize, DecoderForm::plain);
  const DecodeResult fast = decodeFresh(rig, packed, available, packedSize,
                                        unpackedSize, DecoderForm::fast);

  for (const DecodeResult *r : {&plain, &fast}) {
    if (unpackedSize == 0) {
      FUZZ_CHECK(r->written.empty() && r->readSizes.empty());
      FUZZ_CHECK(r->writeSizes.empty());
      continue;
    }
    FUZZ_CHECK(r->written.size() <= unpackedSize + 59u);
    uint64_t asked = 0;
    for (uint16_t n : r->readSizes)
      asked += n;
    FUZZ_CHECK(asked + r->packedLeft == packedSize);
    FUZZ_CHECK((r->fault == dataCutShort) == (asked > available));
    if (r->fault == dataSound)
      FUZZ_CHECK(r->written.size() == unpackedSize);
    else if (r->fault == matchTooLong)
      FUZZ_CHECK(r->written.size() > unpackedSize);
    // Each symbol takes at least a bit and gives at most 60 bytes; a stopped
    // stream reads a few zero bytes more to end the symbol in hand.
    const uint64_t delivered = std::min<uint64_t>(asked, available);
    FUZZ_CHECK(r->written.size() <= 60 * 8 * (delivered + 8));
    for (size_t i = 0; i < r->writeSizes.size(); i++)
      FUZZ_CHECK(r->writeSizes[i] <= 4096 &&
                 (i + 1 == r->writeSizes.size() || r->writeSizes[i] == 4096));
    FUZZ_CHECK(r->crc == referenceCrc16(r->written.data(), r->written.size()));
  }
  FUZZ_CHECK(plain.written == fast.written);
  FUZZ_CHECK(plain.readSizes == fast.readSizes);
  FUZZ_CHECK(plain.writeSizes == fast.writeSizes);
  FUZZ_CHECK(plain.fault == fast.fault);
  FUZZ_CHECK(plain.packedLeft == fast.packedLeft);
  return 0;
}
