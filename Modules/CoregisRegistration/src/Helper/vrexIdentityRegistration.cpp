#include "vrexIdentityRegistration.h"

#include "crgDummyImageRegistrationAlgorithm.h"
#include "vrexDummyRegIDPolicy.h"

namespace vrex
{
  CRGRegistrationWrapper::Pointer GenerateIdentityRegistration3D()
  {
    using ImageType = itk::Image<float, 3>;
    using AlgorithmType = crg::algorithm::DummyImageRegistrationAlgorithm<ImageType, ImageType, DummyRegIDPolicy>;

    auto algorithm = AlgorithmType::New();
    // The algorithm never looks at its images: an empty image serves on both sides.
    auto image = ImageType::New();
    image->Allocate();
    algorithm->setTargetImage(image);
    algorithm->setMovingImage(image);

    auto registration = algorithm->getRegistration();
    return CRGRegistrationWrapper::New(registration);
  }
} // namespace vrex
