// The encoder's driver: the level picks the parse. The fast and default
// levels parse greedily or lazily over hash chains (ChainSearch.h), the best
// level parses each block for the least bits (Optimal.h).
#include "encode/Method1Encoder.h"

#include <memory>

#include "encode/ChainSearch.h"
#include "encode/Optimal.h"
#include "encode/SharedCount.h"
#include "encode/Source.h"
#include "encode/SymbolWriter.h"

bool encodeMethod1(ByteInput &in, ByteOutput &out, int level,
                   ThreadBudget *budget) {
  SharedCount consumed;
  // Large tables live on the heap: the source holds its pieces, the hash
  // chains 160 KB, the tree 80 KB.
  std::unique_ptr<Source> src(new Source(in, consumed));
  std::unique_ptr<SymbolWriter> w(new SymbolWriter(out));
  if (level >= kBestLevel)
    optimalParse(*src, consumed, *w, {32768, 2}, budget);
  else
    greedyOrLazyParse(*src, consumed, *w,
                      level <= kFastLevel ? ChainSettings{8, 32, false}
                                          : ChainSettings{96, kMaxMatch, true},
                      budget);
  w->finish();
  return w->wanted;
}

std::vector<uint8_t> encodeMethod1(const uint8_t *data, size_t size,
                                   int level) {
  std::vector<uint8_t> out;
  out.reserve(size / 2 + 16);
  MemoryInput in(data, size);
  VectorOutput sink(out);
  encodeMethod1(in, sink, level);
  return out;
}
