// sfxtool payload: an archive's raw payload, as its own extractor finds it.
#pragma once

#include <string>

// Writes the payload of an archive, from its keyword to its end, to out.
void writePayload(const std::string &archive, const std::string &out);
