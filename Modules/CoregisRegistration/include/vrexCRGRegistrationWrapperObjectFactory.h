#ifndef VREXCRGREGISTRATIONWRAPPEROBJECTFACTORY_H
#define VREXCRGREGISTRATIONWRAPPEROBJECTFACTORY_H

#include "vrexCoregisRegistrationExports.h"

#include <vrexCoreObjectFactoryBase.h>

namespace vrex
{
  // Mappers of registration nodes for the core object factory: the 2D
  // (slot 1) and 3D (slot 2) registration mappers for data whose class name
  // is exactly "CRGRegistrationWrapper", and the generic mapper defaults for
  // nodes holding a registration. Declares no file extensions (registration
  // files are the registration IO module's business). The module registers
  // one instance with CoreObjectFactory while it is loaded.
  class VREXCOREGISREGISTRATION_EXPORT CRGRegistrationWrapperObjectFactory : public CoreObjectFactoryBase
  {
  public:
    vrexClassMacro(CRGRegistrationWrapperObjectFactory, CoreObjectFactoryBase);
    // Constructs directly, without asking ITK's object factory.
    itkFactorylessNewMacro(Self);

    Mapper::Pointer CreateMapper(DataNode* node, MapperSlotId slot) override;
    void SetDefaultProperties(DataNode* node) override;

    std::string GetFileExtensions() override;
    MultimapType GetFileExtensionsMap() override;
    std::string GetSaveFileExtensions() override;
    MultimapType GetSaveFileExtensionsMap() override;

  protected:
    CRGRegistrationWrapperObjectFactory();
    ~CRGRegistrationWrapperObjectFactory() override;
  };
} // namespace vrex

#endif
