/*
 * Defines the checker base's constructor and destructor, both with default behaviour.
 */
#include "vrexConstraintCheckerBase.h"

namespace vrex
{
ConstraintCheckerBase::ConstraintCheckerBase() = default;
ConstraintCheckerBase::~ConstraintCheckerBase() = default;
} // namespace vrex
