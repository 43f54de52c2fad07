#ifndef VREXTEMPOROSPATIALSTRINGPROPERTY_H
#define VREXTEMPOROSPATIALSTRINGPROPERTY_H

#include "vrexStringProperty.h"
#include "vrexTypes.h"

#include <itkIntTypes.h>

#include <map>
#include <vector>

namespace vrex
{
// A text per (time step, slice), for example a DICOM tag value per slice.
class VREXCORE_EXPORT TemporoSpatialStringProperty : public StringProperty
{
public:
  vrexClassMacro(TemporoSpatialStringProperty, StringProperty);
  vrexNewMacro(Self);
  // Stored as the value of time step 0, slice 0.
  static Pointer New(const std::string& value);
  static Pointer New(const char* value);
  vrexCloneMacro(Self);

  using IndexValueType = itk::IndexValueType;
  using SliceMapType = std::map<IndexValueType, std::string>;
  using TimeMapType = std::map<TimeStepType, SliceMapType>;

  // The value of time step 0, slice 0; when that is not stored, the first
  // stored value (lowest time step, then lowest slice); "" when empty.
  std::string GetValue() const override;
  // The value at (timeStep, slice). With allowCloseTime the stored time step
  // closest to timeStep is used when timeStep has none (the lower one on a
  // tie); likewise allowCloseSlice for the slice within that step. "" when
  // nothing fits.
  std::string GetValue(TimeStepType timeStep,
                       IndexValueType slice,
                       bool allowCloseTime = false,
                       bool allowCloseSlice = false) const;
  bool HasValue() const;
  bool HasValue(TimeStepType timeStep,
                IndexValueType slice,
                bool allowCloseTime = false,
                bool allowCloseSlice = false) const;
  // Ascending.
  std::vector<TimeStepType> GetAvailableTimeSteps() const;
  std::vector<IndexValueType> GetAvailableSlices(TimeStepType timeStep) const;

  void SetValue(TimeStepType timeStep, IndexValueType slice, const std::string& value);
  // Replaces all values by this one at time step 0, slice 0.
  void SetValue(const std::string& value) override;
  using StringProperty::SetValue;
  // Removes all values.
  void Clear();

  std::string GetValueAsString() const override { return GetValue(); }

protected:
  TemporoSpatialStringProperty();
  TemporoSpatialStringProperty(const TemporoSpatialStringProperty& other);
  ~TemporoSpatialStringProperty() override;

  bool IsEqual(const BaseProperty& other) const override;
  void Assign(const BaseProperty& other) override;

private:
  const std::string* Find(TimeStepType timeStep, IndexValueType slice, bool allowCloseTime, bool allowCloseSlice) const;
  TimeMapType m_Values;
};
} // namespace vrex

#endif
