// The exit status (tool/ExitStatus.h) a command ends with when it throws.
#pragma once

#include <exception>

#include "tool/ExitStatus.h"

// A file given that cannot be opened, holds no archive or a damaged one
// (reader/FileRefused.h) has the status for that; whatever else is thrown,
// exitFailure.
ExitStatus statusOf(const std::exception &e);
