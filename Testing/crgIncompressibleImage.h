#ifndef CRG_INCOMPRESSIBLE_IMAGE_H
#define CRG_INCOMPRESSIBLE_IMAGE_H

// A 96 x 80 x 64 image of random shorts, which zlib cannot compress: its
// compressed files are about as large as its data, so the bytes a read takes
// (bytesReadByThisProcess) show how often a file was read.

#include "itkImage.h"
#include "itkImageRegionIterator.h"

#include <random>

namespace crg::testing
{
  inline itk::Image<short, 3>::Pointer incompressibleImage()
  {
    using ImageType = itk::Image<short, 3>;
    auto image = ImageType::New();
    image->SetRegions(itk::Size<3>{ { 96, 80, 64 } });
    image->Allocate();
    std::mt19937 random(12);
    for (itk::ImageRegionIterator<ImageType> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      it.Set(static_cast<short>(random()));
    }
    return image;
  }
}

#endif
