// UTF-8 as a code page of stored names: what sfxtool make stores of the
// host's names. It needs neither iconv nor a table, so the page reads it as
// the tool does.
#pragma once

#include <memory>
#include <string>

#include "names/Charset.h"

// Whether codePage names UTF-8: "UTF-8" or "UTF8", in any case.
bool isUtf8CodePage(const std::string &codePage);

// The converter of UTF-8: every valid sequence (Utf8.h) is kept as it is,
// every byte that starts none becomes \xNN, and conversion goes on at the
// next byte.
std::unique_ptr<Charset> openUtf8Charset();

// Whether every byte of text belongs to a valid UTF-8 sequence.
bool isValidUtf8(const std::string &text);
