#ifndef VREXREGISTRATIONWRAPPERMAPPER2D_H
#define VREXREGISTRATIONWRAPPERMAPPER2D_H

#include "vrexRegistrationWrapperMapperBase.h"

namespace vrex
{
  // Draws the registration over the slice a 2D renderer shows: the whole
  // plane from its lower index bounds, with the in-plane point distance of
  // "coregis.RegVis.FOV.spacing"; rebuilt whenever the plane changes.
  class VREXCOREGISREGISTRATION_EXPORT VREXRegistrationWrapperMapper2D : public VREXRegistrationWrapperMapperBase
  {
  public:
    vrexClassMacro(VREXRegistrationWrapperMapper2D, VREXRegistrationWrapperMapperBase);
    vrexNewMacro(Self);

    bool GetGeometryDescription(BaseRenderer* renderer,
                                BaseGeometry::ConstPointer& gridDesc,
                                unsigned int& gridFrequ) const override;
    bool RendererGeometryIsOutdated(BaseRenderer* renderer, const itk::TimeStamp& time) const override;

  protected:
    VREXRegistrationWrapperMapper2D();
    ~VREXRegistrationWrapperMapper2D() override;
  };
} // namespace vrex

#endif
