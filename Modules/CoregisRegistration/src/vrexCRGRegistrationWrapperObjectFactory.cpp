/*
 * Connects registration wrappers to the rendering system by creating the mapper that fits a node
 * and a view slot. A constant at the end of the code registers the factory when the library is
 * loaded, so no explicit call is needed. The factory contributes no file extensions for reading or
 * saving.
 */
#include "vrexCRGRegistrationWrapperObjectFactory.h"

#include "vrexCRGRegistrationWrapper.h"
#include "vrexRegistrationWrapperMapper2D.h"
#include "vrexRegistrationObjectFactoryHelpers.h"
#include "vrexRegistrationWrapperMapper3D.h"

#include <vrexBaseRenderer.h>
#include <vrexDataNode.h>

#include <cstring>

namespace vrex
{
  CRGRegistrationWrapperObjectFactory::CRGRegistrationWrapperObjectFactory() = default;
  CRGRegistrationWrapperObjectFactory::~CRGRegistrationWrapperObjectFactory() = default;

  Mapper::Pointer CRGRegistrationWrapperObjectFactory::CreateMapper(DataNode* node, MapperSlotId slot)
  {
    // A null result means this factory has no mapper for the request: an unsupported slot, a node
    // without data, or data of another class.
    if (slot != BaseRenderer::Standard2D && slot != BaseRenderer::Standard3D)
      return nullptr;
    if (!node || !node->GetData())
      return nullptr;
    // Exactly this class: subclasses with their own name bring their own mappers.
    if (std::strcmp(node->GetData()->GetNameOfClass(), "CRGRegistrationWrapper") != 0)
      return nullptr;
    Mapper::Pointer mapper;
    if (slot == BaseRenderer::Standard2D)
      mapper = VREXRegistrationWrapperMapper2D::New().GetPointer();
    else
      mapper = VREXRegistrationWrapperMapper3D::New().GetPointer();
    // The mapper reads its settings and data through its node, so the node must be set before the
    // mapper is handed out.
    mapper->SetDataNode(node);
    return mapper;
  }

  void CRGRegistrationWrapperObjectFactory::SetDefaultProperties(DataNode* node)
  {
    // Unlike CreateMapper, the cast also accepts subclasses of the wrapper.
    if (!node || !dynamic_cast<CRGRegistrationWrapper*>(node->GetData()))
      return;
    // A null renderer addresses the node's common properties, and passing false for overwrite asks
    // that values already set be kept.
    VREXRegistrationWrapperMapperBase::SetDefaultProperties(node, nullptr, false);
  }

  std::string CRGRegistrationWrapperObjectFactory::GetFileExtensions()
  {
    std::string extensions;
    CreateFileExtensions(GetFileExtensionsMap(), extensions);
    return extensions;
  }

  CoreObjectFactoryBase::MultimapType CRGRegistrationWrapperObjectFactory::GetFileExtensionsMap()
  {
    // The map is empty, so the extension string is built from no entries.
    return MultimapType();
  }

  std::string CRGRegistrationWrapperObjectFactory::GetSaveFileExtensions()
  {
    std::string extensions;
    CreateFileExtensions(GetSaveFileExtensionsMap(), extensions);
    return extensions;
  }

  CoreObjectFactoryBase::MultimapType CRGRegistrationWrapperObjectFactory::GetSaveFileExtensionsMap()
  {
    return MultimapType();
  }

  namespace
  {
    // Registered while the library is loaded.
    const RegisterCRGRegistrationWrapperObjectFactoryHelper registerCRGRegistrationWrapperObjectFactoryHelper;
  } // namespace
} // namespace vrex
