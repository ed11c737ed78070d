// The extractor's parts over one member that a MemoryDos serves, writing to
// a file: what the decoder tests, the fuzz targets and the benchmark drive.
// Every read must land in the input buffer.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "Bytes.h"
#include "MemoryDos.h"
#include "driver/Extractor.h"

struct DecodeRig {
  std::unique_ptr<Extractor> x{new Extractor()};
  MemoryDos dos;

  DecodeRig() {
    x->connectForMembers(dos, 6, 5, "OUT");
    dos.input = &x->input;
    dos.guardBegin = x->input.inputBuffer;
    dos.guardEnd = x->input.inputBuffer + kInputBufferSize;
  }

  // Decodes the compressed member that dos serves from its start, with the
  // sizes its header would give. The fast form goes through the driver's
  // own member step, readMemberData, which ends with the archive at the end
  // of the member's data; the plain form, which the driver never takes,
  // starts the same way and leaves the archive where the stream stopped.
  void decode(uint32_t packedSize, uint32_t unpackedSize,
              DecoderForm form = DecoderForm::fast) {
    RunState &run = x->run;
    run.header.method = 1;
    run.header.packedSize = packedSize;
    run.header.unpackedSize = unpackedSize;
    if (form == DecoderForm::fast) {
      readMemberData(*x);
      return;
    }
    run.runningCrc = 0;
    run.dataFault = dataSound;
    x->input.markEmpty();
    x->window.decodeMemberAs(DecoderForm::plain, x->bits, x->tree, x->out);
  }

  // packed, followed in the archive by kTrailer where the next header would
  // stand, as a member of unpackedSize bytes; packedSize defaults to the
  // stream's length.
  void decode(const Bytes &packed, uint32_t unpackedSize, long packedSize = -1,
              DecoderForm form = DecoderForm::fast) {
    Bytes archive = packed;
    archive.insert(archive.end(), kTrailer, kTrailer + sizeof kTrailer);
    dos.serve(std::move(archive));
    decode(packedSize < 0 ? (uint32_t)packed.size() : (uint32_t)packedSize,
           unpackedSize, form);
  }

  static constexpr uint8_t kTrailer[4] = {0xDE, 0xAD, 0xBE, 0xEF};
};
