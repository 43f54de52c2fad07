#ifndef VREXREGISTRATIONWRAPPERMAPPER3D_H
#define VREXREGISTRATIONWRAPPERMAPPER3D_H

#include "vrexRegistrationWrapperMapperBase.h"

namespace vrex
{
  // Draws the registration over the field of view of the node's
  // "coregis.RegVis.FOV.*" keys; camera changes never rebuild it.
  class VREXCOREGISREGISTRATION_EXPORT VREXRegistrationWrapperMapper3D : public VREXRegistrationWrapperMapperBase
  {
  public:
    vrexClassMacro(VREXRegistrationWrapperMapper3D, VREXRegistrationWrapperMapperBase);
    vrexNewMacro(Self);

    bool GetGeometryDescription(BaseRenderer* renderer,
                                BaseGeometry::ConstPointer& gridDesc,
                                unsigned int& gridFrequ) const override;
    bool RendererGeometryIsOutdated(BaseRenderer* renderer, const itk::TimeStamp& time) const override;

  protected:
    VREXRegistrationWrapperMapper3D();
    ~VREXRegistrationWrapperMapper3D() override;
  };
} // namespace vrex

#endif
