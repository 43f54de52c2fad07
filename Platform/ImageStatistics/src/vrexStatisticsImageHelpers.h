#ifndef VREXSTATISTICSIMAGEHELPERS_H
#define VREXSTATISTICSIMAGEHELPERS_H

// Shared inside libVrexImageStatistics: grid checks, typed pixel access and
// mask images on an image's grid.

#include "vrexMaskGenerator.h"

#include <vrexException.h>
#include <vrexImage.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vrex
{
namespace statistics
{
// Calls function(static_cast<const T*>(nullptr)) with the C++ type T of the
// scalar component type; throws vrex::Exception for other types.
template <class Function>
void DispatchComponentType(itk::IOComponentEnum type, Function&& function)
{
  switch (type)
  {
    case itk::IOComponentEnum::UCHAR:
      return function(static_cast<const unsigned char*>(nullptr));
    case itk::IOComponentEnum::CHAR:
      return function(static_cast<const signed char*>(nullptr));
    case itk::IOComponentEnum::USHORT:
      return function(static_cast<const unsigned short*>(nullptr));
    case itk::IOComponentEnum::SHORT:
      return function(static_cast<const short*>(nullptr));
    case itk::IOComponentEnum::UINT:
      return function(static_cast<const unsigned int*>(nullptr));
    case itk::IOComponentEnum::INT:
      return function(static_cast<const int*>(nullptr));
    case itk::IOComponentEnum::ULONG:
      return function(static_cast<const unsigned long*>(nullptr));
    case itk::IOComponentEnum::LONG:
      return function(static_cast<const long*>(nullptr));
    case itk::IOComponentEnum::ULONGLONG:
      return function(static_cast<const unsigned long long*>(nullptr));
    case itk::IOComponentEnum::LONGLONG:
      return function(static_cast<const long long*>(nullptr));
    case itk::IOComponentEnum::FLOAT:
      return function(static_cast<const float*>(nullptr));
    case itk::IOComponentEnum::DOUBLE:
      return function(static_cast<const double*>(nullptr));
    default:
      vrexThrow() << "Pixels of component type " << PixelType::ComponentTypeToString(type) << " are not supported.";
  }
}

// Throws unless image is an initialised one-channel, one-component image;
// role names it in the text ("input image", "mask image").
void CheckScalarImage(const Image* image, const std::string& role);
// Throws unless other lies on image's grid: spatial dimension, size,
// spacing, origin and direction within 1e-6.
void CheckSameGrid(const Image* image, const Image* other, const std::string& role);
// Throws unless other has one time step or image's count.
void CheckTimeSteps(const Image* image, const Image* other, const std::string& role);
// The step of a mask with maskSteps steps that applies to the image's step t.
unsigned int MaskTimeStep(const Image* mask, unsigned int t);

// Voxels of one time step.
std::size_t VoxelsPerStep(const Image* image);
// Size of the image's axes (1 beyond the spatial dimension).
void SpatialSize(const Image* image, std::size_t size[3]);
// A zero mask image on the image's grid (one slice for a 2D image).
MaskGenerator::MaskImageType::Pointer NewMaskImage(const Image* image);
} // namespace statistics
} // namespace vrex

#endif
