#ifndef VREXNODEPREDICATEGEOMETRY_H
#define VREXNODEPREDICATEGEOMETRY_H

#include "vrexBaseGeometry.h"
#include "vrexNodePredicateBase.h"
#include "vrexTimeGeometry.h"

namespace vrex
{
// True when the geometry of the node's data equals the reference within the
// check precision (default 1e-6): origin, spacing, axis directions and
// index bounds, each component within the precision. With a reference
// geometry the data's time step 0 is compared; with a reference time
// geometry the step counts must agree and every step is compared. The
// reference is kept alive and must not change while the predicate is used.
class VREXCORE_EXPORT NodePredicateGeometry : public NodePredicateBase
{
public:
  vrexClassMacro(NodePredicateGeometry, NodePredicateBase);
  // Throws vrex::Exception for a null reference.
  static Pointer New(const BaseGeometry* referenceGeometry);
  static Pointer New(const TimeGeometry* referenceTimeGeometry);

  static constexpr double DefaultCheckPrecision = 1e-6;
  // Throws vrex::Exception for a negative or non-finite precision.
  void SetCheckPrecision(double precision);
  double GetCheckPrecision() const { return m_CheckPrecision; }

  bool CheckNode(const DataNode* node) const override;

  // Whether the two geometries agree within precision (see above).
  static bool GeometriesEqual(const BaseGeometry& a, const BaseGeometry& b, double precision);

protected:
  NodePredicateGeometry(const BaseGeometry* referenceGeometry, const TimeGeometry* referenceTimeGeometry);
  ~NodePredicateGeometry() override;

private:
  BaseGeometry::ConstPointer m_ReferenceGeometry;
  TimeGeometry::ConstPointer m_ReferenceTimeGeometry;
  double m_CheckPrecision = DefaultCheckPrecision;
};
} // namespace vrex

#endif
