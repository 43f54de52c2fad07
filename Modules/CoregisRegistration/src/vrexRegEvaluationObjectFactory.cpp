/*
 * Supplies the 2D mapper for data nodes that hold a RegEvaluationObject; other slots, empty nodes
 * and other data get a null mapper. The static helper at the end creates one factory and registers
 * it with the core object factory during static initialization, then removes it on destruction.
 */
#include "vrexRegEvaluationObjectFactory.h"

#include "vrexRegEvaluationMapper2D.h"
#include "vrexRegistrationObjectFactoryHelpers.h"

#include <vrexBaseRenderer.h>
#include <vrexDataNode.h>

#include <cstring>

namespace vrex
{
  RegEvaluationObjectFactory::RegEvaluationObjectFactory() = default;
  RegEvaluationObjectFactory::~RegEvaluationObjectFactory() = default;

  Mapper::Pointer RegEvaluationObjectFactory::CreateMapper(DataNode* node, MapperSlotId slot)
  {
    if (slot != BaseRenderer::Standard2D)
      return nullptr;
    if (!node || !node->GetData())
      return nullptr;
    // The class name is compared as text, so a subclass reporting its own name gets no mapper.
    if (std::strcmp(node->GetData()->GetNameOfClass(), "RegEvaluationObject") != 0)
      return nullptr;
    // The temporary from New() lives until the statement ends, when mapper already holds its own
    // reference.
    Mapper::Pointer mapper = RegEvaluationMapper2D::New().GetPointer();
    mapper->SetDataNode(node);
    return mapper;
  }

  void RegEvaluationObjectFactory::SetDefaultProperties(DataNode*) {}

  std::string RegEvaluationObjectFactory::GetFileExtensions()
  {
    return m_ExternalFileExtensions;
  }

  CoreObjectFactoryBase::MultimapType RegEvaluationObjectFactory::GetFileExtensionsMap()
  {
    return MultimapType();
  }

  std::string RegEvaluationObjectFactory::GetSaveFileExtensions()
  {
    return m_ExternalFileExtensions;
  }

  CoreObjectFactoryBase::MultimapType RegEvaluationObjectFactory::GetSaveFileExtensionsMap()
  {
    return MultimapType();
  }

  namespace
  {
    // Registered while the library is loaded.
    const RegisterRegEvaluationObjectFactoryHelper registerRegEvaluationObjectFactoryHelper;
  } // namespace
} // namespace vrex
