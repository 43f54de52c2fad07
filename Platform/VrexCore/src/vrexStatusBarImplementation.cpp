/*
 * Holds the out-of-line definition of the StatusBarImplementation destructor.
 */
#include "vrexStatusBarImplementation.h"

namespace vrex
{
StatusBarImplementation::~StatusBarImplementation() = default;
} // namespace vrex
