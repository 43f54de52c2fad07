#ifndef VREXPLANEGEOMETRY_H
#define VREXPLANEGEOMETRY_H

#include "vrexBaseGeometry.h"

namespace vrex
{
// A plane: the first two I2W columns span it (in-plane spacing), the third is
// the unit normal times the thickness. Bounds are [0, nx, 0, ny, 0, 1]. The
// plane surface passes through the origin; in-plane millimetre coordinates
// run from the origin along the two axes.
class VREXCORE_EXPORT PlaneGeometry : public BaseGeometry
{
public:
  vrexClassMacro(PlaneGeometry, BaseGeometry);
  vrexNewMacro(Self);
  vrexCloneMacro(Self);

  enum PlaneOrientation
  {
    Axial,
    Sagittal,
    Coronal
  };

  // The plane of the reference's index slice "slice" along the orientation's
  // normal axis (z for Axial, x for Sagittal, y for Coronal), spanned by the
  // reference's other two axes with their spacings and extents. With top
  // false the plane lies on the slice's far face (slice + 1). The plane is
  // an image geometry when the reference is, and keeps it as reference.
  void InitializeStandardPlane(const BaseGeometry* reference,
                               PlaneOrientation orientation,
                               ScalarType slice = 0,
                               bool top = true);
  // A unit-spaced plane through origin with the given normal; the extents
  // are kept.
  void InitializePlane(const Point3D& origin, const Vector3D& normal);

  // Projects world onto the plane; true when the projection lies inside the
  // plane's in-plane box.
  bool Map(const Point3D& world, Point2D& mm) const;
  void Map(const Point2D& mm, Point3D& world) const;
  void WorldToIndex(const Point2D& mm, Point2D& index) const;
  void IndexToWorld(const Point2D& index, Point2D& mm) const;
  using BaseGeometry::IndexToWorld;
  using BaseGeometry::WorldToIndex;

  // Unit normal.
  Vector3D GetNormal() const;
  ScalarType SignedDistance(const Point3D& world) const;
  ScalarType Distance(const Point3D& world) const;
  Point3D ProjectPointOntoPlane(const Point3D& world) const;

  bool HasReferenceGeometry() const { return m_ReferenceGeometry.IsNotNull(); }
  const BaseGeometry* GetReferenceGeometry() const { return m_ReferenceGeometry; }
  void SetReferenceGeometry(const BaseGeometry* reference);

  bool IsValid() const override;

  // Both null, or planes with exactly the same transform, bounds,
  // image-geometry flag and reference geometry.
  static bool AreEqual(const PlaneGeometry* a, const PlaneGeometry* b);

protected:
  PlaneGeometry();
  PlaneGeometry(const PlaneGeometry& other);
  ~PlaneGeometry() override;

private:
  BaseGeometry::ConstPointer m_ReferenceGeometry;
};
} // namespace vrex

#endif
