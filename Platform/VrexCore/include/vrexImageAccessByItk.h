#ifndef VREXIMAGEACCESSBYITK_H
#define VREXIMAGEACCESSBYITK_H

#include "vrexImageCast.h"
#include "vrexImageToItk.h"

#include <string>

namespace vrex
{
template <class... T>
struct PixelTypeList
{
};
template <unsigned int... D>
struct DimensionList
{
};

// The pixel types that typed image access tries, in this order.
using DefaultAccessPixelTypes = PixelTypeList<int, unsigned int, short, unsigned short, char, unsigned char, double, float>;

// "(int)( unsigned int)( short)( unsigned short)( char)( unsigned char)(double)( float)".
VREXCORE_EXPORT extern const char* const AccessByItkPixelTypeListText;

namespace detail
{
template <class T>
const char* AccessTypeName()
{
  if constexpr (std::is_same_v<T, int>)
    return "int";
  else if constexpr (std::is_same_v<T, unsigned int>)
    return "unsigned int";
  else if constexpr (std::is_same_v<T, short>)
    return "short";
  else if constexpr (std::is_same_v<T, unsigned short>)
    return "unsigned short";
  else if constexpr (std::is_same_v<T, char>)
    return "char";
  else if constexpr (std::is_same_v<T, unsigned char>)
    return "unsigned char";
  else if constexpr (std::is_same_v<T, double>)
    return "double";
  else if constexpr (std::is_same_v<T, float>)
    return "float";
  else if constexpr (std::is_same_v<T, long>)
    return "long";
  else if constexpr (std::is_same_v<T, unsigned long>)
    return "unsigned long";
  else
    return "?";
}

template <class... T>
std::string PixelListText(PixelTypeList<T...>)
{
  if constexpr (std::is_same_v<PixelTypeList<T...>, DefaultAccessPixelTypes>)
    return AccessByItkPixelTypeListText;
  else
    return ((std::string("(") + AccessTypeName<T>() + ")") + ...);
}

template <unsigned int... D>
std::string DimensionListText(DimensionList<D...>)
{
  return ((std::string("(") + std::to_string(D) + ")") + ...);
}

template <unsigned int... D>
bool ContainsDimension(DimensionList<D...>, unsigned int dimension)
{
  return ((D == dimension) || ...);
}

template <unsigned int D, class Functor, class... T>
bool TryPixelTypes(const Image* image, const PixelType& type, Functor& functor, PixelTypeList<T...>)
{
  bool done = false;
  (void)((!done && type == MakePixelType<itk::Image<T, D>>(1) &&
          (functor(detail::MakeItkView<itk::Image<T, D>>(image, 0).GetPointer()), done = true)) ||
         ...);
  return done;
}

template <class PixelList, class Functor, unsigned int... D>
bool TryDimensions(const Image* image, const PixelType& type, Functor& functor, DimensionList<D...>)
{
  bool done = false;
  (void)((!done && image->GetDimension() == D && (done = TryPixelTypes<D>(image, type, functor, PixelList()))) || ...);
  return done;
}
} // namespace detail

// Calls functor(itk::Image<T, D>* view) with a view (no copy) of channel 0,
// for the first pixel type T of PixelList that is the image's
// (one-component scalar) type and the dimension D of DimList that is the
// image's. Throws AccessByItkException with
//   "Dimension " d " is not in " "(2)(3)"                  (no such D), or
//   "Pixel type " GetPixelTypeAsString() " is not in " the list text.
template <class PixelList = DefaultAccessPixelTypes, class DimList = DimensionList<2, 3>, class Functor>
void AccessByItk(const Image* image, Functor&& functor)
{
  if (!image || !image->IsInitialized())
    throw AccessByItkException("Cannot access a null or uninitialised image.");
  if (!detail::ContainsDimension(DimList(), image->GetDimension()))
    throw AccessByItkException("Dimension " + std::to_string(image->GetDimension()) + " is not in " +
                               detail::DimensionListText(DimList()));
  const PixelType type = image->GetPixelType(0);
  if (!detail::TryDimensions<PixelList>(image, type, functor, DimList()))
    throw AccessByItkException("Pixel type " + type.GetPixelTypeAsString() + " is not in " +
                               detail::PixelListText(PixelList()));
}
} // namespace vrex

#endif
