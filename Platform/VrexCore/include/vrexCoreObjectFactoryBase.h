#ifndef VREXCOREOBJECTFACTORYBASE_H
#define VREXCOREOBJECTFACTORYBASE_H

#include "vrexCommon.h"
#include "vrexCoreExports.h"
#include "vrexMapper.h"

#include <itkObject.h>

#include <map>
#include <string>

namespace vrex
{
class DataNode;

// A source of mappers and display defaults for the data classes it knows.
// Modules register theirs with CoreObjectFactory::RegisterExtraFactory.
class VREXCORE_EXPORT CoreObjectFactoryBase : public itk::Object
{
public:
  vrexClassMacro(CoreObjectFactoryBase, itk::Object);

  using MultimapType = std::multimap<std::string, std::string>;

  // Null when this factory has no mapper for the node's data and the slot.
  virtual Mapper::Pointer CreateMapper(DataNode* node, MapperSlotId slot) = 0;
  // Adds this factory's defaults for the node's data (existing keys kept).
  virtual void SetDefaultProperties(DataNode* node) = 0;

  // The file patterns this factory reads and writes ("*.ext" entries
  // joined by ";;"), and the maps of pattern to description they come from.
  virtual std::string GetFileExtensions();
  virtual MultimapType GetFileExtensionsMap();
  virtual std::string GetSaveFileExtensions();
  virtual MultimapType GetSaveFileExtensionsMap();

  virtual const char* GetITKSourceVersion() const;
  virtual const char* GetDescription() const;

protected:
  CoreObjectFactoryBase();
  ~CoreObjectFactoryBase() override;

  // Joins the map's keys (each a "*.ext" pattern, or an extension that
  // gets "*." prepended) with ";;" into out, in map order, without
  // duplicates.
  static void CreateFileExtensions(const MultimapType& fileExtensionsMap, std::string& out);

private:
  CoreObjectFactoryBase(const CoreObjectFactoryBase&) = delete;
  CoreObjectFactoryBase& operator=(const CoreObjectFactoryBase&) = delete;
};
} // namespace vrex

#endif
