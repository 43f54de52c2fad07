/*
 * Defines the virtual destructor of the back-end interface within the library.
 */
#include "vrexLogBackendBase.h"

namespace vrex
{
  LogBackendBase::~LogBackendBase() = default;
}
