#ifndef VREXMULTILABELPREDICATEHELPER_H
#define VREXMULTILABELPREDICATEHELPER_H

#include "vrexMultilabelExports.h"

#include <vrexBaseGeometry.h>
#include <vrexNodePredicateBase.h>

namespace vrex
{
// Nodes whose data is a LabelSetImage (or a subclass); with a geometry,
// only those whose time step 0 has that geometry (NodePredicateGeometry
// with its default precision).
VREXMULTILABEL_EXPORT NodePredicateBase::Pointer GetMultiLabelSegmentationPredicate(
  const BaseGeometry* referenceGeometry = nullptr);
} // namespace vrex

#endif
