// The encoder, then the decoder: at every level, and through both forms of
// the decoder, the packed stream must give back exactly the input, read
// exactly its own length and leave no byte of it unread.
#include "FuzzSupport.h"

#include "encode/Method1Encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static DecodeRig rig;
  const uint16_t crc = referenceCrc16(data, size);
  for (int level : {kFastLevel, kDefaultLevel, kBestLevel}) {
    const Bytes packed = encodeMethod1(data, size, level);
    if (size == 0) {
      FUZZ_CHECK(packed.empty());
      continue;
    }
    for (DecoderForm form : {DecoderForm::plain, DecoderForm::fast}) {
      const DecodeResult r =
          decodeFresh(rig, packed.data(), packed.size(),
                      (uint32_t)packed.size(), (uint32_t)size, form);
      FUZZ_CHECK(r.written.size() == size);
      FUZZ_CHECK(std::equal(r.written.begin(), r.written.end(), data));
      FUZZ_CHECK(r.fault == dataSound && r.packedLeft == 0);
      FUZZ_CHECK(r.crc == crc);
    }
  }
  return 0;
}
