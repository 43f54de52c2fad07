#ifndef VREXREADABLETEXT_H
#define VREXREADABLETEXT_H

#include "vrexCoreExports.h"

#include <cstddef>
#include <string>

namespace vrex
{
// The most bytes of a text that a person is shown (a refusal, an error a
// reader process sent): a file may hold a value of any length, and a
// refusal that quotes it must stay readable and cheap to word.
constexpr std::size_t MostReadableTextBytes = 4096;

// text as a person is shown it: as it is up to MostReadableTextBytes bytes;
// a longer one cut at the start of a UTF-8 character and ended with "…",
// within the same bound.
VREXCORE_EXPORT std::string ReadableText(std::string text);
} // namespace vrex

#endif
