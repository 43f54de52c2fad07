/*
 * Places a bounded plane in world space and converts between world points, in-plane millimetres
 * and index units. Both initialisers build an index-to-world matrix whose first two columns span
 * the plane and whose third follows the normal; the later queries read normal, origin, spacing and
 * bounds back from the geometry. A millimetre coordinate is the index coordinate times the spacing
 * of its axis, so the 2D-to-2D conversions need no world position.
 */
#include "vrexPlaneGeometry.h"

#include "vrexException.h"

#include <cmath>

namespace vrex
{
PlaneGeometry::PlaneGeometry()
{
  ScalarType bounds[6] = { 0, 1, 0, 1, 0, 1 };
  SetBounds(bounds);
}

// A copy points at the same reference geometry as its source; the reference itself is not cloned.
PlaneGeometry::PlaneGeometry(const PlaneGeometry& other)
  : BaseGeometry(other)
  , m_ReferenceGeometry(other.m_ReferenceGeometry)
{
}

PlaneGeometry::~PlaneGeometry() = default;

void PlaneGeometry::InitializeStandardPlane(const BaseGeometry* reference,
                                            PlaneOrientation orientation,
                                            ScalarType slice,
                                            bool top)
{
  if (!reference)
    vrexThrow() << "Cannot initialise a standard plane without a reference geometry.";
  // a and b are the reference axes that span the plane, n is the one it is stacked along. For
  // Sagittal, columns 1 and 2 of the reference matrix become the in-plane columns and column 0
  // belongs to the normal. The initial values equal the Axial case.
  unsigned int a = 0, b = 1, n = 2;
  switch (orientation)
  {
    case Axial:
      a = 0, b = 1, n = 2;
      break;
    case Sagittal:
      a = 1, b = 2, n = 0;
      break;
    case Coronal:
      a = 0, b = 2, n = 1;
      break;
  }
  const auto& refMatrix = reference->GetIndexToWorldTransform()->GetMatrix();
  const auto& refBounds = reference->GetBounds();

  itk::Matrix<ScalarType, 3, 3> matrix;
  const Vector3D spacing = reference->GetSpacing();
  Vector3D normal;
  for (unsigned int r = 0; r < 3; ++r)
  {
    matrix[r][0] = refMatrix[r][a];
    matrix[r][1] = refMatrix[r][b];
    normal[r] = refMatrix[r][n];
  }
  // The third column is the unit normal times the thickness (the reference's
  // spacing along the normal axis), oriented as a right-handed frame.
  Vector3D axisA(matrix[0][0], matrix[1][0], matrix[2][0]);
  Vector3D axisB(matrix[0][1], matrix[1][1], matrix[2][1]);
  Vector3D cross = itk::CrossProduct(axisA, axisB);
  // Parallel or zero in-plane columns give a zero cross product, which has no direction to
  // normalise.
  if (cross.GetNorm() == 0)
    vrexThrow() << "Cannot initialise a standard plane on a degenerate reference geometry.";
  cross.Normalize();
  if (cross * normal < 0)
    cross = -cross;
  for (unsigned int r = 0; r < 3; ++r)
    matrix[r][2] = cross[r] * spacing[n];

  Point3D originIndex;
  originIndex[a] = refBounds[2 * a];
  originIndex[b] = refBounds[2 * b];
  originIndex[n] = top ? slice : slice + 1;
  Point3D origin;
  reference->IndexToWorld(originIndex, origin);

  SetIndexToWorldTransformByMatrix(matrix, origin);
  // In-plane bounds restart at 0 because the origin already sits on the reference's lower bounds.
  // The depth of 0 to 1 is one slice thickness, since the third column carries the spacing.
  ScalarType bounds[6] = { 0, reference->GetExtent(a), 0, reference->GetExtent(b), 0, 1 };
  SetBounds(bounds);
  SetImageGeometry(reference->GetImageGeometry());
  SetReferenceGeometry(reference);
}

// Builds an orthonormal frame, so one index unit is one world unit along each axis. Bounds and
// reference geometry keep whatever values they had before the call.
void PlaneGeometry::InitializePlane(const Point3D& origin, const Vector3D& normal)
{
  Vector3D n = normal;
  if (n.GetNorm() == 0)
    vrexThrow() << "Cannot initialise a plane with a zero normal.";
  n.Normalize();
  // First in-plane axis: perpendicular to the normal, as close to x as
  // possible (y when the normal is along x).
  Vector3D helper(1, 0, 0);
  // The helper must not be nearly parallel to the normal, or the subtraction below would leave
  // almost nothing to normalise. Normal (0, 0, 1) gives axes x and y; normal (1, 0, 0) switches
  // the helper and gives y and z.
  if (std::abs(n[0]) > 0.9)
    helper = Vector3D(0, 1, 0);
  Vector3D axisA = helper - n * (helper * n);
  axisA.Normalize();
  Vector3D axisB = itk::CrossProduct(n, axisA);
  itk::Matrix<ScalarType, 3, 3> matrix;
  for (unsigned int r = 0; r < 3; ++r)
  {
    matrix[r][0] = axisA[r];
    matrix[r][1] = axisB[r];
    matrix[r][2] = n[r];
  }
  SetIndexToWorldTransformByMatrix(matrix, origin);
}

Vector3D PlaneGeometry::GetNormal() const
{
  return GetAxisDirection(2);
}

// Positive on the side the normal points to, negative on the other, zero on the plane through the
// origin.
ScalarType PlaneGeometry::SignedDistance(const Point3D& world) const
{
  return (world - GetOrigin()) * GetNormal();
}

ScalarType PlaneGeometry::Distance(const Point3D& world) const
{
  return std::abs(SignedDistance(world));
}

Point3D PlaneGeometry::ProjectPointOntoPlane(const Point3D& world) const
{
  return world - GetNormal() * SignedDistance(world);
}

// Writes mm even when it returns false, so a caller may use the position of a point outside the
// bounds.
bool PlaneGeometry::Map(const Point3D& world, Point2D& mm) const
{
  Point3D index;
  WorldToIndex(ProjectPointOntoPlane(world), index);
  const Vector3D spacing = GetSpacing();
  mm[0] = index[0] * spacing[0];
  mm[1] = index[1] * spacing[1];
  // The point was projected, so its depth index could differ from the bound by rounding alone;
  // pinning it to the lower bound leaves the inside test to the two in-plane axes.
  index[2] = GetBounds()[4];
  return IsIndexInside(index);
}

void PlaneGeometry::Map(const Point2D& mm, Point3D& world) const
{
  const Vector3D spacing = GetSpacing();
  IndexToWorld(Point3D(mm[0] / spacing[0], mm[1] / spacing[1], 0.0), world);
}

void PlaneGeometry::WorldToIndex(const Point2D& mm, Point2D& index) const
{
  const Vector3D spacing = GetSpacing();
  index[0] = mm[0] / spacing[0];
  index[1] = mm[1] / spacing[1];
}

void PlaneGeometry::IndexToWorld(const Point2D& index, Point2D& mm) const
{
  const Vector3D spacing = GetSpacing();
  mm[0] = index[0] * spacing[0];
  mm[1] = index[1] * spacing[1];
}

// Setting the same pointer again does not mark the plane as modified.
void PlaneGeometry::SetReferenceGeometry(const BaseGeometry* reference)
{
  if (m_ReferenceGeometry.GetPointer() != reference)
  {
    m_ReferenceGeometry = reference;
    this->Modified();
  }
}

bool PlaneGeometry::IsValid() const
{
  return BaseGeometry::IsValid() && GetExtent(0) > 0 && GetExtent(1) > 0;
}

// Two null pointers are equal, one null is not. Reference geometries are compared by identity, and
// bounds, origin and matrix exactly, without a tolerance.
bool PlaneGeometry::AreEqual(const PlaneGeometry* a, const PlaneGeometry* b)
{
  if (a == b)
    return true;
  if (!a || !b)
    return false;
  if (a->GetReferenceGeometry() != b->GetReferenceGeometry() || a->GetImageGeometry() != b->GetImageGeometry() ||
      a->GetBounds() != b->GetBounds())
    return false;
  const auto& ma = a->GetIndexToWorldTransform()->GetMatrix();
  const auto& mb = b->GetIndexToWorldTransform()->GetMatrix();
  const Point3D oa = a->GetOrigin();
  const Point3D ob = b->GetOrigin();
  for (unsigned int r = 0; r < 3; ++r)
  {
    if (oa[r] != ob[r])
      return false;
    for (unsigned int c = 0; c < 3; ++c)
      if (ma[r][c] != mb[r][c])
        return false;
  }
  return true;
}
} // namespace vrex
