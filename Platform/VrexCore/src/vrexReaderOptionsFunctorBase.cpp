/*
 * Gives the base class's defaulted destructor its one out-of-line definition.
 */
#include "vrexReaderOptionsFunctorBase.h"

namespace vrex
{
ReaderOptionsFunctorBase::~ReaderOptionsFunctorBase() = default;
} // namespace vrex
