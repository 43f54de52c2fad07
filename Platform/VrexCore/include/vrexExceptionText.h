#ifndef VREXEXCEPTIONTEXT_H
#define VREXEXCEPTIONTEXT_H

#include "vrexCoreExports.h"

#include <exception>
#include <string>

namespace vrex
{
// What is wrong, as a user is told it: the description of an ITK, toolkit
// or framework exception without the source file, line, location and the
// object addresses ("Class(0x...): ") that its full text (what()) carries,
// also where the description quotes the full text of another exception.
// The full text belongs in the log, at debug level.
VREXCORE_EXPORT std::string UserTextOf(const std::exception& exception);
} // namespace vrex

#endif
