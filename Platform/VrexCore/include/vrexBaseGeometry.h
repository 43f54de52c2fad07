#ifndef VREXBASEGEOMETRY_H
#define VREXBASEGEOMETRY_H

#include "vrexCommon.h"
#include "vrexCoreExports.h"
#include "vrexTypes.h"

#include <itkFixedArray.h>
#include <itkIndex.h>
#include <itkObject.h>
#include <itkScalableAffineTransform.h>

class vtkLinearTransform;
class vtkMatrix4x4;
class vtkMatrixToLinearTransform;

namespace vrex
{
// A box in index space placed in the world by an affine index-to-world
// transform I2W = (direction * diag(spacing), origin).
//
// Conventions:
// - Bounds are six doubles [xmin, xmax, ymin, ymax, zmin, zmax] in index
//   units (fractional values allowed).
// - IndexToWorld is continuous and never shifts by half a voxel;
//   WorldToIndex is its exact inverse.
// - Image geometries (GetImageGeometry() true) have voxel centres at
//   integer indices, bounds [0, n] per axis and the physical box
//   [min - 0.5, max - 0.5]. Other geometries' physical box is the bounds.
// - An axis of zero extent (a 2D image's z-bounds [0, 0]) counts as
//   +-0.5 around its bound for IsInside, the corner points and the world box.
// Not synchronised: geometries are changed by one thread while no other
// reads them.
class VREXCORE_EXPORT BaseGeometry : public itk::Object
{
public:
  vrexClassMacro(BaseGeometry, itk::Object);

  using BoundsArrayType = itk::FixedArray<ScalarType, 6>;
  using TransformType = AffineTransform3D;

  Pointer Clone() const;
  itk::LightObject::Pointer InternalClone() const override = 0;

  const BoundsArrayType& GetBounds() const { return m_Bounds; }
  void SetBounds(const BoundsArrayType& bounds);
  void SetBounds(const ScalarType bounds[6]);
  // Size along the axis in index units (max - min).
  ScalarType GetExtent(unsigned int axis) const;
  // Extent times the spacing of the axis.
  ScalarType GetExtentInMM(unsigned int axis) const;

  // Lengths of the I2W columns.
  Vector3D GetSpacing() const;
  // Rescales the I2W columns to the given lengths, keeping the directions.
  // Does nothing when the spacing is unchanged unless enforceSetSpacing.
  // Throws vrex::Exception for a spacing that is not positive.
  void SetSpacing(const Vector3D& spacing, bool enforceSetSpacing = false);
  void SetSpacing(const ScalarType spacing[3], bool enforceSetSpacing = false);
  // World position of index (0, 0, 0).
  Point3D GetOrigin() const;
  void SetOrigin(const Point3D& origin);

  // The I2W transform; its GetMatrix() is direction * spacing (row-major).
  TransformType* GetIndexToWorldTransform();
  const TransformType* GetIndexToWorldTransform() const;
  // Copies the given transform's matrix and offset.
  void SetIndexToWorldTransform(const TransformType* transform);
  // Sets the matrix (direction * spacing, row-major) and the origin.
  void SetIndexToWorldTransformByMatrix(const itk::Matrix<ScalarType, 3, 3>& matrix, const Point3D& origin);
  // The same transform for VTK, kept in sync.
  vtkLinearTransform* GetVtkTransform() const;
  // Direction of axis i (unit vector).
  Vector3D GetAxisDirection(unsigned int axis) const;
  // Applies transform after I2W (pre = false) or before it (pre = true).
  void Compose(const TransformType* transform, bool pre = false);

  void IndexToWorld(const Point3D& index, Point3D& world) const;
  void WorldToIndex(const Point3D& world, Point3D& continuousIndex) const;
  // The voxel index: the continuous index rounded half up.
  void WorldToIndex(const Point3D& world, itk::Index<3>& index) const;
  void IndexToWorld(const Vector3D& indexVector, Vector3D& worldVector) const;
  void WorldToIndex(const Vector3D& worldVector, Vector3D& indexVector) const;

  bool IsInside(const Point3D& world) const;
  bool IsIndexInside(const Point3D& continuousIndex) const;
  bool IsIndexInside(const itk::Index<3>& index) const;

  bool GetImageGeometry() const { return m_ImageGeometry; }
  void SetImageGeometry(bool imageGeometry);

  // Corner of the physical box: bit 2 of id selects x max, bit 1 y max,
  // bit 0 z max.
  Point3D GetCornerPoint(int id) const;
  Point3D GetCenter() const;
  double GetDiagonalLength() const;
  // The physical box in index units (see the conventions above).
  BoundsArrayType GetBoundingBox() const;
  // The axis-aligned world box around the physical box.
  BoundsArrayType GetWorldBoundingBox() const;
  // Bounds not inverted and I2W invertible.
  virtual bool IsValid() const;

  itk::ModifiedTimeType GetMTime() const override;

protected:
  BaseGeometry();
  BaseGeometry(const BaseGeometry& other);
  ~BaseGeometry() override;
  void PrintSelf(std::ostream& os, itk::Indent indent) const override;

  // Called after every change of the transform.
  void TransformChanged();

private:
  BaseGeometry& operator=(const BaseGeometry&) = delete;
  void PhysicalRange(unsigned int axis, ScalarType& low, ScalarType& high) const;
  vnl_matrix_fixed<ScalarType, 3, 3> InverseMatrix() const;

  TransformType::Pointer m_IndexToWorldTransform;
  BoundsArrayType m_Bounds;
  bool m_ImageGeometry = false;
  vtkMatrix4x4* m_VtkMatrix = nullptr;
  vtkMatrixToLinearTransform* m_VtkTransform = nullptr;
};
} // namespace vrex

#endif
