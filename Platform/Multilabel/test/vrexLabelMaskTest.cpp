/*
 * Checks that CreateLabelMask gives the same pixels and geometry as ITK's binary threshold of the
 * layer that holds the label. The tests fill a two-layer label set from random ITK images, keep
 * those images as the reference, and convert each mask back to ITK for the comparison. They cover
 * 3D, 2D and a second time step, binary and valued masks, values without a label, and refused
 * input.
 */
#include "vrexLabelSetImageHelper.h"

#include <vrexException.h>
#include <vrexImageTimeSelector.h>
#include <vrexImageToItk.h>

#include <itkBinaryThresholdImageFilter.h>
#include <itkImage.h>
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>

#include <gtest/gtest.h>

#include <random>

namespace
{
using Value = unsigned short;

// Random pixels from 0 to maximum, both included, on a grid whose size, spacing and origin differ
// between axes, so an exchange of axes shows up. The caller fixes the seed, which makes a failure
// repeatable.
template <unsigned int D>
typename itk::Image<Value, D>::Pointer RandomLabels(unsigned int seed, Value maximum)
{
  using ImageType = itk::Image<Value, D>;
  auto image = ImageType::New();
  typename ImageType::SizeType size;
  const unsigned int sizes[3] = { 17, 13, 5 };
  for (unsigned int i = 0; i < D; ++i)
    size[i] = sizes[i];
  image->SetRegions(size);
  typename ImageType::SpacingType spacing;
  typename ImageType::PointType origin;
  for (unsigned int i = 0; i < D; ++i)
  {
    // Gives spacings 0.5, 1.5, 2.5 and origins 1, -2, -5 along the axes.
    spacing[i] = 0.5 + i;
    origin[i] = -3.0 * i + 1;
  }
  image->SetSpacing(spacing);
  image->SetOrigin(origin);
  typename ImageType::DirectionType direction;
  direction.SetIdentity();
  direction[0][0] = 0; // swap the first two axes
  direction[0][1] = 1;
  direction[1][1] = 0;
  direction[1][0] = 1;
  image->SetDirection(direction);
  image->Allocate();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> values(0, maximum);
  for (itk::ImageRegionIterator<ImageType> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    it.Set(static_cast<Value>(values(random)));
  return image;
}

// ITK's answer: 1 where the image holds value.
template <unsigned int D>
typename itk::Image<unsigned char, D>::Pointer Threshold(const itk::Image<Value, D>* image, Value value)
{
  auto filter = itk::BinaryThresholdImageFilter<itk::Image<Value, D>, itk::Image<unsigned char, D>>::New();
  filter->SetInput(image);
  filter->SetLowerThreshold(value);
  filter->SetUpperThreshold(value);
  filter->SetInsideValue(1);
  filter->SetOutsideValue(0);
  filter->Update();
  return filter->GetOutput();
}

// Compares size, geometry and pixels. The geometry has a tolerance of 1e-12, the pixels none;
// their types may differ, as values are compared and not buffers.
template <class TA, class TB>
void ExpectSameImages(const TA* expected, const TB* actual)
{
  EXPECT_EQ(expected->GetLargestPossibleRegion().GetSize(), actual->GetLargestPossibleRegion().GetSize());
  for (unsigned int i = 0; i < TA::ImageDimension; ++i)
  {
    EXPECT_NEAR(expected->GetOrigin()[i], actual->GetOrigin()[i], 1e-12);
    EXPECT_NEAR(expected->GetSpacing()[i], actual->GetSpacing()[i], 1e-12);
    for (unsigned int j = 0; j < TA::ImageDimension; ++j)
      EXPECT_NEAR(expected->GetDirection()[i][j], actual->GetDirection()[i][j], 1e-12);
  }
  itk::ImageRegionConstIterator<TA> a(expected, expected->GetLargestPossibleRegion());
  itk::ImageRegionConstIterator<TB> b(actual, actual->GetLargestPossibleRegion());
  // Mismatches are counted rather than reported one by one, and the check after the loop catches
  // images of unequal length.
  std::size_t differences = 0;
  for (; !a.IsAtEnd() && !b.IsAtEnd(); ++a, ++b)
    differences += a.Get() != b.Get();
  EXPECT_TRUE(a.IsAtEnd() && b.IsAtEnd());
  EXPECT_EQ(0u, differences);
}

// Layer 0 holds the labels 1-3, layer 1 the labels 4-6 (and pixels of the
// undefined value 7), both random over the same geometry; layer 0 is active.
template <unsigned int D>
vrex::LabelSetImage::Pointer TwoLayerLabelSet(typename itk::Image<Value, D>::Pointer& layer0,
                                              typename itk::Image<Value, D>::Pointer& layer1)
{
  // Layer 1 also holds the values 1 to 3, whose labels belong to layer 0; a mask that searched the
  // wrong layer, or both, would differ from the reference.
  layer0 = RandomLabels<D>(1, 3);
  layer1 = RandomLabels<D>(2, 7);
  auto labelSet = vrex::LabelSetImage::New();
  labelSet->InitializeByItk(layer0.GetPointer());
  labelSet->SetVolume(layer0->GetBufferPointer());
  for (Value v = 1; v <= 3; ++v)
    labelSet->AddLabel(vrex::Label::New(v, "low"), 0);
  labelSet->AddLayer();
  // SetVolume is given no layer and fills the active one, so layer 1 has to be active first.
  labelSet->SetActiveLayer(1);
  labelSet->SetVolume(layer1->GetBufferPointer());
  for (Value v = 4; v <= 6; ++v)
    labelSet->AddLabel(vrex::Label::New(v, "high"), 1);
  labelSet->SetActiveLayer(0);
  return labelSet;
}

// Labels 4 to 6 lie in the inactive layer 1, so half the masks need pixels other than those of the
// active layer.
TEST(vrexLabelMask, EqualsItkBinaryThresholdOfTheLabelsLayer3D)
{
  itk::Image<Value, 3>::Pointer layer0, layer1;
  auto labelSet = TwoLayerLabelSet<3>(layer0, layer1);
  for (Value value = 1; value <= 6; ++value)
  {
    SCOPED_TRACE(value);
    const auto* layer = value <= 3 ? layer0.GetPointer() : layer1.GetPointer();
    vrex::Image::Pointer mask = vrex::CreateLabelMask(labelSet, value, true);
    EXPECT_EQ(vrex::MakePixelTypeOfPixel<unsigned char>(), mask->GetPixelType());
    auto expected = Threshold<3>(layer, value);
    ExpectSameImages(expected.GetPointer(), vrex::ImageToItkImage<unsigned char, 3>(mask).GetPointer());
  }
  EXPECT_EQ(0u, labelSet->GetActiveLayer()); // masks do not switch layers
}

// The mask of a 2D label set must stay 2D; value 2 lies in the active layer and value 5 in the
// inactive one.
TEST(vrexLabelMask, EqualsItkBinaryThresholdIn2D)
{
  itk::Image<Value, 2>::Pointer layer0, layer1;
  auto labelSet = TwoLayerLabelSet<2>(layer0, layer1);
  EXPECT_EQ(2u, labelSet->GetDimension());
  for (Value value : { 2, 5 })
  {
    vrex::Image::Pointer mask = vrex::CreateLabelMask(labelSet, value);
    EXPECT_EQ(2u, mask->GetDimension());
    auto expected = Threshold<2>(value == 2 ? layer0.GetPointer() : layer1.GetPointer(), value);
    ExpectSameImages(expected.GetPointer(), vrex::ImageToItkImage<unsigned char, 2>(mask).GetPointer());
  }
}

TEST(vrexLabelMask, EveryTimeStepAndTheValueForm)
{
  itk::Image<Value, 3>::Pointer layer0, layer1;
  auto labelSet = TwoLayerLabelSet<3>(layer0, layer1);
  // After this, layer 1 has its first image at step 0 and secondStep at step 1, the order in which
  // the array of references below lists them.
  labelSet->Expand(2);
  auto secondStep = RandomLabels<3>(3, 6);
  labelSet->SetActiveLayer(1);
  labelSet->SetVolume(secondStep->GetBufferPointer(), 1);
  labelSet->SetActiveLayer(0);

  vrex::Image::Pointer mask = vrex::CreateLabelMask(labelSet, 5, true);
  ASSERT_EQ(2u, mask->GetTimeSteps());
  const itk::Image<Value, 3>* layers[2] = { layer1, secondStep };
  for (int t = 0; t < 2; ++t)
  {
    SCOPED_TRACE(t);
    auto step = vrex::SelectImageByTimeStep(mask, t);
    ExpectSameImages(Threshold<3>(layers[t], 5).GetPointer(), vrex::ImageToItkImage<unsigned char, 3>(step).GetPointer());
  }

  // Without the binary map the mask holds the value itself.
  vrex::Image::Pointer valued = vrex::CreateLabelMask(labelSet, 5, false);
  EXPECT_EQ(vrex::LabelSetImage::GetLabelPixelType(), valued->GetPixelType());
  const auto* binary = static_cast<const unsigned char*>(mask->GetVolumeData(1)->GetData());
  const auto* values = static_cast<const Value*>(valued->GetVolumeData(1)->GetData());
  // In step 1 a binary pixel that is set must face a 5, and a 0 must face a 0.
  for (std::size_t i = 0; i < mask->GetVolumeData(1)->GetNumberOfPixels(); ++i)
    ASSERT_EQ(binary[i] ? 5 : 0, values[i]);
}

// Value 7 occurs in layer 1 without a label, so the active layer decides the result: an empty mask
// with layer 0, the pixels of 7 with layer 1. A null label set and one that was never initialized
// both throw.
TEST(vrexLabelMask, UndefinedValuesComeFromTheActiveLayerAndBadInputIsRefused)
{
  itk::Image<Value, 3>::Pointer layer0, layer1;
  auto labelSet = TwoLayerLabelSet<3>(layer0, layer1);
  EXPECT_EQ(0, vrex::CreateLabelMask(labelSet, 7)->GetScalarValueMax(0)); // layer 0 has no 7
  labelSet->SetActiveLayer(1);
  ExpectSameImages(Threshold<3>(layer1, 7).GetPointer(),
                   vrex::ImageToItkImage<unsigned char, 3>(vrex::CreateLabelMask(labelSet, 7)).GetPointer());
  // A defined label still comes from its own layer.
  ExpectSameImages(Threshold<3>(layer0, 2).GetPointer(),
                   vrex::ImageToItkImage<unsigned char, 3>(vrex::CreateLabelMask(labelSet, 2)).GetPointer());

  EXPECT_THROW(vrex::CreateLabelMask(nullptr, 1), vrex::Exception);
  EXPECT_THROW(vrex::CreateLabelMask(vrex::LabelSetImage::New(), 1), vrex::Exception);
}
} // namespace
