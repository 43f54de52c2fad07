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
// of a longer one its start and its last quarter of that bound (where a
// refusal says what is wrong with the value it quotes), cut at the starts of
// UTF-8 characters, with "…" between them, within the same bound.
VREXCORE_EXPORT std::string ReadableText(std::string text);
} // namespace vrex

#endif
