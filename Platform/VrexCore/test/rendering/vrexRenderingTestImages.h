#ifndef VREXRENDERINGTESTIMAGES_H
#define VREXRENDERINGTESTIMAGES_H

// Real test volumes for the slicing and rendering tests, read with ITK: the
// three-slice proton-density brain of ITK's examples and the Colin27 head of
// mricron, downsampled and given a rotated direction.

#include "vrexImage.h"
#include "vrexImageCast.h"

#include <itkEuler3DTransform.h>
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkShrinkImageFilter.h>

#include <gtest/gtest.h>

#include <string>

namespace vrex::test
{
using ByteVolume = itk::Image<unsigned char, 3>;

inline ByteVolume::Pointer ReadByteVolume(const std::string& path)
{
  auto reader = itk::ImageFileReader<ByteVolume>::New();
  reader->SetFileName(path);
  reader->Update();
  return reader->GetOutput();
}

inline ByteVolume::Pointer BrainProtonDensity()
{
  return ReadByteVolume(VREX_BRAIN_PD3_FILE);
}

// Colin27 shrunk by the factor, with its direction rotated by the given
// angles (radians about x, y, z) and an origin off zero.
inline ByteVolume::Pointer Colin27(unsigned int factor = 4, double ax = 0.3, double ay = -0.2, double az = 0.5)
{
  auto shrink = itk::ShrinkImageFilter<ByteVolume, ByteVolume>::New();
  shrink->SetInput(ReadByteVolume(VREX_COLIN27_FILE));
  shrink->SetShrinkFactors(factor);
  shrink->Update();
  ByteVolume::Pointer image = shrink->GetOutput();
  image->DisconnectPipeline();
  auto rotation = itk::Euler3DTransform<double>::New();
  rotation->SetRotation(ax, ay, az);
  image->SetDirection(rotation->GetMatrix() * image->GetDirection());
  ByteVolume::PointType origin;
  origin[0] = -40.5;
  origin[1] = 12.25;
  origin[2] = 7.0;
  image->SetOrigin(origin);
  return image;
}

template <class TItkImage>
Image::Pointer ToVrex(const TItkImage* image)
{
  Image::Pointer out;
  CastToVrexImage(image, out);
  return out;
}
} // namespace vrex::test

#endif
