#include "decode/ArchiveInput.h"

// The member is damaged: say why and end its count, so that the decoder
// stops after the symbol it is reading. Only a sound member gets here, so
// the reason is always the first.
static void stopMember(MemberState &r, DataFault fault) {
  r.dataFault = fault;
  r.header.unpackedSize = 0;
}

void ArchiveInput::refill() {
  MemberState &r = *run;
  if (r.dataFault == dataSound) {
    uint32_t &packedSize = r.header.packedSize;
    const uint16_t n = packedSize >= kInputBufferSize ? kInputBufferSize
                                                      : (uint16_t)packedSize;
    const uint16_t start = (uint16_t)(kInputBufferSize - n);
    packedSize -= n;
    const bool delivered =
        r.dos->read(r.archiveHandle, inputBuffer + start, n) == n;
    if (n != 0 && delivered) {
      readPos = start;
      return;
    }
    if (!delivered)
      stopMember(r, dataCutShort);
    else if (pastEnd)
      stopMember(r, streamTooLong);
    pastEnd = true;
  }
  // Past the data, or the member is known damaged: zeros, so that the
  // symbol in hand can end.
  readPos = kInputBufferSize - kPastEndBytes;
  inputBuffer[readPos] = 0;
  inputBuffer[readPos + 1] = 0;
}
