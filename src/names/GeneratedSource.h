// What the programs of the build that write one source file share: their
// main (usage, the text made whole before the file is opened, no file left
// behind when making or writing it fails) and how they write numbers.
#pragma once

#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

// Numbers in lines of sixteen; trailing zeros are left to the aggregate.
inline void writeNumbers(std::ostream &out, const std::vector<long> &numbers) {
  size_t count = numbers.size();
  while (count && numbers[count - 1] == 0)
    count--;
  out << '{';
  for (size_t i = 0; i < count; i++)
    out << (i % 16 == 0 ? "\n" : "") << numbers[i] << ',';
  out << '}';
}

template <typename MakeSource>
int writeGeneratedSource(const char *program, int argc, char **argv,
                         MakeSource makeSource) {
  if (argc != 2) {
    std::cerr << "usage: " << program << " OUTPUT\n";
    return 2;
  }
  try {
    const std::string source = makeSource();
    std::ofstream out(argv[1], std::ios::binary);
    out << source;
    out.close();
    if (!out)
      throw std::runtime_error(std::string("cannot write ") + argv[1]);
  } catch (const std::exception &e) {
    std::cerr << program << ": " << e.what() << "\n";
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
