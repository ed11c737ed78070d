// Standard output as stdio writes it. flushStandardOutput flushes it and
// keeps why the first flush failed; closeStandardOutput flushes and closes
// it, and says why a write to it failed at any time (empty when none did).
#pragma once

#include <string>

void flushStandardOutput();
std::string closeStandardOutput();
