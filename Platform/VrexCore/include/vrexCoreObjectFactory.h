#ifndef VREXCOREOBJECTFACTORY_H
#define VREXCOREOBJECTFACTORY_H

#include "vrexCoreObjectFactoryBase.h"

#include <functional>
#include <memory>
#include <vector>

namespace vrex
{
// The process-wide mapper factory (leaked on purpose, so that modules may
// unregister from static destructors). For a node and a slot it asks the
// built-in part first (mappers for exact data classes: the core's images
// and point sets, and classes that platform libraries add through
// RegisterBuiltInDataClass, such as the label-set images), then the extra
// factories in registration order; the first non-null mapper wins.
// SetDefaultProperties asks every part: the built-in class defaults, the
// generic mapper defaults (Mapper::SetDefaultProperties), then each extra
// factory; each adds only missing keys. Thread-safe lists; the
// factories are called outside the lock.
class VREXCORE_EXPORT CoreObjectFactory : public CoreObjectFactoryBase
{
public:
  vrexClassMacro(CoreObjectFactory, CoreObjectFactoryBase);

  using MapperCreator = std::function<Mapper::Pointer(DataNode*, MapperSlotId)>;
  using DefaultPropertiesSetter = std::function<void(DataNode*)>;

  static CoreObjectFactory* GetInstance();

  // A duplicate (or null) is ignored.
  void RegisterExtraFactory(CoreObjectFactoryBase* factory);
  void UnRegisterExtraFactory(CoreObjectFactoryBase* factory);
  std::vector<CoreObjectFactoryBase::Pointer> GetExtraFactories() const;

  // Built-in handling of data whose GetNameOfClass() is exactly the name:
  // its mappers and its display defaults. A second registration for a name
  // replaces the first.
  void RegisterBuiltInDataClass(const std::string& dataClassName,
                                MapperCreator createMapper,
                                DefaultPropertiesSetter setDefaults);
  void UnRegisterBuiltInDataClass(const std::string& dataClassName);

  Mapper::Pointer CreateMapper(DataNode* node, MapperSlotId slot) override;
  void SetDefaultProperties(DataNode* node) override;

  std::string GetFileExtensions() override;
  MultimapType GetFileExtensionsMap() override;
  std::string GetSaveFileExtensions() override;
  MultimapType GetSaveFileExtensionsMap() override;
  const char* GetDescription() const override;

protected:
  CoreObjectFactory();
  ~CoreObjectFactory() override;

private:
  struct Impl;
  std::unique_ptr<Impl> m_Impl;
};
} // namespace vrex

#endif
