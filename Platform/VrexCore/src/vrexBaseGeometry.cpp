/*
 * Places a box given in index coordinates into world space through an affine transform, and
 * answers questions about its points, corners, spacing and extent. The ITK transform holds the
 * placement; the setters here end in TransformChanged, which copies it into a VTK matrix so that
 * both libraries see the same thing. World positions are brought back with a freshly inverted
 * matrix. Inside tests, corners, centre and boxes take their ranges from PhysicalRange, so they
 * agree on where a voxel or a flat axis ends.
 */
#include "vrexBaseGeometry.h"

#include "vrexException.h"

#include <vnl/vnl_det.h>
#include <vnl/vnl_inverse.h>
#include <vtkMatrix4x4.h>
#include <vtkMatrixToLinearTransform.h>

#include <algorithm>
#include <cmath>

namespace vrex
{
namespace
{
// Tolerance of the inside tests, in index units.
constexpr ScalarType InsideTolerance = 1e-9;
} // namespace

BaseGeometry::BaseGeometry()
  : m_IndexToWorldTransform(TransformType::New())
{
  m_IndexToWorldTransform->SetIdentity();
  for (unsigned int i = 0; i < 6; ++i)
    m_Bounds[i] = (i % 2) ? 1.0 : 0.0;
  m_VtkMatrix = vtkMatrix4x4::New();
  m_VtkTransform = vtkMatrixToLinearTransform::New();
  // The VTK transform reads this matrix from here on, so TransformChanged need only rewrite its
  // elements. Both objects must exist before that call.
  m_VtkTransform->SetInput(m_VtkMatrix);
  TransformChanged();
}

// The values go into a transform of its own, so moving the copy leaves the source where it is. The
// itk::Object base starts afresh: observers and modified time are not carried over.
BaseGeometry::BaseGeometry(const BaseGeometry& other)
  : itk::Object()
  , m_IndexToWorldTransform(TransformType::New())
  , m_Bounds(other.m_Bounds)
  , m_ImageGeometry(other.m_ImageGeometry)
{
  m_IndexToWorldTransform->SetMatrix(other.m_IndexToWorldTransform->GetMatrix());
  m_IndexToWorldTransform->SetOffset(other.m_IndexToWorldTransform->GetOffset());
  m_VtkMatrix = vtkMatrix4x4::New();
  m_VtkTransform = vtkMatrixToLinearTransform::New();
  m_VtkTransform->SetInput(m_VtkMatrix);
  TransformChanged();
}

BaseGeometry::~BaseGeometry()
{
  m_VtkTransform->Delete();
  m_VtkMatrix->Delete();
}

// The virtual InternalClone decides which class is built. The result is null if that object is not
// a BaseGeometry.
BaseGeometry::Pointer BaseGeometry::Clone() const
{
  itk::LightObject::Pointer copy = this->InternalClone();
  return Pointer(dynamic_cast<BaseGeometry*>(copy.GetPointer()));
}

// The 3x3 part goes to the same rows and columns of the VTK matrix, the offset to its fourth
// column, and the last row stays 0 0 0 1 as an affine matrix needs. Without this call after a
// change, VTK users would go on seeing the former placement.
void BaseGeometry::TransformChanged()
{
  const auto& matrix = m_IndexToWorldTransform->GetMatrix();
  const auto& offset = m_IndexToWorldTransform->GetOffset();
  for (unsigned int r = 0; r < 3; ++r)
  {
    for (unsigned int c = 0; c < 3; ++c)
      m_VtkMatrix->SetElement(r, c, matrix[r][c]);
    m_VtkMatrix->SetElement(r, 3, offset[r]);
  }
  m_VtkMatrix->SetElement(3, 0, 0);
  m_VtkMatrix->SetElement(3, 1, 0);
  m_VtkMatrix->SetElement(3, 2, 0);
  m_VtkMatrix->SetElement(3, 3, 1);
  m_VtkMatrix->Modified();
  m_VtkTransform->Update();
  this->Modified();
}

// The order of low and high is not checked here; IsValid reports it. Equal bounds leave the
// modified time alone, so dependents see no change.
void BaseGeometry::SetBounds(const BoundsArrayType& bounds)
{
  if (bounds == m_Bounds)
    return;
  m_Bounds = bounds;
  this->Modified();
}

void BaseGeometry::SetBounds(const ScalarType bounds[6])
{
  BoundsArrayType b;
  for (unsigned int i = 0; i < 6; ++i)
    b[i] = bounds[i];
  SetBounds(b);
}

ScalarType BaseGeometry::GetExtent(unsigned int axis) const
{
  if (axis > 2)
    vrexThrow() << "Geometry axis " << axis << " does not exist.";
  return m_Bounds[2 * axis + 1] - m_Bounds[2 * axis];
}

ScalarType BaseGeometry::GetExtentInMM(unsigned int axis) const
{
  return GetExtent(axis) * GetSpacing()[axis];
}

// The spacing is the length of each matrix column: a column (0, 3, 4) gives 5.
Vector3D BaseGeometry::GetSpacing() const
{
  const auto& matrix = m_IndexToWorldTransform->GetMatrix();
  Vector3D spacing;
  for (unsigned int c = 0; c < 3; ++c)
    spacing[c] = std::sqrt(matrix[0][c] * matrix[0][c] + matrix[1][c] * matrix[1][c] + matrix[2][c] * matrix[2][c]);
  return spacing;
}

void BaseGeometry::SetSpacing(const Vector3D& spacing, bool enforceSetSpacing)
{
  for (unsigned int i = 0; i < 3; ++i)
    if (!(spacing[i] > 0) || !std::isfinite(spacing[i]))
      vrexThrow() << "Cannot set the spacing " << spacing << ": every component must be positive.";
  const Vector3D current = GetSpacing();
  if (!enforceSetSpacing && current == spacing)
    return;
  auto matrix = m_IndexToWorldTransform->GetMatrix();
  for (unsigned int c = 0; c < 3; ++c)
  {
    // Scaling a whole column keeps the axis direction: column (0, 3, 4) has length 5, so a spacing
    // of 10 gives scale 2 and (0, 6, 8). A zero column has no direction to keep and is laid along
    // the world axis of the same number.
    const ScalarType scale = current[c] > 0 ? spacing[c] / current[c] : 0;
    for (unsigned int r = 0; r < 3; ++r)
      matrix[r][c] = current[c] > 0 ? matrix[r][c] * scale : (r == c ? spacing[c] : 0.0);
  }
  m_IndexToWorldTransform->SetMatrix(matrix);
  TransformChanged();
}

void BaseGeometry::SetSpacing(const ScalarType spacing[3], bool enforceSetSpacing)
{
  SetSpacing(Vector3D(spacing[0], spacing[1], spacing[2]), enforceSetSpacing);
}

Point3D BaseGeometry::GetOrigin() const
{
  const auto& offset = m_IndexToWorldTransform->GetOffset();
  return Point3D(offset[0], offset[1], offset[2]);
}

void BaseGeometry::SetOrigin(const Point3D& origin)
{
  if (origin == GetOrigin())
    return;
  TransformType::OutputVectorType offset;
  for (unsigned int i = 0; i < 3; ++i)
    offset[i] = origin[i];
  m_IndexToWorldTransform->SetOffset(offset);
  TransformChanged();
}

// A change made directly through this pointer shows in GetMTime, but the VTK matrix keeps its
// former values until the next TransformChanged.
BaseGeometry::TransformType* BaseGeometry::GetIndexToWorldTransform()
{
  return m_IndexToWorldTransform;
}

const BaseGeometry::TransformType* BaseGeometry::GetIndexToWorldTransform() const
{
  return m_IndexToWorldTransform;
}

void BaseGeometry::SetIndexToWorldTransform(const TransformType* transform)
{
  if (!transform)
    vrexThrow() << "Cannot set a null index-to-world transform.";
  m_IndexToWorldTransform->SetMatrix(transform->GetMatrix());
  // SetMatrix lets ITK recompute the offset from its centre and translation, so the offset is
  // written second to have the last word.
  m_IndexToWorldTransform->SetOffset(transform->GetOffset());
  TransformChanged();
}

void BaseGeometry::SetIndexToWorldTransformByMatrix(const itk::Matrix<ScalarType, 3, 3>& matrix, const Point3D& origin)
{
  m_IndexToWorldTransform->SetMatrix(matrix);
  TransformType::OutputVectorType offset;
  for (unsigned int i = 0; i < 3; ++i)
    offset[i] = origin[i];
  m_IndexToWorldTransform->SetOffset(offset);
  TransformChanged();
}

vtkLinearTransform* BaseGeometry::GetVtkTransform() const
{
  return m_VtkTransform;
}

Vector3D BaseGeometry::GetAxisDirection(unsigned int axis) const
{
  if (axis > 2)
    vrexThrow() << "Geometry axis " << axis << " does not exist.";
  const auto& matrix = m_IndexToWorldTransform->GetMatrix();
  Vector3D direction(matrix[0][axis], matrix[1][axis], matrix[2][axis]);
  const ScalarType length = direction.GetNorm();
  if (length > 0)
    direction /= length;
  return direction;
}

// With pre set, the given transform acts first, on index coordinates; otherwise it acts after the
// present one, on world coordinates.
void BaseGeometry::Compose(const TransformType* transform, bool pre)
{
  if (!transform)
    vrexThrow() << "Cannot compose a geometry with a null transform.";
  m_IndexToWorldTransform->Compose(transform, pre);
  TransformChanged();
}

// Inverted anew on each call, so no cached inverse can go stale. Throws when the determinant is
// exactly zero, and the WorldToIndex overloads pass that on.
vnl_matrix_fixed<ScalarType, 3, 3> BaseGeometry::InverseMatrix() const
{
  const vnl_matrix_fixed<ScalarType, 3, 3> matrix = m_IndexToWorldTransform->GetMatrix().GetVnlMatrix();
  if (vnl_det(matrix) == 0)
    vrexThrow() << "The index-to-world matrix of the geometry is singular.";
  return vnl_inverse(matrix);
}

void BaseGeometry::IndexToWorld(const Point3D& index, Point3D& world) const
{
  world = m_IndexToWorldTransform->TransformPoint(index);
}

void BaseGeometry::WorldToIndex(const Point3D& world, Point3D& continuousIndex) const
{
  const auto inverse = InverseMatrix();
  const auto& offset = m_IndexToWorldTransform->GetOffset();
  for (unsigned int r = 0; r < 3; ++r)
  {
    ScalarType value = 0;
    for (unsigned int c = 0; c < 3; ++c)
      value += inverse(r, c) * (world[c] - offset[c]);
    continuousIndex[r] = value;
  }
}

void BaseGeometry::WorldToIndex(const Point3D& world, itk::Index<3>& index) const
{
  Point3D continuous;
  WorldToIndex(world, continuous);
  // Rounds to the nearest voxel centre, halves upwards: 2.5 gives 3, -0.5 gives 0 and -0.6 gives
  // -1. A bare cast would truncate towards zero and pull -0.6 into voxel 0.
  for (unsigned int i = 0; i < 3; ++i)
    index[i] = static_cast<itk::IndexValueType>(std::floor(continuous[i] + 0.5));
}

// A vector is a difference of two points, so the offset cancels out and only the matrix applies.
void BaseGeometry::IndexToWorld(const Vector3D& indexVector, Vector3D& worldVector) const
{
  worldVector = m_IndexToWorldTransform->GetMatrix() * indexVector;
}

void BaseGeometry::WorldToIndex(const Vector3D& worldVector, Vector3D& indexVector) const
{
  const auto inverse = InverseMatrix();
  for (unsigned int r = 0; r < 3; ++r)
    indexVector[r] = inverse(r, 0) * worldVector[0] + inverse(r, 1) * worldVector[1] + inverse(r, 2) * worldVector[2];
}

// A flat axis, such as 5 to 5, becomes one unit thick, 4.5 to 5.5, so that points on it can be
// inside. Voxel centres of an image lie on whole indices, so its bounds 0 to 10 become -0.5 to
// 9.5; other geometries keep 0 to 10. The flat case is tested first, so an image axis is never
// shifted twice.
void BaseGeometry::PhysicalRange(unsigned int axis, ScalarType& low, ScalarType& high) const
{
  low = m_Bounds[2 * axis];
  high = m_Bounds[2 * axis + 1];
  if (high == low)
  {
    low -= 0.5;
    high += 0.5;
  }
  else if (m_ImageGeometry)
  {
    low -= 0.5;
    high -= 0.5;
  }
}

bool BaseGeometry::IsIndexInside(const Point3D& continuousIndex) const
{
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    ScalarType low, high;
    PhysicalRange(axis, low, high);
    if (continuousIndex[axis] < low - InsideTolerance || continuousIndex[axis] > high + InsideTolerance)
      return false;
  }
  return true;
}

