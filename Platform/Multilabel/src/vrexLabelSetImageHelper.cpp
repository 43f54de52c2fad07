#include "vrexLabelSetImageHelper.h"

#include <vrexException.h>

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
} // namespace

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
