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

// The most bytes of a name taken from a file (a node's name from a DICOM
// Series Description, say), so that a tree of them and a title stay
// readable.
constexpr std::size_t MostReadableNameBytes = 256;

// text as a person is shown it, up to most bytes: control bytes (ESC, CR,
// BS, NUL, DEL and the like, but a line's end and a tab) and the C1 control
// characters written as \xHH and \u00HH, so that a terminal shows them
// rather than acts on them and no NUL ends the text early; of a longer one
// its start and its last quarter of that bound (where a refusal says what
// is wrong with the value it quotes), cut at the starts of UTF-8
// characters, with "… (<length> bytes in all) " between them, within the
// same bound. A text of many megabytes costs the bound's work, not its own.
VREXCORE_EXPORT std::string ReadableText(std::string text, std::size_t most = MostReadableTextBytes);
} // namespace vrex

#endif
