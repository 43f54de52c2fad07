/*
 * Chooses mappers and default properties for data nodes. A table keyed by data class name holds
 * the built-in classes, and a list holds extra factories that modules add at run time. Mapper
 * requests try the table first and then the factories in order of registration, while default
 * properties are applied from both. One mutex guards table and list, but entries are copied out
 * under it and called after it is released, so a callback may use the factory again.
 */
#include "vrexCoreObjectFactory.h"

#include "vrexBaseData.h"
#include "vrexColorProperty.h"
#include "vrexDataNode.h"
#include "vrexException.h"
#include "vrexGenericProperty.h"
#include "vrexImage.h"
#include "vrexLevelWindowProperty.h"
#include "vrexLookupTableProperty.h"
#include "vrexRenderingModeProperty.h"
#include "vrexVtkResliceInterpolationProperty.h"
#include "vrexBuiltInMappers.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace vrex
{
namespace
{
void SetImageDefaults(DataNode* node)
{
  auto* image = dynamic_cast<Image*>(node->GetData());
  // A node that has its window (a scene's, a caller's) keeps it: the values
  // need not be read.
  if (image && image->IsInitialized() && !node->GetProperty("levelwindow"))
  {
    try
    {
      // SetInitial derives the window from the image and may throw; the handler below then adds a
      // default one, so the node has a window either way.
      LevelWindow levelWindow;
      levelWindow.SetInitial(image);
      node->AddProperty("levelwindow", LevelWindowProperty::New(levelWindow));
    }
    catch (const Exception&)
    {
      // An image without readable values keeps the default window.
      node->AddProperty("levelwindow", LevelWindowProperty::New());
    }
  }
  // A DICOM image whose photometric interpretation is MONOCHROME1 keeps its
  // stored values (the modality's units); its lowest value is meant to be
  // shown white, so it starts with the inverse grey table.
  auto lookupTable = LookupTable::New();
  const BaseProperty::Pointer photometric = image ? image->GetProperty("DICOM.0028.0004") : nullptr;
  // Searches within the text instead of comparing it whole, so padding around the stored value
  // does not matter.
  if (photometric && photometric->GetValueAsString().find("MONOCHROME1") != std::string::npos)
    lookupTable->SetType(LookupTable::INVERSE_GRAYSCALE);
  node->AddProperty("LookupTable", LookupTableProperty::New(lookupTable));
  node->AddProperty("reslice interpolation", VtkResliceInterpolationProperty::New());
  node->AddProperty("texture interpolation", BoolProperty::New(false));
  node->AddProperty("Image Rendering.Mode", RenderingModeProperty::New());
  node->AddProperty("binary", BoolProperty::New(false));
  node->AddProperty("in plane resample extent by geometry", BoolProperty::New(false));
  node->AddProperty("bounding box", BoolProperty::New(false));
}

void SetPointSetDefaults(DataNode* node)
{
  node->AddProperty("color", ColorProperty::New(1.0f, 1.0f, 0.0f));
  node->AddProperty("pointsize", FloatProperty::New(2.0f));
}
} // namespace

struct CoreObjectFactory::Impl
{
  struct BuiltIn
  {
    MapperCreator createMapper;
    DefaultPropertiesSetter setDefaults;
  };
  mutable std::mutex mutex;
  std::vector<CoreObjectFactoryBase::Pointer> extraFactories;
  std::map<std::string, BuiltIn> builtIns;

  // Copies the entry out, so it stays usable even if another thread removes the class after the
  // lock is released. The name must match exactly: a subclass reporting another class name is not
  // found under its parent's.
  bool FindBuiltIn(const DataNode* node, BuiltIn& out) const
  {
    const BaseData* data = node ? node->GetData() : nullptr;
    if (!data)
      return false;
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = builtIns.find(data->GetNameOfClass());
    if (it == builtIns.end())
      return false;
    out = it->second;
    return true;
  }
};

CoreObjectFactory::CoreObjectFactory()
  : m_Impl(std::make_unique<Impl>())
{
  m_Impl->builtIns["Image"] = Impl::BuiltIn{ BuiltInMapperCreator("Image"), SetImageDefaults };
  m_Impl->builtIns["PointSet"] = Impl::BuiltIn{ BuiltInMapperCreator("PointSet"), SetPointSetDefaults };
}

CoreObjectFactory::~CoreObjectFactory() = default;

CoreObjectFactory* CoreObjectFactory::GetInstance()
{
  // Leaked: modules unregister their factories from static destructors.
  static CoreObjectFactory* instance = [] {
    auto* factory = new CoreObjectFactory;
    // This extra reference is never given back, so passing smart pointers around cannot bring the
    // count to zero and delete the instance.
    factory->Register();
    return factory;
  }();
  return instance;
}

// Null and repeated factories are ignored, so none is asked twice. The factory itself is refused
// too, since CreateMapper would otherwise call itself without end.
void CoreObjectFactory::RegisterExtraFactory(CoreObjectFactoryBase* factory)
{
  if (!factory || factory == this)
    return;
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  auto& list = m_Impl->extraFactories;
  if (std::find(list.begin(), list.end(), factory) == list.end())
    list.push_back(factory);
}

void CoreObjectFactory::UnRegisterExtraFactory(CoreObjectFactoryBase* factory)
{
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  auto& list = m_Impl->extraFactories;
  list.erase(std::remove(list.begin(), list.end(), factory), list.end());
}

// Returns a copy whose pointers keep the factories alive while a caller walks it, even if one is
// unregistered meanwhile. The mutex is not recursive, so calling factories while holding it would
// deadlock as soon as one registered something.
std::vector<CoreObjectFactoryBase::Pointer> CoreObjectFactory::GetExtraFactories() const
{
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  return m_Impl->extraFactories;
}

// An existing entry of the same name is replaced as a whole, so an empty function here removes the
// built-in behaviour for that part.
void CoreObjectFactory::RegisterBuiltInDataClass(const std::string& dataClassName,
                                                 MapperCreator createMapper,
                                                 DefaultPropertiesSetter setDefaults)
{
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  m_Impl->builtIns[dataClassName] = Impl::BuiltIn{ std::move(createMapper), std::move(setDefaults) };
}

void CoreObjectFactory::UnRegisterBuiltInDataClass(const std::string& dataClassName)
{
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  m_Impl->builtIns.erase(dataClassName);
}

// The first mapper that is not null wins. A built-in class that has none for the slot still falls
// through to the extra factories, so a module can serve additional slots.
Mapper::Pointer CoreObjectFactory::CreateMapper(DataNode* node, MapperSlotId slot)
{
  if (!node)
    return nullptr;
  Impl::BuiltIn builtIn;
  if (m_Impl->FindBuiltIn(node, builtIn) && builtIn.createMapper)
    if (Mapper::Pointer mapper = builtIn.createMapper(node, slot))
      return mapper;
  for (const auto& factory : GetExtraFactories())
    if (Mapper::Pointer mapper = factory->CreateMapper(node, slot))
      return mapper;
  return nullptr;
}

void CoreObjectFactory::SetDefaultProperties(DataNode* node)
{
  if (!node)
    return;
  // Class defaults first: they may give keys of the generic set (a point
  // set's "color") values of their own.
  Impl::BuiltIn builtIn;
  if (m_Impl->FindBuiltIn(node, builtIn) && builtIn.setDefaults)
    builtIn.setDefaults(node);
  Mapper::SetDefaultProperties(node);
  for (const auto& factory : GetExtraFactories())
    factory->SetDefaultProperties(node);
}

std::string CoreObjectFactory::GetFileExtensions()
{
  std::string out;
  CreateFileExtensions(GetFileExtensionsMap(), out);
  return out;
}

// Gathers the entries of the extra factories only; the built-in classes add none. Being a
// multimap, it keeps entries from several factories under the same key.
CoreObjectFactory::MultimapType CoreObjectFactory::GetFileExtensionsMap()
{
  MultimapType all;
  for (const auto& factory : GetExtraFactories())
  {
    const auto map = factory->GetFileExtensionsMap();
    all.insert(map.begin(), map.end());
  }
  return all;
}

std::string CoreObjectFactory::GetSaveFileExtensions()
{
  std::string out;
  CreateFileExtensions(GetSaveFileExtensionsMap(), out);
  return out;
}

CoreObjectFactory::MultimapType CoreObjectFactory::GetSaveFileExtensionsMap()
{
  MultimapType all;
  for (const auto& factory : GetExtraFactories())
  {
    const auto map = factory->GetSaveFileExtensionsMap();
    all.insert(map.begin(), map.end());
  }
  return all;
}

const char* CoreObjectFactory::GetDescription() const
{
  return "Core object factory of the toolkit";
}
} // namespace vrex
