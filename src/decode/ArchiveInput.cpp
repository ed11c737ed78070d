#include "decode/ArchiveInput.h"

void ArchiveInput::refill() {
  RunState &r = *run;
  uint32_t &packedSize = r.header.packedSize;
  const uint16_t n =
      packedSize >= kInputBufferSize ? kInputBufferSize : (uint16_t)packedSize;
  packedSize -= n;
  // Bytes the read does not deliver keep what the buffer held there.
  if (r.dos->read(r.archiveHandle, inputBuffer, n) != n)
    r.dataShort = true;
  readPos = 0;
}
