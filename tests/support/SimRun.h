// A run of the whole extractor on the simulated DOS: the command tail, the
// archive as the own file behind the test's patch block, and the keys.
#pragma once

#include <string>
#include <vector>

#include "PayloadBuilder.h"
#include "driver/Extractor.h"
#include "platform/sim/SimDos.h"

inline int runOnSimDos(SimDos &dos, Extractor &x, const std::string &tail,
                       const Bytes &payload, const std::string &keys = "") {
  dos.tail.assign(tail.begin(), tail.end());
  dos.tail.push_back('\r');
  dos.addFile("SFX.EXE", imageOf(payload));
  for (char k : keys)
    dos.keys.push_back((uint8_t)k);
  return dos.run(x);
}
