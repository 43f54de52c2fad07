/*
 * Keeps one mesh of points and point data per time step and lets callers add, find, remove and
 * iterate points by id. Writes go through SetPoint, which grows the series on demand, while reads
 * and removals go through GetPointSet, which yields null for a step that does not exist. Points
 * and their data live in two containers under the same id, so both have to change together. Bounds
 * are not touched by edits here; UpdateOutputInformation recomputes them from the points.
 */
#include "vrexPointSet.h"

#include "vrexException.h"
#include "vrexGeometry3D.h"

#include <algorithm>

namespace vrex
{
std::ostream& operator<<(std::ostream& os, const PointSet::PointDataType& data)
{
  return os << "{id " << data.id << ", selected " << data.selected << ", kind " << data.pointSpec << "}";
}

// Both containers are created up front, so the other methods can dereference them without a check.
PointSet::DataType::Pointer PointSet::NewMesh()
{
  auto mesh = DataType::New();
  mesh->SetPoints(PointsContainer::New());
  mesh->SetPointData(PointDataContainer::New());
  return mesh;
}

PointSet::PointSet()
  : m_EmptyMesh(NewMesh())
{
  m_PointSetSeries.push_back(NewMesh());
}

// Inserts every point and data entry into fresh containers, so that editing the copy leaves the
// source's meshes alone. Ids are kept, including any gaps between them.
PointSet::PointSet(const PointSet& other)
  : BaseData(other)
  , m_EmptyMesh(NewMesh())
{
  for (const auto& mesh : other.m_PointSetSeries)
  {
    auto copy = NewMesh();
    for (auto it = mesh->GetPoints()->Begin(); it != mesh->GetPoints()->End(); ++it)
      copy->GetPoints()->InsertElement(it->Index(), it->Value());
    for (auto it = mesh->GetPointData()->Begin(); it != mesh->GetPointData()->End(); ++it)
      copy->GetPointData()->InsertElement(it->Index(), it->Value());
    m_PointSetSeries.push_back(copy);
  }
}

PointSet::~PointSet() = default;

// Guards the write path: a negative step throws, a step past the end grows the series. With one
// step present, t = 3 expands to four, and steps 1 and 2 come out empty.
void PointSet::EnsureTimeStep(int t)
{
  if (t < 0)
    vrexThrow() << "Time step " << t << " does not exist.";
  if (static_cast<unsigned int>(t) >= m_PointSetSeries.size())
    Expand(static_cast<unsigned int>(t) + 1);
}

PointSet::DataType* PointSet::GetPointSet(int t)
{
  if (t < 0 || static_cast<unsigned int>(t) >= m_PointSetSeries.size())
    return nullptr;
  return m_PointSetSeries[t];
}

const PointSet::DataType* PointSet::GetPointSet(int t) const
{
  if (t < 0 || static_cast<unsigned int>(t) >= m_PointSetSeries.size())
    return nullptr;
  return m_PointSetSeries[t];
}

// A step that does not exist counts as zero points, which makes IsEmptyTimeStep true for it.
int PointSet::GetSize(unsigned int t) const
{
  const DataType* mesh = GetPointSet(static_cast<int>(t));
  return mesh ? static_cast<int>(mesh->GetNumberOfPoints()) : 0;
}

Point3D PointSet::GetPoint(PointIdentifier id, int t) const
{
  const DataType* mesh = GetPointSet(t);
  if (!mesh || !mesh->GetPoints()->IndexExists(id))
    vrexThrow() << "The point set holds no point " << id << " in time step " << t << ".";
  return Point3D(mesh->GetPoints()->ElementAt(id));
}

// The sign test has to precede the cast, which would turn a negative id into a huge unsigned one.
bool PointSet::IndexExists(int id, int t) const
{
  const DataType* mesh = GetPointSet(t);
  return mesh && id >= 0 && mesh->GetPoints()->IndexExists(static_cast<PointIdentifier>(id));
}

void PointSet::SetPoint(PointIdentifier id, const Point3D& point, int t)
{
  SetPoint(id, point, PTUNDEFINED, t);
}

// An existing id is overwritten, position and data alike. The data starts from a fresh
// PointDataType, so a selection set earlier on that id is not carried over.
void PointSet::SetPoint(PointIdentifier id, const Point3D& point, PointSpecificationType kind, int t)
{
  EnsureTimeStep(t);
  DataType* mesh = m_PointSetSeries[t];
  PointType p;
  for (unsigned int i = 0; i < 3; ++i)
    p[i] = point[i];
  mesh->GetPoints()->InsertElement(id, p);
  PointDataType data;
  data.id = static_cast<unsigned int>(id);
  data.pointSpec = kind;
  mesh->GetPointData()->InsertElement(id, data);
  mesh->GetPoints()->Modified();
  mesh->GetPointData()->Modified();
  mesh->Modified();
  this->Modified();
}

void PointSet::InsertPoint(PointIdentifier id, const Point3D& point, int t)
{
  SetPoint(id, point, PTUNDEFINED, t);
}

void PointSet::InsertPoint(PointIdentifier id, const Point3D& point, PointSpecificationType kind, int t)
{
  SetPoint(id, point, kind, t);
}

// Picks the id after the largest one in the step: ids 0 and 5 give 6, and gaps are not filled. An
// empty or absent step gives 0. Once the point with the largest id is removed, its id can be
// handed out again.
PointSet::PointIdentifier PointSet::InsertPoint(const Point3D& point, int t)
{
  const int maxId = GetMaxId(t);
  const PointIdentifier id = maxId < 0 ? 0 : static_cast<PointIdentifier>(maxId) + 1;
  SetPoint(id, point, PTUNDEFINED, t);
  return id;
}

bool PointSet::RemovePointIfExists(PointIdentifier id, int t)
{
  DataType* mesh = GetPointSet(t);
  if (!mesh || !mesh->GetPoints()->IndexExists(id))
    return false;
  mesh->GetPoints()->DeleteIndex(id);
  mesh->GetPointData()->DeleteIndex(id);
  mesh->GetPoints()->Modified();
  mesh->GetPointData()->Modified();
  mesh->Modified();
  this->Modified();
  return true;
}

int PointSet::GetMaxId(int t) const
{
  const DataType* mesh = GetPointSet(t);
  if (!mesh || mesh->GetPoints()->Size() == 0)
    return -1;
  // Map containers are ordered: the last element has the largest id.
  const auto& map = mesh->GetPoints()->CastToSTLConstContainer();
  return static_cast<int>(map.rbegin()->first);
}

// For an absent step, Begin and End both come from m_EmptyMesh, so the pair matches and a loop
// runs zero times. This holds as long as nothing is inserted into that mesh.
PointSet::PointsConstIterator PointSet::Begin(int t) const
{
  const DataType* mesh = GetPointSet(t);
  return mesh ? mesh->GetPoints()->Begin() : m_EmptyMesh->GetPoints()->Begin();
}

PointSet::PointsConstIterator PointSet::End(int t) const
{
  const DataType* mesh = GetPointSet(t);
  return mesh ? mesh->GetPoints()->End() : m_EmptyMesh->GetPoints()->End();
}

PointSet::PointsIterator PointSet::Begin(int t)
{
  DataType* mesh = GetPointSet(t);
  return mesh ? mesh->GetPoints()->Begin() : m_EmptyMesh->GetPoints()->Begin();
}

PointSet::PointsIterator PointSet::End(int t)
{
  DataType* mesh = GetPointSet(t);
  return mesh ? mesh->GetPoints()->End() : m_EmptyMesh->GetPoints()->End();
}

// Grows but never shrinks. When the series is already long enough, the base class is not called
// either.
void PointSet::Expand(unsigned int timeSteps)
{
  if (timeSteps <= m_PointSetSeries.size())
    return;
  while (m_PointSetSeries.size() < timeSteps)
    m_PointSetSeries.push_back(NewMesh());
  BaseData::Expand(timeSteps);
}

bool PointSet::IsEmptyTimeStep(unsigned int t) const
{
  return GetSize(t) == 0;
}

void PointSet::UpdateOutputInformation()
{
  TimeGeometry* timeGeometry = GetTimeGeometry();
  // The time geometry may cover fewer steps than the series; it needs one geometry for each mesh
  // before the loop.
  if (timeGeometry->CountTimeSteps() < m_PointSetSeries.size())
    timeGeometry->Expand(m_PointSetSeries.size());
  for (std::size_t t = 0; t < m_PointSetSeries.size(); ++t)
  {
    BaseGeometry* geometry = timeGeometry->GetGeometryForTimeStep(t);
    const auto* points = m_PointSetSeries[t]->GetPoints();
    // A step without points keeps the bounds it had, as there is no minimum or maximum to take.
    if (!geometry || points->Size() == 0)
      continue;
    BaseGeometry::BoundsArrayType bounds;
    bool first = true;
    for (auto it = points->Begin(); it != points->End(); ++it)
    {
      Point3D index;
      geometry->WorldToIndex(Point3D(it->Value()), index);
      for (unsigned int axis = 0; axis < 3; ++axis)
      {
        // The first point seeds both ends of each axis, because bounds has no starting values to
        // compare with. Index values 3 and then -1 on an axis give the range -1 to 3; a single
        // point gives a range of zero width.
        if (first || index[axis] < bounds[2 * axis])
          bounds[2 * axis] = index[axis];
        if (first || index[axis] > bounds[2 * axis + 1])
          bounds[2 * axis + 1] = index[axis];
      }
      first = false;
    }
    geometry->SetBounds(bounds);
  }
  BaseData::UpdateOutputInformation();
}

void PointSet::PrintSelf(std::ostream& os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  for (std::size_t t = 0; t < m_PointSetSeries.size(); ++t)
    os << indent << "Time step " << t << ": " << GetSize(static_cast<unsigned int>(t)) << " points\n";
}
} // namespace vrex
