/*
 * Words the refusals for images whose dimension or pixel type does not fit the wanted ITK image,
 * and instantiates ImageToItk for eight scalar pixel types in two, three and four dimensions. The
 * two texts are plain functions outside the template, so they are compiled once and not per
 * instantiation.
 */
#include "vrexImageToItk.h"

namespace vrex
{
namespace detail
{
std::string DimensionMismatchText(unsigned int imageDimension, unsigned int itkDimension)
{
  return "Cannot view an image of dimension " + std::to_string(imageDimension) + " as an ITK image of dimension " +
         std::to_string(itkDimension) + ".";
}

std::string PixelTypeMismatchText(const PixelType& imageType, const PixelType& itkType)
{
  return "Cannot view an image of pixel type " + imageType.GetTypeAsString() + " with " +
         std::to_string(imageType.GetNumberOfComponents()) + " component(s) as an ITK image of pixel type " +
         itkType.GetTypeAsString() + " with " + std::to_string(itkType.GetNumberOfComponents()) + " component(s).";
}
} // namespace detail

// One use instantiates three classes, so the eight uses below give 24. A pixel type without a line
// here gets no instantiation from this list.
#define VREX_IMAGETOITK_INSTANTIATE(T)                                                                                 \
  template class ImageToItk<itk::Image<T, 2>>;                                                                         \
  template class ImageToItk<itk::Image<T, 3>>;                                                                         \
  template class ImageToItk<itk::Image<T, 4>>;
VREX_IMAGETOITK_INSTANTIATE(int)
VREX_IMAGETOITK_INSTANTIATE(unsigned int)
VREX_IMAGETOITK_INSTANTIATE(short)
VREX_IMAGETOITK_INSTANTIATE(unsigned short)
VREX_IMAGETOITK_INSTANTIATE(char)
VREX_IMAGETOITK_INSTANTIATE(unsigned char)
VREX_IMAGETOITK_INSTANTIATE(double)
VREX_IMAGETOITK_INSTANTIATE(float)
} // namespace vrex
