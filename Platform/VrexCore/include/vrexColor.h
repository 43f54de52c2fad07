#ifndef VREXCOLOR_H
#define VREXCOLOR_H

#include <itkRGBPixel.h>

namespace vrex
{
// Red, green, blue in [0, 1].
using Color = itk::RGBPixel<float>;
} // namespace vrex

#endif
