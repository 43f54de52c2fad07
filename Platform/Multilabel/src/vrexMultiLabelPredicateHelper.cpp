/*
 * Builds the node filter for label-set images: without a reference geometry the data type alone
 * decides, otherwise the node must also pass the geometry test.
 */
#include "vrexMultiLabelPredicateHelper.h"

#include "vrexLabelSetImage.h"

#include <vrexNodePredicateAnd.h>
#include <vrexNodePredicateGeometry.h>
#include <vrexTNodePredicateDataType.h>

namespace vrex
{
NodePredicateBase::Pointer GetMultiLabelSegmentationPredicate(const BaseGeometry* referenceGeometry)
{
  auto isLabelSet = TNodePredicateDataType<LabelSetImage>::New();
  if (!referenceGeometry)
    return isLabelSet.GetPointer();
  return NodePredicateAnd::New(isLabelSet, NodePredicateGeometry::New(referenceGeometry)).GetPointer();
}
} // namespace vrex
