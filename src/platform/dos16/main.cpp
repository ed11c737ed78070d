// The DOS program's entry from the start-up code: the segment registers,
// the stack and the zeroed variables are ready.
#include "driver/Extractor.h"
#include "platform/dos16/Dos16.h"

// The run's buffers and tables, in the work area behind the stack: given
// back to DOS before the auto-run batch runs.
static Extractor extractor __attribute__((section(".workarea")));

// The DOS program decodes with the plain form, the only one it is built with.
void WindowDecoder::decodeMember(BitReader &bits, AdaptiveHuffman &tree,
                                 OutputWriter &out) const {
  decodeMemberAs<DecoderForm::plain>(bits, tree, out);
}

extern "C" [[noreturn]] void dosMain() {
  Dos16 dos;
  runExtractor(extractor, dos);
}
