/*
 * Defines the defaulted constructor and destructor of the storage handler base.
 */
#include "vrexLocalStorageHandler.h"

namespace vrex
{
LocalStorageHandlerBase::LocalStorageHandlerBase() = default;
LocalStorageHandlerBase::~LocalStorageHandlerBase() = default;
} // namespace vrex
