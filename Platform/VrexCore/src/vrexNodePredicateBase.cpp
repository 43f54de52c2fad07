/*
 * Defines the defaulted constructor and destructor of the predicate base.
 */
#include "vrexNodePredicateBase.h"

namespace vrex
{
NodePredicateBase::NodePredicateBase() = default;

NodePredicateBase::~NodePredicateBase() = default;
} // namespace vrex
