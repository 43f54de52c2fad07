#include "vrexLabelSetImageHelper.h"

#include <vrexException.h>
#include <vrexImageReadAccessor.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <sstream>
#include <vector>

namespace vrex
{
namespace
{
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

// The label values of one volume of component type T; throws at the first
// value that is no whole number from 0 to the largest label value.
template <class T>
void LabelValuesOf(const void* data, std::size_t count, std::vector<LabelSetImage::LabelValueType>& labels,
                   const std::string& name, int t)
{
  const auto* values = static_cast<const T*>(data);
  constexpr double largest = std::numeric_limits<LabelSetImage::LabelValueType>::max();
  for (std::size_t i = 0; i < count; ++i)
  {
    const double value = static_cast<double>(values[i]);
    if (!(value >= 0.0 && value <= largest && std::floor(value) == value))
    {
      std::ostringstream text;
      text.precision(17);
      text << "\"" << name << "\" cannot become a segmentation: it holds the value " << value << " (pixel " << i
           << " of time step " << t << "), and a mask or label image holds only whole numbers from 0 to "
           << static_cast<unsigned int>(largest) << ".";
      vrexThrow() << text.str();
    }
    labels[i] = static_cast<LabelSetImage::LabelValueType>(value);
  }
}

void LabelValuesOfVolume(const Image* image, int t, std::vector<LabelSetImage::LabelValueType>& labels,
                         const std::string& name)
{
  const ImageDataItem::Pointer volume = image->GetVolumeData(t);
  ImageReadAccessor access(image, volume);
  const std::size_t count = volume->GetNumberOfPixels();
  labels.resize(count);
  const void* data = access.GetData();
  switch (image->GetPixelType(0).GetComponentType())
  {
    case itk::IOComponentEnum::UCHAR: return LabelValuesOf<std::uint8_t>(data, count, labels, name, t);
    case itk::IOComponentEnum::CHAR: return LabelValuesOf<std::int8_t>(data, count, labels, name, t);
    case itk::IOComponentEnum::USHORT: return LabelValuesOf<std::uint16_t>(data, count, labels, name, t);
    case itk::IOComponentEnum::SHORT: return LabelValuesOf<std::int16_t>(data, count, labels, name, t);
    case itk::IOComponentEnum::UINT: return LabelValuesOf<std::uint32_t>(data, count, labels, name, t);
    case itk::IOComponentEnum::INT: return LabelValuesOf<std::int32_t>(data, count, labels, name, t);
    case itk::IOComponentEnum::ULONG: return LabelValuesOf<unsigned long>(data, count, labels, name, t);
    case itk::IOComponentEnum::LONG: return LabelValuesOf<long>(data, count, labels, name, t);
    case itk::IOComponentEnum::ULONGLONG: return LabelValuesOf<unsigned long long>(data, count, labels, name, t);
    case itk::IOComponentEnum::LONGLONG: return LabelValuesOf<long long>(data, count, labels, name, t);
    case itk::IOComponentEnum::FLOAT: return LabelValuesOf<float>(data, count, labels, name, t);
    case itk::IOComponentEnum::DOUBLE: return LabelValuesOf<double>(data, count, labels, name, t);
    default:
      vrexThrow() << "\"" << name << "\" cannot become a segmentation: its pixel type "
                  << image->GetPixelType(0).GetTypeAsString() << " is no scalar number.";
  }
}
} // namespace

LabelSetImage::Pointer ConvertImageToLabelSetImage(const Image* image, const std::string& name)
{
  if (!image || !image->IsInitialized())
    vrexThrow() << "\"" << name << "\" cannot become a segmentation: it holds no image.";
  if (image->GetNumberOfChannels() != 1 || image->GetPixelType(0).GetNumberOfComponents() != 1)
    vrexThrow() << "\"" << name << "\" cannot become a segmentation: its pixel type "
                << image->GetPixelType(0).GetTypeAsString() << " with " << image->GetNumberOfChannels()
                << " channel(s) is no scalar number.";
  auto labelSet = LabelSetImage::New();
  labelSet->Initialize(image);
  std::set<LabelSetImage::LabelValueType> values;
  std::vector<LabelSetImage::LabelValueType> labels;
  for (int t = 0; t < static_cast<int>(image->GetTimeSteps()); ++t)
  {
    LabelValuesOfVolume(image, t, labels, name);
    values.insert(labels.begin(), labels.end());
    labelSet->SetVolume(labels.data(), t, 0, labels.size() * sizeof(LabelSetImage::LabelValueType));
  }
  values.erase(0);
  for (const auto value : values)
    labelSet->AddLabel(Label::New(value, "Label " + std::to_string(value)), 0);
  if (!values.empty())
    labelSet->SetActiveLabel(*values.begin());
  return labelSet;
}

Image::Pointer CreateLabelMask(const LabelSetImage* labelSetImage,
                               LabelSetImage::LabelValueType labelValue,
                               bool createBinaryMap)
{
  if (!labelSetImage || !labelSetImage->IsInitialized())
    vrexThrow() << "Cannot create a label mask of a null or uninitialised label set.";
  if (labelSetImage->GetNumberOfChannels() != 1 ||
      labelSetImage->GetPixelType(0) != LabelSetImage::GetLabelPixelType())
    vrexThrow() << "Cannot create a label mask of a label set of pixel type "
                << labelSetImage->GetPixelType(0).GetTypeAsString() << ".";
  const unsigned int layer = labelSetImage->ExistLabel(labelValue) ? labelSetImage->GetGroupIndexOfLabel(labelValue)
                                                                   : labelSetImage->GetActiveLayer();
  if (createBinaryMap)
    return Mask<unsigned char>(labelSetImage, layer, labelValue, 1);
  return Mask<LabelSetImage::LabelValueType>(labelSetImage, layer, labelValue, labelValue);
}
} // namespace vrex
