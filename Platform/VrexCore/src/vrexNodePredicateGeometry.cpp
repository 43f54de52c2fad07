/*
 * Accepts nodes whose data has the same geometry as a reference, within m_CheckPrecision. The
 * chosen New overload sets one of the two references and leaves the other null, and CheckNode
 * picks its mode by that. A single geometry is compared with time step 0, a time geometry step by
 * step; both end in GeometriesEqual.
 */
#include "vrexNodePredicateGeometry.h"

#include "vrexDataNode.h"
#include "vrexException.h"

#include <cmath>

namespace vrex
{
namespace
{
// The limit is inclusive, so precision 0 demands equal values. A NaN on either side gives false.
bool Near(double a, double b, double precision)
{
  return std::abs(a - b) <= precision;
}
} // namespace

NodePredicateGeometry::NodePredicateGeometry(const BaseGeometry* referenceGeometry,
                                             const TimeGeometry* referenceTimeGeometry)
  : m_ReferenceGeometry(referenceGeometry)
  , m_ReferenceTimeGeometry(referenceTimeGeometry)
{
}

NodePredicateGeometry::~NodePredicateGeometry() = default;

NodePredicateGeometry::Pointer NodePredicateGeometry::New(const BaseGeometry* referenceGeometry)
{
  if (!referenceGeometry)
    vrexThrow() << "Cannot compare with a null reference geometry.";
  Pointer predicate = new NodePredicateGeometry(referenceGeometry, nullptr);
  // Drops the reference from construction, leaving the smart pointer as owner.
  predicate->UnRegister();
  return predicate;
}

NodePredicateGeometry::Pointer NodePredicateGeometry::New(const TimeGeometry* referenceTimeGeometry)
{
  if (!referenceTimeGeometry)
    vrexThrow() << "Cannot compare with a null reference time geometry.";
  Pointer predicate = new NodePredicateGeometry(nullptr, referenceTimeGeometry);
  predicate->UnRegister();
  return predicate;
}

void NodePredicateGeometry::SetCheckPrecision(double precision)
{
  // A negative or NaN precision would match nothing, and an infinite one would accept any finite
  // difference.
  if (!(precision >= 0) || !std::isfinite(precision))
    vrexThrow() << "Cannot use the geometry check precision " << precision << ".";
  if (precision != m_CheckPrecision)
  {
    m_CheckPrecision = precision;
    this->Modified();
  }
}

// The tolerance is absolute and the same for lengths and direction components: with 0.001,
// spacings 1.0 and 1.0005 match, 1.0 and 1.002 do not.
bool NodePredicateGeometry::GeometriesEqual(const BaseGeometry& a, const BaseGeometry& b, double precision)
{
  const Point3D originA = a.GetOrigin();
  const Point3D originB = b.GetOrigin();
  const Vector3D spacingA = a.GetSpacing();
  const Vector3D spacingB = b.GetSpacing();
  for (unsigned int i = 0; i < 3; ++i)
  {
    if (!Near(originA[i], originB[i], precision) || !Near(spacingA[i], spacingB[i], precision))
      return false;
    const Vector3D directionA = a.GetAxisDirection(i);
    const Vector3D directionB = b.GetAxisDirection(i);
    for (unsigned int j = 0; j < 3; ++j)
      if (!Near(directionA[j], directionB[j], precision))
        return false;
  }
  // Origin, spacing and directions do not fix the extent; grids of different size are told apart
  // here.
  for (unsigned int i = 0; i < 6; ++i)
    if (!Near(a.GetBounds()[i], b.GetBounds()[i], precision))
      return false;
  return true;
}

bool NodePredicateGeometry::CheckNode(const DataNode* node) const
{
  if (!node)
    return false;
  const BaseData* data = node->GetData();
  if (!data)
    return false;
  const TimeGeometry* timeGeometry = data->GetTimeGeometry();
  if (!timeGeometry)
    return false;
  // In this mode later time steps of the data are not looked at.
  if (m_ReferenceGeometry)
  {
    const BaseGeometry::Pointer geometry = timeGeometry->GetGeometryForTimeStep(0);
    return geometry && GeometriesEqual(*geometry, *m_ReferenceGeometry, m_CheckPrecision);
  }
  const TimeStepType steps = m_ReferenceTimeGeometry->CountTimeSteps();
  // Equal counts let the loop below use one index for both sides.
  if (timeGeometry->CountTimeSteps() != steps)
    return false;
  // The geometries are compared, not the times of the steps. Two time geometries without steps
  // count as equal.
  for (TimeStepType t = 0; t < steps; ++t)
  {
    const BaseGeometry::Pointer geometry = timeGeometry->GetGeometryForTimeStep(t);
    const BaseGeometry::Pointer reference = m_ReferenceTimeGeometry->GetGeometryForTimeStep(t);
    if (!geometry || !reference || !GeometriesEqual(*geometry, *reference, m_CheckPrecision))
      return false;
  }
  return true;
}
} // namespace vrex
