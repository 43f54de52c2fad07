#ifndef VREXPROPERTYLIST_H
#define VREXPROPERTYLIST_H

#include "vrexBaseProperty.h"

#include <itkObject.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vrex
{
// Properties by key, in byte order of the keys. Guarded by its own mutex.
// GetMTime() is the newest of the list's own time and those of all its
// properties, so a change inside a held property makes the list newer.
class VREXCORE_EXPORT PropertyList : public itk::Object
{
public:
  vrexClassMacro(PropertyList, itk::Object);
  vrexNewMacro(Self);
  // Deep copy: every property is cloned.
  vrexCloneMacro(Self);
  vrexThreadSafeUnRegisterMacro();

  using PropertyMap = std::map<std::string, BaseProperty::Pointer>;

  // Null when the key is absent.
  BaseProperty* GetProperty(const std::string& key) const;
  // Stores the given object under key (replacing the stored pointer, not
  // assigning its value); a null property removes the key.
  void SetProperty(const std::string& key, BaseProperty* property);
  // Same as SetProperty.
  void ReplaceProperty(const std::string& key, BaseProperty* property);
  // False when the key was absent.
  bool RemoveProperty(const std::string& key);
  const PropertyMap* GetMap() const { return &m_Properties; }
  std::vector<std::string> GetPropertyKeys() const;

  // Typed reads: false (value unchanged) when the key is absent or holds a
  // property of another class. GetStringProperty accepts every
  // StringProperty (also its subclasses).
  bool GetStringProperty(const std::string& key, std::string& value) const;
  bool GetBoolProperty(const std::string& key, bool& value) const;
  bool GetIntProperty(const std::string& key, int& value) const;
  bool GetFloatProperty(const std::string& key, float& value) const;
  bool GetDoubleProperty(const std::string& key, double& value) const;

  // Typed writes: set the value of an existing property of the same class,
  // otherwise store a new property.
  void SetStringProperty(const std::string& key, const std::string& value);
  void SetBoolProperty(const std::string& key, bool value);
  void SetIntProperty(const std::string& key, int value);
  void SetFloatProperty(const std::string& key, float value);
  void SetDoubleProperty(const std::string& key, double value);

  bool IsEmpty() const;
  void Clear();
  // Adds the other list's properties (the same objects, not copies); keys
  // already present are kept unless replace is true.
  void ConcatenatePropertyList(const PropertyList* other, bool replace = false);
  // Adds the other list's properties whose keys are missing here without
  // calling Modified() (the list's GetMTime() still advances with the new
  // properties); true when any was added. For an owner that announces the
  // change itself, such as DataNode::SetData with its defaults.
  bool AddMissingPropertiesQuietly(const PropertyList* other);

  itk::ModifiedTimeType GetMTime() const override;

protected:
  PropertyList();
  PropertyList(const PropertyList& other);
  ~PropertyList() override;

private:
  template <class TProperty, class TValue>
  bool GetTyped(const std::string& key, TValue& value) const;
  template <class TProperty, class TValue>
  void SetTyped(const std::string& key, const TValue& value);

  mutable std::mutex m_Mutex;
  PropertyMap m_Properties;
};
} // namespace vrex

#endif
