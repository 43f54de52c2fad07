#ifndef VREXPIXELTYPE_H
#define VREXPIXELTYPE_H

#include "vrexCoreExports.h"

#include <itkCommonEnums.h>
#include <itkCovariantVector.h>
#include <itkDiffusionTensor3D.h>
#include <itkFixedArray.h>
#include <itkRGBAPixel.h>
#include <itkRGBPixel.h>
#include <itkSymmetricSecondRankTensor.h>
#include <itkVariableLengthVector.h>
#include <itkVector.h>

#include <complex>
#include <cstddef>
#include <string>
#include <type_traits>

namespace vrex
{
// The pixel type of an image channel: the pixel kind (scalar, rgb, vector
// ...), the component type and the number of components. Any ITK component
// type can be represented. Texts follow ITK's names: component types
// "short", "unsigned_char" ..., pixel kinds "scalar", "rgb", "vector" ....
class VREXCORE_EXPORT PixelType
{
public:
  PixelType(itk::IOPixelEnum pixelType, itk::IOComponentEnum componentType, std::size_t numberOfComponents);

  itk::IOPixelEnum GetPixelType() const { return m_PixelType; }
  itk::IOComponentEnum GetComponentType() const { return m_ComponentType; }
  std::size_t GetNumberOfComponents() const { return m_NumberOfComponents; }
  // Bits per element (one component).
  std::size_t GetBpe() const;
  // Bytes per pixel (all components).
  std::size_t GetSize() const;

  std::string GetComponentTypeAsString() const;
  std::string GetPixelTypeAsString() const;
  // "scalar (short)".
  std::string GetTypeAsString() const;

  bool operator==(const PixelType& other) const;
  bool operator!=(const PixelType& other) const { return !(*this == other); }

  static std::string ComponentTypeToString(itk::IOComponentEnum type);
  static std::string PixelKindToString(itk::IOPixelEnum type);
  static std::size_t ComponentSize(itk::IOComponentEnum type);

private:
  itk::IOPixelEnum m_PixelType;
  itk::IOComponentEnum m_ComponentType;
  std::size_t m_NumberOfComponents;
};

namespace detail
{
template <class T>
constexpr itk::IOComponentEnum ComponentEnumOf()
{
  using C = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<C, unsigned char>)
    return itk::IOComponentEnum::UCHAR;
  else if constexpr (std::is_same_v<C, char> || std::is_same_v<C, signed char>)
    return itk::IOComponentEnum::CHAR;
  else if constexpr (std::is_same_v<C, unsigned short>)
    return itk::IOComponentEnum::USHORT;
  else if constexpr (std::is_same_v<C, short>)
    return itk::IOComponentEnum::SHORT;
  else if constexpr (std::is_same_v<C, unsigned int>)
    return itk::IOComponentEnum::UINT;
  else if constexpr (std::is_same_v<C, int>)
    return itk::IOComponentEnum::INT;
  else if constexpr (std::is_same_v<C, unsigned long>)
    return itk::IOComponentEnum::ULONG;
  else if constexpr (std::is_same_v<C, long>)
    return itk::IOComponentEnum::LONG;
  else if constexpr (std::is_same_v<C, unsigned long long>)
    return itk::IOComponentEnum::ULONGLONG;
  else if constexpr (std::is_same_v<C, long long>)
    return itk::IOComponentEnum::LONGLONG;
  else if constexpr (std::is_same_v<C, float>)
    return itk::IOComponentEnum::FLOAT;
  else if constexpr (std::is_same_v<C, double>)
    return itk::IOComponentEnum::DOUBLE;
  else if constexpr (std::is_same_v<C, long double>)
    return itk::IOComponentEnum::LDOUBLE;
  else
    return itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE;
}

// Pixel kind, component type and component count of an ITK pixel type.
template <class TPixel, class = void>
struct PixelTraits
{
  static constexpr itk::IOPixelEnum Kind = itk::IOPixelEnum::SCALAR;
  using ComponentType = TPixel;
  static constexpr std::size_t Components = 1;
};
template <class T>
struct PixelTraits<itk::RGBPixel<T>>
{
  static constexpr itk::IOPixelEnum Kind = itk::IOPixelEnum::RGB;
  using ComponentType = T;
  static constexpr std::size_t Components = 3;
};
template <class T>
struct PixelTraits<itk::RGBAPixel<T>>
{
  static constexpr itk::IOPixelEnum Kind = itk::IOPixelEnum::RGBA;
  using ComponentType = T;
  static constexpr std::size_t Components = 4;
};
template <class T, unsigned int N>
struct PixelTraits<itk::Vector<T, N>>
{
  static constexpr itk::IOPixelEnum Kind = itk::IOPixelEnum::VECTOR;
  using ComponentType = T;
  static constexpr std::size_t Components = N;
};
template <class T, unsigned int N>
struct PixelTraits<itk::CovariantVector<T, N>>
{
  static constexpr itk::IOPixelEnum Kind = itk::IOPixelEnum::COVARIANTVECTOR;
  using ComponentType = T;
  static constexpr std::size_t Components = N;
};
template <class T, unsigned int N>
struct PixelTraits<itk::FixedArray<T, N>>
{
  static constexpr itk::IOPixelEnum Kind = itk::IOPixelEnum::FIXEDARRAY;
  using ComponentType = T;
  static constexpr std::size_t Components = N;
};
template <class T>
struct PixelTraits<itk::DiffusionTensor3D<T>>
{
  static constexpr itk::IOPixelEnum Kind = itk::IOPixelEnum::DIFFUSIONTENSOR3D;
  using ComponentType = T;
  static constexpr std::size_t Components = 6;
};
template <class T, unsigned int N>
struct PixelTraits<itk::SymmetricSecondRankTensor<T, N>>
{
  static constexpr itk::IOPixelEnum Kind = itk::IOPixelEnum::SYMMETRICSECONDRANKTENSOR;
  using ComponentType = T;
  static constexpr std::size_t Components = N * (N + 1) / 2;
};
// Images of variable-length vectors (itk::VectorImage) give their count at
// run time.
template <class T>
struct PixelTraits<itk::VariableLengthVector<T>>
{
  static constexpr itk::IOPixelEnum Kind = itk::IOPixelEnum::VECTOR;
  using ComponentType = T;
  static constexpr std::size_t Components = 0;
};
template <class T>
struct PixelTraits<std::complex<T>>
{
  static constexpr itk::IOPixelEnum Kind = itk::IOPixelEnum::COMPLEX;
  using ComponentType = T;
  static constexpr std::size_t Components = 2;
};
} // namespace detail

