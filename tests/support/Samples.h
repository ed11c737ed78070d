// The sample data of the tests, the fuzz seeds and the benchmark: noise, and
// texts of words that compress well but not trivially, each from a seed, so
// that a failure can be made again.
#pragma once

#include <cstring>
#include <random>

#include "Bytes.h"
#include "archive/LittleEndian.h"

// Bytes as random as the generator makes them.
inline Bytes noiseOf(std::mt19937 &rng, size_t size) {
  Bytes out(size);
  for (uint8_t &b : out)
    b = (uint8_t)rng();
  return out;
}

inline Bytes noiseOf(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  return noiseOf(rng, size);
}

// Text of nine words drawn evenly.
inline Bytes wordsOf(std::mt19937 &rng, size_t size) {
  static const char *const words[] = {"archive ", "member ", "window ",
                                      "of ",      "the ",    "block\r\n",
                                      "DOS ",     "header ", "42 "};
  Bytes out;
  while (out.size() < size) {
    const char *w = words[rng() % 9];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(size);
  return out;
}

inline Bytes wordsOf(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  return wordsOf(rng, size);
}

// Text like source code: thirty words, the first ones far more often than
// the last, now and then a digit, so that matches of every length and
// distance come up.
inline Bytes codeLikeTextOf(std::mt19937 &rng, size_t size) {
  static const char *const vocabulary[] = {
      "the ",    "window ", "of ",     "archive ", "member ", "header ",
      "\r\n",    "byte ",   "code ",   "tree ",    "count ",  "and ",
      "match ",  "a ",      "in ",     "file ",    "DOS ",    "output ",
      "static ", "int ",    "return ", "{\n  ",    "}\n",     "0x",
      "for (",   "; ",      "++) ",    "struct ",  "const ",  "unsigned "};
  Bytes out;
  while (out.size() < size) {
    const char *w = vocabulary[std::min(rng() % 30, rng() % 30)];
    out.insert(out.end(), w, w + std::strlen(w));
    if (rng() % 9 == 0)
      out.push_back((uint8_t)('0' + rng() % 10));
  }
  out.resize(size);
  return out;
}

// Noise whose last byte is zero, as a program padded to its length ends.
inline Bytes padded(size_t size, unsigned seed) {
  Bytes program = noiseOf(size, seed);
  program.back() = 0;
  return program;
}

// An MS-DOS executable header at the front of program, its image imageEnd
// bytes long.
inline Bytes withMzHeader(Bytes program, size_t imageEnd) {
  program[0] = 'M';
  program[1] = 'Z';
  putLe16(program.data() + 2, (uint16_t)(imageEnd % 512));
  putLe16(program.data() + 4, (uint16_t)((imageEnd + 511) / 512));
  return program;
}