bool BaseGeometry::IsIndexInside(const itk::Index<3>& index) const
{
  return IsIndexInside(Point3D(index[0], index[1], index[2]));
}

bool BaseGeometry::IsInside(const Point3D& world) const
{
  Point3D index;
  WorldToIndex(world, index);
  return IsIndexInside(index);
}

void BaseGeometry::SetImageGeometry(bool imageGeometry)
{
  if (imageGeometry != m_ImageGeometry)
  {
    m_ImageGeometry = imageGeometry;
    this->Modified();
  }
}

BaseGeometry::BoundsArrayType BaseGeometry::GetBoundingBox() const
{
  BoundsArrayType box;
  for (unsigned int axis = 0; axis < 3; ++axis)
    PhysicalRange(axis, box[2 * axis], box[2 * axis + 1]);
  return box;
}

Point3D BaseGeometry::GetCornerPoint(int id) const
{
  if (id < 0 || id > 7)
    vrexThrow() << "Corner point " << id << " does not exist; ids run from 0 to 7.";
  const BoundsArrayType box = GetBoundingBox();
  // Bit 4 of the id picks the high end in x, bit 2 in y and bit 1 in z. Id 5 is therefore high x,
  // low y, high z.
  const Point3D index(box[(id & 4) ? 1 : 0], box[(id & 2) ? 3 : 2], box[(id & 1) ? 5 : 4]);
  Point3D world;
  IndexToWorld(index, world);
  return world;
}

