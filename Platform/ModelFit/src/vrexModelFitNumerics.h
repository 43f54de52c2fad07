#ifndef VREXMODELFITNUMERICS_H
#define VREXMODELFITNUMERICS_H

#include <itkArray.h>

#include <cmath>

namespace vrex
{
namespace detail
{
inline bool AllFinite(const itk::Array<double>& values)
{
  for (unsigned int i = 0; i < values.GetSize(); ++i)
    if (!std::isfinite(values[i]))
      return false;
  return true;
}
} // namespace detail
} // namespace vrex

#endif
