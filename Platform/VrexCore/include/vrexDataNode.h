#ifndef VREXDATANODE_H
#define VREXDATANODE_H

#include "vrexBaseData.h"
#include "vrexColor.h"
#include "vrexIPropertyOwner.h"
#include "vrexLevelWindow.h"
#include "vrexMapper.h"
#include "vrexPropertyList.h"

#include <itkDataObject.h>
#include <itkEventObject.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace vrex
{
class BaseRenderer;

// An event of a data node about one of its renderer-specific property
// lists (GetPropertyList(), alive while the event runs).
#define vrexDataNodeListEventDeclaration(name)                                                                         \
  class VREXCORE_EXPORT name : public itk::AnyEvent                                                                    \
  {                                                                                                                    \
  public:                                                                                                              \
    using Self = name;                                                                                                 \
    using Superclass = itk::AnyEvent;                                                                                  \
    explicit name(const PropertyList* list = nullptr);                                                                 \
    name(const Self& other);                                                                                           \
    ~name() override;                                                                                                  \
    const char* GetEventName() const override;                                                                         \
    bool CheckEvent(const itk::EventObject* event) const override;                                                     \
    itk::EventObject* MakeObject() const override;                                                                     \
    const PropertyList* GetPropertyList() const { return m_List; }                                                     \
                                                                                                                       \
  private:                                                                                                             \
    void operator=(const Self&) = delete;                                                                              \
    const PropertyList* m_List;                                                                                        \
  }

// Sent when the node creates a renderer-specific list, so that observers of
// the node's lists (the data storage) can watch it too.
vrexDataNodeListEventDeclaration(DataNodePropertyListAddedEvent);
// Sent when the node drops the list it kept for a renderer that ended.
vrexDataNodeListEventDeclaration(DataNodePropertyListRemovedEvent);
#undef vrexDataNodeListEventDeclaration

// A data object with the properties that say how to show it: one
// renderer-independent property list and one list per live renderer,
// created on first use and dropped when the renderer ends (lists are keyed
// by BaseRenderer::GetInstanceId(), so a later renderer at the same address
// starts with a list of its own). Property reads look in the renderer's list, then in the
// renderer-independent list, then (unless told otherwise) in the data's
// list.
//
// Changes: replacing a property or the data calls Modified() on the list or
// the node; the typed setters (SetBoolProperty, SetColor, SetName ...)
// change an existing property of the same class in place and then call
// Modified() on the node, so every effective change sends exactly one
// ModifiedEvent. A value changed directly on a held property object is not
// announced (its own modification time still advances, and with it the
// list's GetMTime()).
//
// Thread rule: the node's data pointer and list table are guarded by the
// node's mutex, the lists by their own; nodes may be read from several
// threads while one thread changes them. Pointers returned by GetProperty
// and GetData stay valid only while the property or data stays set.
class VREXCORE_EXPORT DataNode : public itk::DataObject, public IPropertyOwner
{
public:
  vrexClassMacro(DataNode, itk::DataObject);
  vrexNewMacro(Self);
  vrexThreadSafeUnRegisterMacro();

  // Calls Modified() when the data object changes. New data first gets the
  // display defaults of CoreObjectFactory::SetDefaultProperties, added to
  // the renderer-independent list for missing keys only; the whole change is
  // announced by the one Modified() of the node.
  virtual void SetData(BaseData* data);
  BaseData* GetData() const;

  // The "name" property; "" when the node has none.
  std::string GetName() const;
  // False (name unchanged) when the key holds no string property.
  bool GetName(std::string& name, const BaseRenderer* renderer = nullptr, const std::string& key = "name") const;
  void SetName(const std::string& name);
  void SetName(const char* name);

  // Null when no list (renderer, renderer-independent, data) holds the key.
  BaseProperty* GetProperty(const std::string& key,
                            const BaseRenderer* renderer = nullptr,
                            bool fallBackOnDataProperties = true) const;
  // The renderer's own list (created on first use), or the
  // renderer-independent list for a null renderer.
  PropertyList* GetPropertyList(const BaseRenderer* renderer = nullptr) const;
  // Stores the given object (a null property removes the key).
  void SetProperty(const std::string& key, BaseProperty* property, const BaseRenderer* renderer = nullptr);
  // Stores the property unless the list already holds the key and overwrite
  // is false.
  void AddProperty(const std::string& key,
                   BaseProperty* property,
                   const BaseRenderer* renderer = nullptr,
                   bool overwrite = false);
  void ReplaceProperty(const std::string& key, BaseProperty* property, const BaseRenderer* renderer = nullptr);
  // Concatenates list into the renderer's list (see
  // PropertyList::ConcatenatePropertyList).
  void ConcatenatePropertyList(const PropertyList* list, bool replace = false, const BaseRenderer* renderer = nullptr);

  // Typed reads (with the lookup order of GetProperty): false, and value
  // unchanged, when the key is missing or holds a property of another class
  // (a FloatProperty is not read as a DoubleProperty).
  bool GetBoolProperty(const std::string& key, bool& value, const BaseRenderer* renderer = nullptr) const;
  bool GetIntProperty(const std::string& key, int& value, const BaseRenderer* renderer = nullptr) const;
  bool GetFloatProperty(const std::string& key, float& value, const BaseRenderer* renderer = nullptr) const;
  bool GetDoubleProperty(const std::string& key, double& value, const BaseRenderer* renderer = nullptr) const;
  bool GetStringProperty(const std::string& key, std::string& value, const BaseRenderer* renderer = nullptr) const;

  // Typed writes into the renderer's list.
  void SetBoolProperty(const std::string& key, bool value, const BaseRenderer* renderer = nullptr);
  void SetIntProperty(const std::string& key, int value, const BaseRenderer* renderer = nullptr);
  void SetFloatProperty(const std::string& key, float value, const BaseRenderer* renderer = nullptr);
  void SetDoubleProperty(const std::string& key, double value, const BaseRenderer* renderer = nullptr);
  void SetStringProperty(const std::string& key, const std::string& value, const BaseRenderer* renderer = nullptr);

  bool GetColor(float rgb[3], const BaseRenderer* renderer = nullptr, const std::string& key = "color") const;
  void SetColor(float red,
                float green,
                float blue,
                const BaseRenderer* renderer = nullptr,
                const std::string& key = "color");
  void SetColor(const float rgb[3], const BaseRenderer* renderer = nullptr, const std::string& key = "color");
  void SetColor(const Color& color, const BaseRenderer* renderer = nullptr, const std::string& key = "color");

  // A FloatProperty.
  bool GetOpacity(float& opacity, const BaseRenderer* renderer = nullptr, const std::string& key = "opacity") const;
  void SetOpacity(float opacity, const BaseRenderer* renderer = nullptr, const std::string& key = "opacity");

  // A LevelWindowProperty; also used with "opaclevelwindow".
  bool GetLevelWindow(LevelWindow& levelWindow,
                      const BaseRenderer* renderer = nullptr,
                      const std::string& key = "levelwindow") const;
  void SetLevelWindow(const LevelWindow& levelWindow,
                      const BaseRenderer* renderer = nullptr,
                      const std::string& key = "levelwindow");

  // The bool property, or defaultIsOn when there is none.
  bool IsVisible(const BaseRenderer* renderer = nullptr,
                 const std::string& key = "visible",
                 bool defaultIsOn = true) const;
  void SetVisibility(bool visible, const BaseRenderer* renderer = nullptr, const std::string& key = "visible");

  // IPropertyProvider / IPropertyOwner: the context "" is the
  // renderer-independent list (no fall-back on the data); renderer lists
  // have no context names, so every other name is unknown.
  BaseProperty::ConstPointer GetConstProperty(const std::string& propertyKey,
                                              const std::string& contextName = "",
                                              bool fallBackOnDefaultContext = true) const override;
  std::vector<std::string> GetPropertyKeys(const std::string& contextName = "",
                                           bool includeDefaultContext = false) const override;
  std::vector<std::string> GetPropertyContextNames() const override;
  BaseProperty* GetNonConstProperty(const std::string& propertyKey,
                                    const std::string& contextName = "",
                                    bool fallBackOnDefaultContext = true) override;
  // No default arguments here: SetProperty(key, property) is the renderer
  // form. An unknown context is refused with vrex::Exception unless
  // fallBackOnDefaultContext.
  void SetProperty(const std::string& propertyKey,
                   BaseProperty* property,
                   const std::string& contextName,
                   bool fallBackOnDefaultContext) override;

  // The newest of the node's own time and its property lists' times (the
  // data's time is not included).
  itk::ModifiedTimeType GetMTime() const override;

  // Every property list of the node (renderer-independent first).
  std::vector<PropertyList::Pointer> GetAllPropertyLists() const;
  // The number of renderers the node keeps a list for.
  std::size_t GetNumberOfRendererPropertyLists() const;

  // Every node drops the list it kept for the renderer (each sends a
  // DataNodePropertyListRemovedEvent). Called by the renderer as it ends;
  // any thread, but not concurrently with that renderer's own use.
  static void DropPropertyListsOf(const BaseRenderer* renderer);

  // The slot's mapper, created once through CoreObjectFactory (null when no
  // factory has one). All mappers are dropped when the data's class changes.
  Mapper* GetMapper(MapperSlotId slot) const;
  // Sets (null: removes) the slot's mapper and binds it to this node.
  void SetMapper(MapperSlotId slot, Mapper* mapper);

protected:
  DataNode();
  ~DataNode() override;
  void PrintSelf(std::ostream& os, itk::Indent indent) const override;

private:
  DataNode(const DataNode&) = delete;
  DataNode& operator=(const DataNode&) = delete;

  template <class TProperty, class TValue>
  bool GetTyped(const std::string& key, TValue& value, const BaseRenderer* renderer) const;
  template <class TProperty, class TValue>
  void SetTyped(const std::string& key, const TValue& value, const BaseRenderer* renderer);

  mutable std::mutex m_Mutex;
  BaseData::Pointer m_Data;
  PropertyList::Pointer m_PropertyList;
  // By renderer instance id; entries are also indexed by renderer (see
  // DropPropertyListsOf), changed with that index's mutex held first.
  mutable std::map<std::uint64_t, PropertyList::Pointer> m_RendererPropertyLists;
  mutable std::map<MapperSlotId, Mapper::Pointer> m_Mappers;
  mutable std::string m_MapperDataClass;
};
} // namespace vrex

#endif
