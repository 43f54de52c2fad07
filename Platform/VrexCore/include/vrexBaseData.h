#ifndef VREXBASEDATA_H
#define VREXBASEDATA_H

#include "vrexBaseGeometry.h"
#include "vrexIPropertyOwner.h"
#include "vrexIdentifiable.h"
#include "vrexPropertyList.h"
#include "vrexTimeGeometry.h"

#include <itkDataObject.h>

namespace vrex
{
// Base of all data objects: a property list of its own, a time geometry and
// a UID (a fresh one per object, also for clones). There are no pipelines:
// Update() and UpdateOutputInformation() only refresh the time geometry's
// bounding box, GetPipelineMTime() is GetMTime(). Setting a property through
// the data calls Modified() on the data. Data may be read from several
// threads; changing it is the owner's single-threaded business.
class VREXCORE_EXPORT BaseData : public itk::DataObject, public Identifiable, public IPropertyOwner
{
public:
  vrexClassMacro(BaseData, itk::DataObject);
  vrexThreadSafeUnRegisterMacro();

  Pointer Clone() const;
  itk::LightObject::Pointer InternalClone() const override = 0;

  // Null when missing.
  BaseProperty::Pointer GetProperty(const std::string& key) const;
  PropertyList::Pointer GetPropertyList() const { return m_PropertyList; }
  // A null list is replaced by an empty one.
  void SetPropertyList(PropertyList* list);

  // IPropertyOwner / IPropertyProvider: data know the default context "" only.
  BaseProperty::ConstPointer GetConstProperty(const std::string& propertyKey,
                                              const std::string& contextName = "",
                                              bool fallBackOnDefaultContext = true) const override;
  std::vector<std::string> GetPropertyKeys(const std::string& contextName = "",
                                           bool includeDefaultContext = false) const override;
  std::vector<std::string> GetPropertyContextNames() const override;
  BaseProperty* GetNonConstProperty(const std::string& propertyKey,
                                    const std::string& contextName = "",
                                    bool fallBackOnDefaultContext = true) override;
  // Stores property in the data's list (a null property removes the key)
  // and calls Modified(). A named context other than "" is refused with
  // vrex::Exception.
  void SetProperty(const std::string& propertyKey,
                   BaseProperty* property,
                   const std::string& contextName = "",
                   bool fallBackOnDefaultContext = false) override;

  TimeGeometry* GetTimeGeometry() { return m_TimeGeometry; }
  const TimeGeometry* GetTimeGeometry() const { return m_TimeGeometry; }
  // The time geometry after UpdateOutputInformation().
  const TimeGeometry* GetUpdatedTimeGeometry();
  // The time geometry object itself is kept (not copied). Null is refused
  // with vrex::Exception.
  virtual void SetTimeGeometry(TimeGeometry* timeGeometry);
  // Geometry of time step t; null for an invalid step.
  BaseGeometry* GetGeometry(TimeStepType t = 0) const;
  BaseGeometry* GetUpdatedGeometry(TimeStepType t = 0);
  // One time step (proportional, 0 ms to 1 ms) holding this geometry object.
  virtual void SetGeometry(BaseGeometry* geometry);
  TimeStepType GetTimeSteps() const;
  // Grows the time geometry to timeSteps steps.
  virtual void Expand(unsigned int timeSteps);

  virtual bool IsEmptyTimeStep(unsigned int t) const;
  // True when every time step is empty.
  virtual bool IsEmpty() const;
  virtual bool IsInitialized() const;

  void SetRequestedRegionToLargestPossibleRegion() override;
  bool RequestedRegionIsOutsideOfTheBufferedRegion() override;
  bool VerifyRequestedRegion() override;
  void SetRequestedRegion(const itk::DataObject* data) override;
  void UpdateOutputInformation() override;
  void Update() override;
  const itk::ModifiedTimeType& GetPipelineMTime() const override;
  // The newest of the data's own time and its time geometry's.
  itk::ModifiedTimeType GetMTime() const override;

protected:
  BaseData();
  // Deep copy of the property list and the time geometry; a new UID.
  BaseData(const BaseData& other);
  ~BaseData() override;
  void PrintSelf(std::ostream& os, itk::Indent indent) const override;

private:
  BaseData& operator=(const BaseData&) = delete;
  PropertyList::Pointer m_PropertyList;
  TimeGeometry::Pointer m_TimeGeometry;
  mutable itk::ModifiedTimeType m_PipelineMTime = 0;
};
} // namespace vrex

#endif
