// The main of a program of the build that writes one source file: usage,
// the text made whole before the file is opened, and no file left behind
// when making or writing it fails.
#pragma once

#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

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
