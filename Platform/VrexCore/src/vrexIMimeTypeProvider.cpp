/*
 * Gives the interface's defaulted virtual destructor its one out-of-line definition.
 */
#include "vrexIMimeTypeProvider.h"

namespace vrex
{
IMimeTypeProvider::~IMimeTypeProvider() = default;
} // namespace vrex
