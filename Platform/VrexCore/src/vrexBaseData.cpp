/*
 * Pairs a property list with a time geometry that holds the geometry of each time step. The
 * constructors create both, and the setters replace or refuse null, so the other methods use them
 * without checks. ITK's region requests have no effect here, and updating only refreshes the time
 * geometry. Changes show through GetMTime.
 */
#include "vrexBaseData.h"

#include "vrexException.h"
#include "vrexGeometry3D.h"
#include "vrexProportionalTimeGeometry.h"

#include <algorithm>

namespace vrex
{
BaseData::BaseData()
  : m_PropertyList(PropertyList::New())
{
  auto timeGeometry = ProportionalTimeGeometry::New();
  timeGeometry->Initialize(1);
  m_TimeGeometry = timeGeometry.GetPointer();
}

// The ITK base starts afresh, so observers and modified times are not taken over. List and time
// geometry are cloned so that changing the copy leaves the original alone.
BaseData::BaseData(const BaseData& other)
  : itk::DataObject()
  , Identifiable(other)
  , IPropertyOwner()
  , m_PropertyList(other.m_PropertyList->Clone())
  , m_TimeGeometry(other.m_TimeGeometry->Clone())
{
}

BaseData::~BaseData() = default;

BaseData::Pointer BaseData::Clone() const
{
  itk::LightObject::Pointer copy = this->InternalClone();
  // The local pointer keeps the object alive until the returned one holds its own reference; a
  // failed cast gives a null pointer.
  return Pointer(dynamic_cast<BaseData*>(copy.GetPointer()));
}

BaseProperty::Pointer BaseData::GetProperty(const std::string& key) const
{
  return m_PropertyList->GetProperty(key);
}

void BaseData::SetPropertyList(PropertyList* list)
{
  // The temporary smart pointer of a new list lasts to the end of the statement, by which time
  // m_PropertyList holds the list. A given list is shared, not copied.
  m_PropertyList = list ? list : PropertyList::New().GetPointer();
  this->Modified();
}

BaseProperty::ConstPointer BaseData::GetConstProperty(const std::string& propertyKey,
                                                      const std::string& contextName,
                                                      bool fallBackOnDefaultContext) const
{
  // There is only the default context, so a named one finds nothing unless falling back is
  // allowed.
  if (!contextName.empty() && !fallBackOnDefaultContext)
    return nullptr;
  return m_PropertyList->GetProperty(propertyKey);
}

std::vector<std::string> BaseData::GetPropertyKeys(const std::string& contextName, bool includeDefaultContext) const
{
  if (!contextName.empty() && !includeDefaultContext)
    return {};
  return m_PropertyList->GetPropertyKeys();
}

std::vector<std::string> BaseData::GetPropertyContextNames() const
{
  return {};
}

BaseProperty* BaseData::GetNonConstProperty(const std::string& propertyKey,
                                            const std::string& contextName,
                                            bool fallBackOnDefaultContext)
{
  if (!contextName.empty() && !fallBackOnDefaultContext)
    return nullptr;
  return m_PropertyList->GetProperty(propertyKey);
}

void BaseData::SetProperty(const std::string& propertyKey,
                           BaseProperty* property,
                           const std::string& contextName,
                           bool fallBackOnDefaultContext)
{
  // Throws where the getters return null, so that a value is not dropped unnoticed.
  if (!contextName.empty() && !fallBackOnDefaultContext)
    vrexThrow() << "Data objects have no property context \"" << contextName << "\".";
  m_PropertyList->SetProperty(propertyKey, property);
  this->Modified();
}

const TimeGeometry* BaseData::GetUpdatedTimeGeometry()
{
  UpdateOutputInformation();
  return m_TimeGeometry;
}

void BaseData::SetTimeGeometry(TimeGeometry* timeGeometry)
{
  if (!timeGeometry)
    vrexThrow() << "Cannot set a null time geometry on " << GetNameOfClass() << ".";
  // Setting the same object again leaves the modified time alone.
  if (m_TimeGeometry.GetPointer() != timeGeometry)
  {
    m_TimeGeometry = timeGeometry;
    this->Modified();
  }
}

BaseGeometry* BaseData::GetGeometry(TimeStepType t) const
{
  return m_TimeGeometry->GetGeometryForTimeStep(t);
}

BaseGeometry* BaseData::GetUpdatedGeometry(TimeStepType t)
{
  UpdateOutputInformation();
  return GetGeometry(t);
}

void BaseData::SetGeometry(BaseGeometry* geometry)
{
  if (!geometry)
    vrexThrow() << "Cannot set a null geometry on " << GetNameOfClass() << ".";
  // Replaces all time steps: an object with five steps has one afterwards.
  auto timeGeometry = ProportionalTimeGeometry::New();
  timeGeometry->Initialize(geometry, 1);
  timeGeometry->SetTimeStepGeometry(geometry, 0);
  timeGeometry->Update();
  SetTimeGeometry(timeGeometry);
}

TimeStepType BaseData::GetTimeSteps() const
{
  return m_TimeGeometry->CountTimeSteps();
}

void BaseData::Expand(unsigned int timeSteps)
{
  // Only grows: with 3 steps, Expand(5) gives 5 while Expand(2) changes nothing.
  if (timeSteps > m_TimeGeometry->CountTimeSteps())
  {
    m_TimeGeometry->Expand(timeSteps);
    this->Modified();
  }
}

bool BaseData::IsEmptyTimeStep(unsigned int) const
{
  return !IsInitialized();
}

bool BaseData::IsEmpty() const
{
  if (!IsInitialized())
    return true;
  // One filled step is enough for false; with no time steps at all the object counts as empty.
  for (TimeStepType t = 0; t < GetTimeSteps(); ++t)
    if (!IsEmptyTimeStep(static_cast<unsigned int>(t)))
      return false;
  return true;
}

bool BaseData::IsInitialized() const
{
  return true;
}

void BaseData::SetRequestedRegionToLargestPossibleRegion()
{
}

bool BaseData::RequestedRegionIsOutsideOfTheBufferedRegion()
{
  return false;
}

bool BaseData::VerifyRequestedRegion()
{
  return true;
}

void BaseData::SetRequestedRegion(const itk::DataObject*)
{
}

void BaseData::UpdateOutputInformation()
{
  m_TimeGeometry->Update();
}

void BaseData::Update()
{
  UpdateOutputInformation();
}

const itk::ModifiedTimeType& BaseData::GetPipelineMTime() const
{
  // The result is a reference, so it needs a member to refer to; each call overwrites it, also for
  // references returned earlier.
  m_PipelineMTime = GetMTime();
  return m_PipelineMTime;
}

itk::ModifiedTimeType BaseData::GetMTime() const
{
  // With an own time of 10 and a time geometry at 14 the result is 14, so a change made directly
  // in the time geometry counts as a change of the data.
  return std::max(Superclass::GetMTime(), m_TimeGeometry->GetMTime());
}

void BaseData::PrintSelf(std::ostream& os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "UID: " << GetUID() << "\n";
  os << indent << "Time steps: " << GetTimeSteps() << "\n";
  os << indent << "Properties: " << m_PropertyList->GetMap()->size() << "\n";
}
} // namespace vrex
