// The parse of the fast and default levels, greedy or lazy. The coder runs
// it over its chain search (ChainSearch.h); a thread borrowed to search
// ahead runs the same parse by its guessed prices (SearchAhead.h), so that
// it visits the positions the coder will.
#pragma once

#include <stdint.h>

#include "archive/Method1Format.h"
#include "encode/ParseTypes.h"
#include "encode/Source.h"

// Greedy or lazy parse from pos on. A match is taken only when it costs less
// than its bytes as literals; a lazy parse also puts it off by one byte when
// the match at the next byte, with a literal in front, covers the same
// ground for less.
//
// search(p) gives the longest match at p, search.more(p) whether the input
// goes on at p. code takes the symbols and keeps the prices: the coder
// prices by its own code, the search running ahead guesses from the coder's
// latest lengths.
template <class Search, class Code>
void greedyOrLazy(const Source &src, Search &search, Code &code,
                  const ChainSettings &s, uint64_t pos) {
  const Prices &prices = code.prices;
  auto literalsCost = [&](uint64_t at, unsigned n) {
    unsigned bits = 0;
    const uint8_t *lit = src.at(at, at);
    for (unsigned k = 0; k < n; k++)
      bits += prices.literal(lit[k]);
    return bits;
  };
  Match pending = {0, 0};
  bool havePending = false;
  while (code.wanted() && search.more(pos)) {
    code.refresh();
    Match m = havePending ? pending : search(pos);
    havePending = false;
    if (m.length >= kMinMatch &&
        prices.match(m.length, m.distance) >= literalsCost(pos, m.length))
      m.length = 0;
    // A match of 3 bytes or more means the input goes on behind pos.
    if (m.length >= kMinMatch && s.lazy && m.length < s.nice) {
      const Match n = search(pos + 1);
      if (n.length > m.length) {
        // Both ways cover pos .. pos + n.length; the shorter one covers
        // the rest with literals.
        const unsigned now =
            prices.match(m.length, m.distance) +
            literalsCost(pos + m.length, n.length + 1 - m.length);
        const unsigned later =
            prices.literal(src.byte(pos)) + prices.match(n.length, n.distance);
        if (later < now) {
          code.literal(src.byte(pos));
          pos++;
          pending = n;
          havePending = true;
          continue;
        }
      }
    }
    if (m.length >= kMinMatch) {
      code.match(m.length, m.distance);
      pos += m.length;
    } else {
      code.literal(src.byte(pos));
      pos++;
    }
  }
}
