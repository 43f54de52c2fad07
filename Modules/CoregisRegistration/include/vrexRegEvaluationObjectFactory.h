#ifndef VREXREGEVALUATIONOBJECTFACTORY_H
#define VREXREGEVALUATIONOBJECTFACTORY_H

#include "vrexCoregisRegistrationExports.h"

#include <vrexCoreObjectFactoryBase.h>

#include <string>

namespace vrex
{
  // The evaluation mapper (slot 1 only) for data whose class name is exactly
  // "RegEvaluationObject", for the core object factory. Sets no defaults: the
  // views that create evaluation nodes call
  // RegEvaluationMapper2D::SetDefaultProperties themselves. Declares no file
  // extensions. The module registers one instance while it is loaded.
  class VREXCOREGISREGISTRATION_EXPORT RegEvaluationObjectFactory : public CoreObjectFactoryBase
  {
  public:
    vrexClassMacro(RegEvaluationObjectFactory, CoreObjectFactoryBase);
    // Asks ITK's object factory for an override first.
    vrexNewMacro(Self);

    Mapper::Pointer CreateMapper(DataNode* node, MapperSlotId slot) override;
    void SetDefaultProperties(DataNode* node) override;

    std::string GetFileExtensions() override;
    MultimapType GetFileExtensionsMap() override;
    std::string GetSaveFileExtensions() override;
    MultimapType GetSaveFileExtensionsMap() override;

  protected:
    RegEvaluationObjectFactory();
    ~RegEvaluationObjectFactory() override;

  private:
    // Never set: the factory reads and writes no files.
    std::string m_ExternalFileExtensions;
  };
} // namespace vrex

#endif