// The pixel type of TItkImage's pixels. For scalar pixels (and
// variable-length vectors) the component count is numberOfComponents, the
// kind stays that of the pixel: MakePixelType<itk::Image<short,3>>(3) is a
// three-component *scalar* type, which equals no real multi-component image
// (those are vector or rgb kinds), so only one-component scalar images match
// a scalar ITK image type. Composite pixels keep their own count.
template <class TItkImage>
PixelType MakePixelType(std::size_t numberOfComponents = 1)
{
  using Traits = detail::PixelTraits<typename TItkImage::PixelType>;
  const std::size_t components =
    (Traits::Kind == itk::IOPixelEnum::SCALAR || Traits::Components == 0) ? numberOfComponents : Traits::Components;
  return PixelType(Traits::Kind, detail::ComponentEnumOf<typename Traits::ComponentType>(), components);
}

// The pixel type of a scalar TItkImage (one component).
template <class TItkImage>
PixelType MakeScalarPixelType()
{
  return PixelType(itk::IOPixelEnum::SCALAR, detail::ComponentEnumOf<typename TItkImage::PixelType>(), 1);
}

// Pixel type from a component type, a pixel type and a component count.
template <class TComponent, class TPixel, std::size_t NComponents>
PixelType MakePixelType()
{
  return PixelType(detail::PixelTraits<TPixel>::Kind, detail::ComponentEnumOf<TComponent>(), NComponents);
}

// Pixel type of a plain pixel type (scalar or composite).
template <class TPixel>
PixelType MakePixelTypeOfPixel()
{
  using Traits = detail::PixelTraits<TPixel>;
  return PixelType(Traits::Kind, detail::ComponentEnumOf<typename Traits::ComponentType>(), Traits::Components);
}
} // namespace vrex

#endif
