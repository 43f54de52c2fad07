#ifndef VREXIMAGEBASEDPARAMETERIZATIONDELEGATE_H
#define VREXIMAGEBASEDPARAMETERIZATIONDELEGATE_H

#include "vrexValueBasedParameterizationDelegate.h"

#include <vrexImage.h>

#include <map>

namespace vrex
{
// Start values from images: parameter i takes the value of its start image
// at the world position of the current voxel of the fitted image (the
// nearest voxel of the start image, read as double from step 0), and keeps
// its scalar start value where no image is set or the position lies outside
// the start image. Without a reference geometry the index is used in the
// start image directly. Reads may run from many threads at once.
class VREXMODELFIT_EXPORT ImageBasedParameterizationDelegate : public ValueBasedParameterizationDelegate
{
public:
  vrexClassMacro(ImageBasedParameterizationDelegate, ValueBasedParameterizationDelegate);
  vrexNewMacro(Self);

  using ParameterIndexType = ParametersType::SizeValueType;

  // Replaces the start image of the parameter; throws vrex::Exception for
  // a null or uninitialised image.
  void AddInitialParameterImage(const Image* image, ParameterIndexType parameterIndex);

  ParametersType GetInitialParameterization(const IndexType& currentPosition) const override;
  ParametersType GetInitialParameterization(const IndexType& currentPosition,
                                            const BaseGeometry* referenceGeometry) const override;

protected:
  ImageBasedParameterizationDelegate();
  ~ImageBasedParameterizationDelegate() override;

private:
  std::map<ParameterIndexType, Image::ConstPointer> m_Images;
};
} // namespace vrex

#endif
