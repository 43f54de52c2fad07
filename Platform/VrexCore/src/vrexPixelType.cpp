/*
 * Describes a pixel by its ITK pixel kind, component type and number of components, and derives
 * sizes and names from these three. The static functions map the ITK enumerators, and the member
 * functions apply them to the stored values. An enumerator without a case gives size 0 or the text
 * "unknown" instead of an error.
 */
#include "vrexPixelType.h"

#include "vrexException.h"

namespace vrex
{
// Stores the values as given; the pixel kind does not restrict the number of components.
PixelType::PixelType(itk::IOPixelEnum pixelType, itk::IOComponentEnum componentType, std::size_t numberOfComponents)
  : m_PixelType(pixelType)
  , m_ComponentType(componentType)
  , m_NumberOfComponents(numberOfComponents)
{
}

// Bytes of one component. A result of 0 marks a type without a case, so check for it before
// dividing by a size.
std::size_t PixelType::ComponentSize(itk::IOComponentEnum type)
{
  switch (type)
  {
    case itk::IOComponentEnum::UCHAR:
    case itk::IOComponentEnum::CHAR:
      return 1;
    case itk::IOComponentEnum::USHORT:
    case itk::IOComponentEnum::SHORT:
      return 2;
    case itk::IOComponentEnum::UINT:
    case itk::IOComponentEnum::INT:
    case itk::IOComponentEnum::FLOAT:
      return 4;
    case itk::IOComponentEnum::ULONG:
    case itk::IOComponentEnum::LONG:
      // Platform-dependent: long has 8 bytes on 64-bit Linux but 4 on 64-bit Windows.
      return sizeof(long);
    case itk::IOComponentEnum::ULONGLONG:
    case itk::IOComponentEnum::LONGLONG:
      return sizeof(long long);
    case itk::IOComponentEnum::DOUBLE:
      return 8;
    case itk::IOComponentEnum::LDOUBLE:
      // Also differs between platforms and includes padding bytes, if there are any.
      return sizeof(long double);
    default:
      return 0;
  }
}

// Bits of a single component, not of the whole pixel: three UCHAR components give 8 here, while
// GetSize gives 3.
std::size_t PixelType::GetBpe() const
{
  return 8 * ComponentSize(m_ComponentType);
}

// Bytes of the whole pixel: three SHORT components give 2 * 3 = 6. An unknown component type makes
// this 0 for any count.
std::size_t PixelType::GetSize() const
{
  return ComponentSize(m_ComponentType) * m_NumberOfComponents;
}

// None of these names contains a space, so in GetTypeAsString the first space ends the pixel kind.
std::string PixelType::ComponentTypeToString(itk::IOComponentEnum type)
{
  switch (type)
  {
    case itk::IOComponentEnum::UCHAR:
      return "unsigned_char";
    case itk::IOComponentEnum::CHAR:
      return "char";
    case itk::IOComponentEnum::USHORT:
      return "unsigned_short";
    case itk::IOComponentEnum::SHORT:
      return "short";
    case itk::IOComponentEnum::UINT:
      return "unsigned_int";
    case itk::IOComponentEnum::INT:
      return "int";
    case itk::IOComponentEnum::ULONG:
      return "unsigned_long";
    case itk::IOComponentEnum::LONG:
      return "long";
    case itk::IOComponentEnum::ULONGLONG:
      return "unsigned_long_long";
    case itk::IOComponentEnum::LONGLONG:
      return "long_long";
    case itk::IOComponentEnum::FLOAT:
      return "float";
    case itk::IOComponentEnum::DOUBLE:
      return "double";
    case itk::IOComponentEnum::LDOUBLE:
      return "long_double";
    default:
      return "unknown";
  }
}

std::string PixelType::PixelKindToString(itk::IOPixelEnum type)
{
  switch (type)
  {
    case itk::IOPixelEnum::SCALAR:
      return "scalar";
    case itk::IOPixelEnum::RGB:
      return "rgb";
    case itk::IOPixelEnum::RGBA:
      return "rgba";
    case itk::IOPixelEnum::OFFSET:
      return "offset";
    case itk::IOPixelEnum::VECTOR:
      return "vector";
    case itk::IOPixelEnum::POINT:
      return "point";
    case itk::IOPixelEnum::COVARIANTVECTOR:
      return "covariant_vector";
    case itk::IOPixelEnum::SYMMETRICSECONDRANKTENSOR:
      return "symmetric_second_rank_tensor";
    case itk::IOPixelEnum::DIFFUSIONTENSOR3D:
      return "diffusion_tensor_3D";
    case itk::IOPixelEnum::COMPLEX:
      return "complex";
    case itk::IOPixelEnum::FIXEDARRAY:
      return "fixed_array";
    case itk::IOPixelEnum::ARRAY:
      return "array";
    case itk::IOPixelEnum::MATRIX:
      return "matrix";
    case itk::IOPixelEnum::VARIABLELENGTHVECTOR:
      return "variable_length_vector";
    case itk::IOPixelEnum::VARIABLESIZEMATRIX:
      return "variable_size_matrix";
    default:
      return "unknown";
  }
}

std::string PixelType::GetComponentTypeAsString() const
{
  return ComponentTypeToString(m_ComponentType);
}

std::string PixelType::GetPixelTypeAsString() const
{
  return PixelKindToString(m_PixelType);
}

// Gives, for example, "rgb (unsigned_char)". The number of components is missing from the text, so
// unequal pixel types can share it.
std::string PixelType::GetTypeAsString() const
{
  return GetPixelTypeAsString() + " (" + GetComponentTypeAsString() + ")";
}

// All three values must agree: a scalar and a one-component vector of the same type differ,
// although their sizes are equal.
bool PixelType::operator==(const PixelType& other) const
{
  return m_PixelType == other.m_PixelType && m_ComponentType == other.m_ComponentType &&
         m_NumberOfComponents == other.m_NumberOfComponents;
}
} // namespace vrex
