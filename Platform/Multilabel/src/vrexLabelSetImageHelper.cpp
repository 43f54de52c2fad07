/*
 * Converts scalar images into label sets and extracts single labels from label sets as mask
 * images. Conversion checks the input, then takes one time step at a time, choosing by component
 * type a template that copies each pixel into the label buffer and flags its value. After the last
 * time step the flags become the label list, so only nonzero values that occur get a label.
 * Refusals share one prefix naming the image, by which the outer function tells finished messages
 * from those it must complete. Mask creation does not depend on this path.
 */
#include "vrexLabelSetImageHelper.h"

#include <vrexException.h>
#include <vrexImageReadAccessor.h>
#include <vrexMemoryLimit.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <sstream>
#include <type_traits>
#include <vector>

namespace vrex
{
namespace
{
// Reads the layer's buffer as LabelValueType without checking, so the caller must have verified
// the pixel type. Pixels equal to value become inside and the others 0: with value 7 and inside 1,
// the pixels 0, 7, 3 become 0, 1, 0.
template <class TMaskPixel>
Image::Pointer Mask(const LabelSetImage* labelSet, unsigned int layer, LabelSetImage::LabelValueType value,
                    TMaskPixel inside)
{
  auto mask = Image::New();
  mask->Initialize(MakePixelTypeOfPixel<TMaskPixel>(), *labelSet->GetTimeGeometry(), 1,
                   static_cast<int>(labelSet->GetTimeSteps()));
  for (int t = 0; t < static_cast<int>(labelSet->GetTimeSteps()); ++t)
  {
    const ImageDataItem::Pointer volume = labelSet->GetLayerVolumeData(layer, t);
    const auto* labels = static_cast<const LabelSetImage::LabelValueType*>(volume->GetData());
    std::vector<TMaskPixel> pixels(volume->GetNumberOfPixels());
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = labels[i] == value ? inside : TMaskPixel(0);
    mask->SetVolume(pixels.data(), t);
  }
  return mask;
}

// The beginning of every refusal of the conversion, which names the image.
std::string Refusal(const std::string& name)
{
  return "\"" + name + "\" cannot become a segmentation";
}

// Which label values occur: one flag per possible value (bytes, not bits,
// as they are set once a pixel).
using ValuesPresent = std::vector<unsigned char>;

// Whether a value of T is a label value (a whole number from 0 to the
// largest label value); integers need no rounding test.
template <class T>
bool IsLabelValue(T value)
{
  constexpr auto largest = std::numeric_limits<LabelSetImage::LabelValueType>::max();
  // In the floating-point branch NaN fails the comparisons and 2.5 fails the floor test, so both
  // are refused, while 3.0 passes.
  if constexpr (std::is_integral<T>::value)
  {
    // The sign test must come before the cast: as unsigned, a 16-bit -1 would read as 65535.
    if constexpr (std::is_signed<T>::value)
      return value >= 0 && static_cast<std::make_unsigned_t<T>>(value) <= largest;
    else
      return value <= largest;
  }
  else
    return value >= T(0) && value <= T(largest) && std::floor(value) == value;
}

// The label values of one volume of component type T, written into labels,
// and the values seen marked in present; throws at the first value that is
// no whole number from 0 to the largest label value.
template <class T>
void LabelValuesOf(const void* data, std::size_t count, LabelSetImage::LabelValueType* labels, ValuesPresent& present,
                   const std::string& name, int t)
{
  const auto* values = static_cast<const T*>(data);
  for (std::size_t i = 0; i < count; ++i)
  {
    if (!IsLabelValue(values[i]))
    {
      std::ostringstream text;
      // Seventeen significant digits identify a double, so a value just off a whole number is not
      // printed as that whole number.
      text.precision(17);
      text << Refusal(name) << ": it holds the value " << static_cast<double>(values[i])
           << " (pixel " << i << " of time step " << t
           << "), and a mask or label image holds only whole numbers from 0 to "
           << static_cast<unsigned int>(std::numeric_limits<LabelSetImage::LabelValueType>::max()) << ".";
      vrexThrow() << text.str();
    }
    // The cast loses nothing, as the test above let through only whole numbers in range. That also
    // keeps the index into present valid, since Convert sizes it to the largest label value plus
    // one.
    labels[i] = static_cast<LabelSetImage::LabelValueType>(values[i]);
    present[labels[i]] = 1;
  }
}

// One time step of image converted into the same time step of labelSet.
void LabelValuesOfVolume(const Image* image, int t, LabelSetImage* labelSet, ValuesPresent& present,
                         const std::string& name)
{
  const ImageDataItem::Pointer volume = image->GetVolumeData(t);
  ImageReadAccessor access(image, volume);
  const std::size_t count = volume->GetNumberOfPixels();
  const ImageDataItem::Pointer target = labelSet->GetVolumeData(t);
  auto* labels = static_cast<LabelSetImage::LabelValueType*>(target->GetData());
  const void* data = access.GetData();
  switch (image->GetPixelType(0).GetComponentType())
  {
    case itk::IOComponentEnum::UCHAR: return LabelValuesOf<std::uint8_t>(data, count, labels, present, name, t);
    case itk::IOComponentEnum::CHAR: return LabelValuesOf<std::int8_t>(data, count, labels, present, name, t);
    case itk::IOComponentEnum::USHORT: return LabelValuesOf<std::uint16_t>(data, count, labels, present, name, t);
    case itk::IOComponentEnum::SHORT: return LabelValuesOf<std::int16_t>(data, count, labels, present, name, t);
    case itk::IOComponentEnum::UINT: return LabelValuesOf<std::uint32_t>(data, count, labels, present, name, t);
    case itk::IOComponentEnum::INT: return LabelValuesOf<std::int32_t>(data, count, labels, present, name, t);
    // The width of long depends on the platform, so these two cases use the C++ type itself and
    // not one of fixed width.
    case itk::IOComponentEnum::ULONG: return LabelValuesOf<unsigned long>(data, count, labels, present, name, t);
    case itk::IOComponentEnum::LONG: return LabelValuesOf<long>(data, count, labels, present, name, t);
    case itk::IOComponentEnum::ULONGLONG:
      return LabelValuesOf<unsigned long long>(data, count, labels, present, name, t);
    case itk::IOComponentEnum::LONGLONG: return LabelValuesOf<long long>(data, count, labels, present, name, t);
    case itk::IOComponentEnum::FLOAT: return LabelValuesOf<float>(data, count, labels, present, name, t);
    case itk::IOComponentEnum::DOUBLE: return LabelValuesOf<double>(data, count, labels, present, name, t);
    default:
      vrexThrow() << Refusal(name) << ": its pixel type " << image->GetPixelType(0).GetTypeAsString()
                  << " is no scalar number.";
  }
}

// Expects an image that ConvertImageToLabelSetImage has checked. A bad pixel ends the work by
// exception, so a partly filled label set never reaches the caller.
LabelSetImage::Pointer Convert(const Image* image, const std::string& name)
{
  // The label buffer is all the conversion allocates: the values go from the
  // image straight into it.
  double pixels = static_cast<double>(image->GetTimeSteps());
  // Counted in double because an integer product could wrap around for huge sizes. An image of 512
  // x 512 x 100 with 2 time steps gives 52,428,800 pixels.
  for (unsigned int axis = 0; axis < image->GetSpatialDimension(); ++axis)
    pixels *= image->GetDimension(static_cast<int>(axis));
  CheckMemoryFor(pixels * sizeof(LabelSetImage::LabelValueType), Refusal(name) + ": its label image");
  auto labelSet = LabelSetImage::New();
  labelSet->Initialize(image);
  ValuesPresent present(std::size_t(std::numeric_limits<LabelSetImage::LabelValueType>::max()) + 1, 0);
  for (int t = 0; t < static_cast<int>(image->GetTimeSteps()); ++t)
    LabelValuesOfVolume(image, t, labelSet, present, name);
  LabelSetImage::ConstLabelVector labels;
  // Starts at 1 because 0 is the background and gets no label. The order is ascending: the pixels
  // 5, 0, 2 give "Label 2" and then "Label 5".
  for (std::size_t value = 1; value < present.size(); ++value)
    if (present[value])
    {
      const auto labelValue = static_cast<LabelSetImage::LabelValueType>(value);
      labels.push_back(Label::New(labelValue, "Label " + std::to_string(value)).GetPointer());
    }
  labelSet->ReplaceGroupLabels(0, labels);
  // An image of zeros leaves the list empty, where front() would be undefined. Otherwise the
  // smallest value present becomes the active label.
  if (!labels.empty())
    labelSet->SetActiveLabel(labels.front()->GetValue());
  return labelSet;
}
} // namespace

LabelSetImage::Pointer ConvertImageToLabelSetImage(const Image* image, const std::string& name)
{
  const std::string refusal = Refusal(name);
  if (!image || !image->IsInitialized())
    vrexThrow() << refusal << ": it holds no image.";
  // LabelValuesOf reads exactly one number per pixel, so pixels with several components, such as
  // RGB, must be refused before it runs.
  if (image->GetNumberOfChannels() != 1 || image->GetPixelType(0).GetNumberOfComponents() != 1)
    vrexThrow() << refusal << ": its pixel type " << image->GetPixelType(0).GetTypeAsString() << " with "
                << image->GetNumberOfChannels() << " channel(s) is no scalar number.";
  try
  {
    return Convert(image, name);
  }
  catch (const Exception& e)
  {
    // The refusals of the label set (its geometry, say) do not know the image.
    const std::string text = e.GetDescription();
    // Messages raised with Refusal already name the image and go on unchanged; adding the prefix
    // again would name it twice.
    if (text.compare(0, refusal.size(), refusal) == 0)
      throw;
    vrexThrow() << refusal << ": " << text;
  }
  catch (const std::bad_alloc&)
  {
    // An allocation can still fail after CheckMemoryFor has let the conversion start.
    vrexThrow() << refusal << ": its label image needs more memory than this program may still take "
                << MemoryFiguresText() << ".";
  }
}

Image::Pointer CreateLabelMask(const LabelSetImage* labelSetImage,
                               LabelSetImage::LabelValueType labelValue,
                               bool createBinaryMap)
{
  if (!labelSetImage || !labelSetImage->IsInitialized())
    vrexThrow() << "Cannot create a label mask of a null or uninitialised label set.";
  // Mask casts the raw buffer to label values, which holds only for this pixel type.
  if (labelSetImage->GetNumberOfChannels() != 1 ||
      labelSetImage->GetPixelType(0) != LabelSetImage::GetLabelPixelType())
    vrexThrow() << "Cannot create a label mask of a label set of pixel type "
                << labelSetImage->GetPixelType(0).GetTypeAsString() << ".";
  // A value without a label is no error: it is searched for in the active layer, and the mask is
  // all zeros if no pixel there has it.
  const unsigned int layer = labelSetImage->ExistLabel(labelValue) ? labelSetImage->GetGroupIndexOfLabel(labelValue)
                                                                   : labelSetImage->GetActiveLayer();
  // For label 7 the binary map holds 1 in unsigned char pixels; the other form keeps 7 in the
  // label pixel type.
  if (createBinaryMap)
    return Mask<unsigned char>(labelSetImage, layer, labelValue, 1);
  return Mask<LabelSetImage::LabelValueType>(labelSetImage, layer, labelValue, labelValue);
}
} // namespace vrex