Point3D BaseGeometry::GetCenter() const
{
  const BoundsArrayType box = GetBoundingBox();
  const Point3D index((box[0] + box[1]) / 2, (box[2] + box[3]) / 2, (box[4] + box[5]) / 2);
  Point3D world;
  IndexToWorld(index, world);
  return world;
}

double BaseGeometry::GetDiagonalLength() const
{
  return GetCornerPoint(0).EuclideanDistanceTo(GetCornerPoint(7));
}

BaseGeometry::BoundsArrayType BaseGeometry::GetWorldBoundingBox() const
{
  BoundsArrayType box;
  for (int id = 0; id < 8; ++id)
  {
    const Point3D corner = GetCornerPoint(id);
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
      // The box starts uninitialised, so corner 0 fills both ends before the others can be
      // compared with them.
      if (id == 0 || corner[axis] < box[2 * axis])
        box[2 * axis] = corner[axis];
      if (id == 0 || corner[axis] > box[2 * axis + 1])
        box[2 * axis + 1] = corner[axis];
    }
  }
  return box;
}

bool BaseGeometry::IsValid() const
{
  for (unsigned int axis = 0; axis < 3; ++axis)
    if (!(m_Bounds[2 * axis] <= m_Bounds[2 * axis + 1]))
      return false;
  const ScalarType det = vnl_det(m_IndexToWorldTransform->GetMatrix().GetVnlMatrix());
  return std::isfinite(det) && det != 0;
}

// Includes the transform's own time, since a caller can change the transform without touching this
// object.
itk::ModifiedTimeType BaseGeometry::GetMTime() const
{
  return std::max(Superclass::GetMTime(), m_IndexToWorldTransform->GetMTime());
}

void BaseGeometry::PrintSelf(std::ostream& os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Bounds: " << m_Bounds << "\n";
  os << indent << "Origin: " << GetOrigin() << "\n";
  os << indent << "Spacing: " << GetSpacing() << "\n";
  os << indent << "Matrix: " << m_IndexToWorldTransform->GetMatrix();
  os << indent << "Image geometry: " << m_ImageGeometry << "\n";
}
} // namespace vrex
