#ifndef VREXPOINTSET_H
#define VREXPOINTSET_H

#include "vrexBaseData.h"

#include <itkDefaultDynamicMeshTraits.h>
#include <itkMesh.h>

#include <ostream>
#include <vector>

namespace vrex
{
// Points with ids per time step, in an itk::Mesh whose point and point-data
// containers are maps (iteration in ascending id order). Each point has a
// data record (its id, a selection flag, its kind: start, end, ...).
class VREXCORE_EXPORT PointSet : public BaseData
{
public:
  vrexClassMacro(PointSet, BaseData);
  vrexNewMacro(Self);
  // Deep copy of every time step's points and data.
  vrexCloneMacro(Self);

  enum PointSpecificationType
  {
    PTUNDEFINED = 0,
    PTSTART,
    PTCORNER,
    PTEDGE,
    PTEND
  };

  struct PointDataType
  {
    unsigned int id = static_cast<unsigned int>(-1);
    bool selected = false;
    PointSpecificationType pointSpec = PTUNDEFINED;
    bool operator==(const PointDataType& other) const
    {
      return id == other.id && selected == other.selected && pointSpec == other.pointSpec;
    }
  };

  using MeshTraits = itk::DefaultDynamicMeshTraits<PointDataType, 3, 3, ScalarType, ScalarType, PointDataType>;
  using DataType = itk::Mesh<PointDataType, 3, MeshTraits>;
  using MeshType = DataType;
  using PointType = DataType::PointType;
  using PointIdentifier = DataType::PointIdentifier;
  using PointsContainer = DataType::PointsContainer;
  using PointDataContainer = DataType::PointDataContainer;
  using PointsIterator = PointsContainer::Iterator;
  using PointsConstIterator = PointsContainer::ConstIterator;

  // The mesh of time step t; null beyond the steps (writes such as
  // SetPoint add the missing steps).
  DataType* GetPointSet(int t = 0);
  const DataType* GetPointSet(int t = 0) const;
  // Number of points of step t (0 beyond the steps).
  int GetSize(unsigned int t = 0) const;
  // Throws vrex::Exception for an id that step t does not hold.
  Point3D GetPoint(PointIdentifier id, int t = 0) const;
  bool IndexExists(int id, int t = 0) const;
  // Inserts or replaces the point id in step t (and its data record).
  void SetPoint(PointIdentifier id, const Point3D& point, int t = 0);
  void SetPoint(PointIdentifier id, const Point3D& point, PointSpecificationType kind, int t = 0);
  void InsertPoint(PointIdentifier id, const Point3D& point, int t = 0);
  void InsertPoint(PointIdentifier id, const Point3D& point, PointSpecificationType kind, int t);
  // Inserts at the next free id (one above the largest, 0 when empty) and
  // returns it.
  PointIdentifier InsertPoint(const Point3D& point, int t = 0);
  bool RemovePointIfExists(PointIdentifier id, int t = 0);
  // Largest id of step t; -1 when empty.
  int GetMaxId(int t = 0) const;
  // Points of step t in ascending id order (an empty range beyond the steps).
  PointsConstIterator Begin(int t = 0) const;
  PointsConstIterator End(int t = 0) const;
  PointsIterator Begin(int t = 0);
  PointsIterator End(int t = 0);

  // Adds steps (with empty meshes).
  void Expand(unsigned int timeSteps) override;
  unsigned int GetPointSetSeriesSize() const { return static_cast<unsigned int>(m_PointSetSeries.size()); }
  bool IsEmptyTimeStep(unsigned int t) const override;
  bool IsInitialized() const override { return true; }

  // The step geometries' bounds follow the points (world box of step t).
  void UpdateOutputInformation() override;

protected:
  PointSet();
  PointSet(const PointSet& other);
  ~PointSet() override;
  void PrintSelf(std::ostream& os, itk::Indent indent) const override;

private:
  void EnsureTimeStep(int t);
  static DataType::Pointer NewMesh();
  std::vector<DataType::Pointer> m_PointSetSeries;
  DataType::Pointer m_EmptyMesh;
};

VREXCORE_EXPORT std::ostream& operator<<(std::ostream& os, const PointSet::PointDataType& data);
} // namespace vrex

#endif
