/*
 * Gives access to the pixels of an image, as whole blocks or as single values. The two accessor
 * classes settle which block is meant, and the write accessor also marks the image as modified
 * when it ends. The two functions turn a 3D index into a position in a block where the first axis
 * runs fastest and the components of a pixel lie side by side. One prints all components of a
 * pixel as text, the other returns one component as a double after checking the block against the
 * image.
 */
#include "vrexImageReadAccessor.h"

#include "vrexImagePixelReadAccessor.h"

#include <locale>
#include <sstream>

namespace vrex
{
ImageReadAccessor::ImageReadAccessor(const Image* image, const ImageDataItem* item)
  : m_Image(image)
{
  if (!image || !image->IsInitialized())
    vrexThrow() << "Cannot read the pixels of a null or uninitialised image.";
  // Without an explicit item the accessor falls back to the image's first volume.
  m_Item = item ? item : image->GetVolumeData(0, 0).GetPointer();
}

ImageReadAccessor::~ImageReadAccessor() = default;

ImageWriteAccessor::ImageWriteAccessor(Image* image, const ImageDataItem* item)
  : m_Image(image)
{
  if (!image || !image->IsInitialized())
    vrexThrow() << "Cannot write the pixels of a null or uninitialised image.";
  m_Item = item ? item : image->GetVolumeData(0, 0).GetPointer();
}

ImageWriteAccessor::~ImageWriteAccessor()
{
  // Runs once, when the accessor ends, whether or not a pixel was written; code that compares
  // modification times sees the change only from then on. The image cannot be null here, because a
  // constructor that throws leaves no object to destroy.
  m_Image->Modified();
}

namespace
{
template <class T>
void AppendComponents(std::ostream& stream, const void* data, std::size_t first, std::size_t count)
{
  // first counts components, not pixels.
  const T* values = static_cast<const T*>(data) + first;
  for (std::size_t c = 0; c < count; ++c)
  {
    if (c > 0)
      stream << ", ";
    // Streams print one-byte types as characters; the cast makes the value 65 appear as 65 and not
    // as A.
    if constexpr (sizeof(T) == 1)
      stream << static_cast<int>(values[c]);
    else
      stream << values[c];
  }
}
} // namespace

// Reads from the first volume only and gives text such as "(12, 7, 255)"; a single component is
// put in parentheses as well. Floating-point values have the stream's default six significant
// digits, so 0.1234567 shows as 0.123457.
std::string ConvertCompositePixelValueToString(const Image* image, const itk::Index<3>& index)
{
  if (!image || !image->IsInitialized())
    vrexThrow() << "Cannot read a pixel of a null or uninitialised image.";
  // stride is the number of pixels one step along the current axis skips. In a 10x5x4 image, index
  // (2,3,1) gives 2 + 3*10 + 1*50 = 82.
  std::size_t offset = 0, stride = 1;
  for (unsigned int i = 0; i < 3; ++i)
  {
    // Axes the image does not have count as size 1, so a 2D image accepts only 0 as the third
    // index.
    const std::size_t size = i < image->GetSpatialDimension() ? image->GetDimension(static_cast<int>(i)) : 1;
    if (index[i] < 0 || static_cast<std::size_t>(index[i]) >= size)
      vrexThrow() << "The index " << index << " lies outside the image.";
    offset += static_cast<std::size_t>(index[i]) * stride;
    stride *= size;
  }
  const PixelType type = image->GetPixelType(0);
  const std::size_t components = type.GetNumberOfComponents();
  auto item = image->GetVolumeData(0, 0);
  std::ostringstream stream;
  // The classic locale keeps the decimal point and leaves out digit grouping, whatever the
  // program's global locale is.
  stream.imbue(std::locale::classic());
  stream << "(";
  // With three components, pixel 82 starts at value 246.
  const std::size_t first = offset * components;
  switch (type.GetComponentType())
  {
    case itk::IOComponentEnum::UCHAR:
      AppendComponents<unsigned char>(stream, item->GetData(), first, components);
      break;
    case itk::IOComponentEnum::CHAR:
      AppendComponents<signed char>(stream, item->GetData(), first, components);
      break;
    case itk::IOComponentEnum::USHORT:
      AppendComponents<unsigned short>(stream, item->GetData(), first, components);
      break;
    case itk::IOComponentEnum::SHORT:
      AppendComponents<short>(stream, item->GetData(), first, components);
      break;
    case itk::IOComponentEnum::UINT:
      AppendComponents<unsigned int>(stream, item->GetData(), first, components);
      break;
    case itk::IOComponentEnum::INT:
      AppendComponents<int>(stream, item->GetData(), first, components);
      break;
    case itk::IOComponentEnum::ULONG:
      AppendComponents<unsigned long>(stream, item->GetData(), first, components);
      break;
    case itk::IOComponentEnum::LONG:
      AppendComponents<long>(stream, item->GetData(), first, components);
      break;
    case itk::IOComponentEnum::FLOAT:
      AppendComponents<float>(stream, item->GetData(), first, components);
      break;
    case itk::IOComponentEnum::DOUBLE:
      AppendComponents<double>(stream, item->GetData(), first, components);
      break;
    // Component types without a case, such as the long long ones, end here.
    default:
      vrexThrow() << "Cannot show pixels of component type " << type.GetComponentTypeAsString() << ".";
  }
  stream << ")";
  return stream.str();
}

// Returns one component of one pixel in the given volume. The checks run from the image to the
// volume, the index and the component, and each throws before anything is read. The conversion to
// double is exact only up to 2^53 in magnitude for 64-bit integers.
template <class TComponent>
double ReadPixelComponent(const Image* image,
                          const ImageDataItem* volume,
                          const itk::Index<3>& index,
                          unsigned int component)
{
  if (!image || !image->IsInitialized())
    vrexThrow() << "Cannot read a pixel of a null or uninitialised image.";
  const PixelType type = image->GetPixelType(0);
  // The block is later cast to TComponent, so the type must match the image's component type;
  // values of another type are not converted.
  if (type.GetComponentType() != detail::ComponentEnumOf<TComponent>())
    vrexThrow() << "Cannot read components of type "
                << PixelType::ComponentTypeToString(detail::ComponentEnumOf<TComponent>())
                << " from an image of type " << type.GetTypeAsString() << ".";
  if (image->GetSpatialDimension() > 3)
    vrexThrow() << "Cannot read a pixel of a " << image->GetSpatialDimension() << "-dimensional volume.";
  std::size_t size[3];
  for (unsigned int i = 0; i < 3; ++i)
    size[i] = i < image->GetSpatialDimension() ? image->GetDimension(static_cast<int>(i)) : 1;
  // The bounds checks below use the image's sizes, so the volume must hold exactly that many
  // pixels of that type for them to protect the read.
  if (!volume || volume->GetPixelType() != type || volume->GetNumberOfPixels() != size[0] * size[1] * size[2])
    vrexThrow() << "The volume does not hold one " << size[0] << " x " << size[1] << " x " << size[2]
                << " volume of the image's pixel type.";
  for (unsigned int i = 0; i < 3; ++i)
  {
    if (index[i] < 0 || static_cast<std::size_t>(index[i]) >= size[i])
      vrexThrow() << "The index " << index << " lies outside the image.";
  }
  const std::size_t components = type.GetNumberOfComponents();
  if (component >= components)
    vrexThrow() << "The component " << component << " does not exist in pixels of " << components
                << " component(s).";
  // This is the same position as in ConvertCompositePixelValueToString, in nested form: for sizes
  // 10 and 5, index (2,3,1) gives 2 + 10*(3 + 5*1) = 82. Component 1 of a three-component pixel is
  // then value 3*82 + 1 = 247.
  const std::size_t pixel = static_cast<std::size_t>(index[0]) +
                            size[0] * (static_cast<std::size_t>(index[1]) + size[1] * static_cast<std::size_t>(index[2]));
  return static_cast<double>(static_cast<const TComponent*>(volume->GetData())[components * pixel + component]);
}

// The template's body is in this source file, so other files can link only to the instances listed
// here; a further component type needs its own line.
#define VREX_READ_PIXEL_COMPONENT_INSTANCE(T)                                                                      \
  template VREXCORE_EXPORT double ReadPixelComponent<T>(const Image*, const ImageDataItem*, const itk::Index<3>&, \
                                                        unsigned int);
VREX_READ_PIXEL_COMPONENT_INSTANCE(char)
VREX_READ_PIXEL_COMPONENT_INSTANCE(signed char)
VREX_READ_PIXEL_COMPONENT_INSTANCE(unsigned char)
VREX_READ_PIXEL_COMPONENT_INSTANCE(short)
VREX_READ_PIXEL_COMPONENT_INSTANCE(unsigned short)
VREX_READ_PIXEL_COMPONENT_INSTANCE(int)
VREX_READ_PIXEL_COMPONENT_INSTANCE(unsigned int)
VREX_READ_PIXEL_COMPONENT_INSTANCE(long)
VREX_READ_PIXEL_COMPONENT_INSTANCE(unsigned long)
VREX_READ_PIXEL_COMPONENT_INSTANCE(long long)
VREX_READ_PIXEL_COMPONENT_INSTANCE(unsigned long long)
VREX_READ_PIXEL_COMPONENT_INSTANCE(float)
VREX_READ_PIXEL_COMPONENT_INSTANCE(double)
VREX_READ_PIXEL_COMPONENT_INSTANCE(long double)
#undef VREX_READ_PIXEL_COMPONENT_INSTANCE
} // namespace vrex
