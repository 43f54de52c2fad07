// Masks and label images of ordinary image files made segmentations: the
// values become the layer's pixels and one label each, checked against the
// ITK image they were made from; grey values are refused with the value.
#include "vrexLabelSetImageHelper.h"

#include <vrexException.h>
#include <vrexImageCast.h>
#include <vrexImageTimeSelector.h>
#include <vrexImageToItk.h>

#include <itkImage.h>
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
// Builds a 9 x 7 x 4 image with each voxel computed from its index. Spacing and origin differ on
// every axis, so a conversion that mixed up axes or dropped the geometry would fail the
// comparison.
template <class TPixel>
typename itk::Image<TPixel, 3>::Pointer ConversionSource(const std::function<TPixel(const itk::Index<3>&)>& value)
{
  using ImageType = itk::Image<TPixel, 3>;
  auto image = ImageType::New();
  image->SetRegions(typename ImageType::SizeType{ { 9, 7, 4 } });
  typename ImageType::SpacingType spacing;
  spacing[0] = 0.75, spacing[1] = 1.5, spacing[2] = 3.0;
  image->SetSpacing(spacing);
  typename ImageType::PointType origin;
  origin[0] = -4.0, origin[1] = 2.0, origin[2] = 10.0;
  image->SetOrigin(origin);
  image->Allocate();
  for (itk::ImageRegionIteratorWithIndex<ImageType> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    it.Set(value(it.GetIndex()));
  return image;
}

// The active layer of the label set against the source's values, voxel by voxel.
template <class TPixel>
void ExpectSameValues(const vrex::LabelSetImage* labelSet, const itk::Image<TPixel, 3>* source)
{
  using LabelVolume = itk::Image<unsigned short, 3>;
  LabelVolume::Pointer labels;
  vrex::CastToItkImage(labelSet, labels);
  // The ASSERTs leave this helper only; the calling test runs on after a failure. The regions must
  // be equal before the loop, which tests just one iterator for its end.
  ASSERT_TRUE(labels);
  ASSERT_EQ(labels->GetLargestPossibleRegion(), source->GetLargestPossibleRegion());
  itk::ImageRegionConstIterator<LabelVolume> got(labels, labels->GetLargestPossibleRegion());
  itk::ImageRegionConstIterator<itk::Image<TPixel, 3>> expected(source, source->GetLargestPossibleRegion());
  // Both sides go through double, so one comparison serves byte, short and float sources, and
  // every label value up to 65535 is exact.
  for (; !got.IsAtEnd(); ++got, ++expected)
    ASSERT_EQ(static_cast<double>(got.Get()), static_cast<double>(expected.Get())) << got.GetIndex();
  for (unsigned int d = 0; d < 3; ++d)
  {
    EXPECT_DOUBLE_EQ(labels->GetSpacing()[d], source->GetSpacing()[d]);
    EXPECT_DOUBLE_EQ(labels->GetOrigin()[d], source->GetOrigin()[d]);
  }
}

// 4 x 3 columns through all slices: 48 of the 252 voxels.
bool InBlock(const itk::Index<3>& i)
{
  return i[0] >= 2 && i[0] < 6 && i[1] >= 1 && i[1] < 4;
}
} // namespace

// Goes there and back: the mask becomes label 1 with a generated name and the label pixel type,
// and the binary mask of that label must equal the source again.
TEST(LabelSetImageConversion, ABinaryMaskBecomesOneLabelOnTheSameGrid)
{
  const auto source = ConversionSource<unsigned char>([](const itk::Index<3>& i) { return InBlock(i) ? 1 : 0; });
  const auto image = vrex::ImportItkImage(source.GetPointer());
  const auto labelSet = vrex::ConvertImageToLabelSetImage(image, "mask");
  ASSERT_TRUE(labelSet);
  EXPECT_EQ(labelSet->GetAllLabelValues(), vrex::LabelSetImage::LabelValueVectorType{ 1 });
  EXPECT_EQ(labelSet->GetLabel(1)->GetName(), "Label 1");
  EXPECT_EQ(labelSet->GetPixelType(0), vrex::LabelSetImage::GetLabelPixelType());
  ExpectSameValues(labelSet.GetPointer(), source.GetPointer());
  // The label mask of the segmentation is the mask again.
  using MaskVolume = itk::Image<unsigned char, 3>;
  MaskVolume::Pointer mask;
  vrex::CastToItkImage(vrex::CreateLabelMask(labelSet, 1, true), mask);
  itk::ImageRegionConstIterator<MaskVolume> got(mask, mask->GetLargestPossibleRegion());
  itk::ImageRegionConstIterator<MaskVolume> expected(source, source->GetLargestPossibleRegion());
  for (; !got.IsAtEnd(); ++got, ++expected)
    ASSERT_EQ(got.Get(), expected.Get()) << got.GetIndex();
}

// The values decide, not the pixel type: the float source holds only whole numbers. 300 does not
// fit a byte, so the test also shows that values are not cut to 8 bits.
TEST(LabelSetImageConversion, WholeNumbersOfAnyPixelTypeBecomeOneLabelEach)
{
  // 7 in the block at every height, 300 in the rest of slice 3, and 0 elsewhere.
  const auto source =
    ConversionSource<float>([](const itk::Index<3>& i) { return InBlock(i) ? 7.0f : (i[2] == 3 ? 300.0f : 0.0f); });
  const auto labelSet = vrex::ConvertImageToLabelSetImage(vrex::ImportItkImage(source.GetPointer()), "labels");
  EXPECT_EQ(labelSet->GetAllLabelValues(), (vrex::LabelSetImage::LabelValueVectorType{ 7, 300 }));
  ExpectSameValues(labelSet.GetPointer(), source.GetPointer());
  // Of 7 and 300, the lower one is active after the conversion.
  EXPECT_EQ(labelSet->GetActiveLabel()->GetValue(), 7);

  // An all-zero image is a segmentation without labels.
  const auto empty = ConversionSource<short>([](const itk::Index<3>&) { return short(0); });
  EXPECT_TRUE(vrex::ConvertImageToLabelSetImage(vrex::ImportItkImage(empty.GetPointer()), "empty")
                ->GetAllLabelValues()
                .empty());
}

// Label 2 occurs in step 1 only, so it is found only if the values of all steps are collected, not
// just those of the first.
TEST(LabelSetImageConversion, EveryTimeStepIsConverted)
{
  using Series = itk::Image<unsigned char, 4>;
  auto series = Series::New();
  series->SetRegions(Series::SizeType{ { 5, 4, 3, 2 } });
  series->Allocate();
  // The plane x = 0 is 1 in both steps; x = 2 is 2 in step 1 and 0 in step 0.
  for (itk::ImageRegionIteratorWithIndex<Series> it(series, series->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    it.Set(it.GetIndex()[3] == 1 && it.GetIndex()[0] == 2 ? 2 : (it.GetIndex()[0] == 0 ? 1 : 0));
  const auto labelSet = vrex::ConvertImageToLabelSetImage(vrex::ImportItkImage(series.GetPointer()), "series");
  ASSERT_EQ(labelSet->GetTimeSteps(), 2u);
  EXPECT_EQ(labelSet->GetAllLabelValues(), (vrex::LabelSetImage::LabelValueVectorType{ 1, 2 }));
  for (unsigned int t = 0; t < 2; ++t)
  {
    auto selector = vrex::ImageTimeSelector::New();
    selector->SetInput(labelSet);
    selector->SetTimeNr(static_cast<int>(t));
    selector->Update();
    itk::Image<unsigned short, 3>::Pointer step;
    vrex::CastToItkImage(selector->GetOutput(), step);
    EXPECT_EQ(step->GetPixel({ { 0, 1, 1 } }), 1) << t;
    EXPECT_EQ(step->GetPixel({ { 2, 1, 1 } }), t == 1 ? 2 : 0) << t;
  }
}

// Each case breaks one condition for a label value: 0.5 is not whole, -1 is below the range, and
// 70000 is above 65535, the largest unsigned short. The message must name both the image and the
// value.
TEST(LabelSetImageConversion, GreyValuesAndNegativeValuesAreRefusedWithTheValue)
{
  struct Case
  {
    double value;
    const char* text;
  };
  for (const Case& c : { Case{ 0.5, "holds the value 0.5" }, Case{ -1.0, "holds the value -1" },
                         Case{ 70000.0, "holds the value 70000" } })
  {
    const auto source =
      ConversionSource<double>([&c](const itk::Index<3>& i) { return InBlock(i) ? c.value : 0.0; });
    try
    {
      vrex::ConvertImageToLabelSetImage(vrex::ImportItkImage(source.GetPointer()), "T1");
      // Reached only when the conversion did not throw; the loop then goes on to the next case.
      ADD_FAILURE() << "no exception for " << c.value;
    }
    catch (const vrex::Exception& e)
    {
      const std::string text = e.GetDescription();
      EXPECT_NE(text.find("\"T1\" cannot become a segmentation"), std::string::npos) << text;
      EXPECT_NE(text.find(c.text), std::string::npos) << text;
    }
  }
  EXPECT_THROW(vrex::ConvertImageToLabelSetImage(nullptr, "none"), vrex::Exception);
}

TEST(LabelSetImageConversion, EveryValueOfTheLabelRangeBecomesALabel)
{
  // 256 x 256 pixels holding 0 to 65535 once each: the conversion takes one
  // look-up per label, not one per label and label.
  using ImageType = itk::Image<unsigned short, 3>;
  auto source = ImageType::New();
  source->SetRegions(ImageType::SizeType{ { 256, 256, 1 } });
  source->Allocate();
  // Incremented once more after 65535 is written, it wraps to 0 just as the loop ends.
  unsigned short value = 0;
  for (itk::ImageRegionIteratorWithIndex<ImageType> it(source, source->GetLargestPossibleRegion()); !it.IsAtEnd();
       ++it)
    it.Set(value++);
  const auto labelSet = vrex::ConvertImageToLabelSetImage(vrex::ImportItkImage(source.GetPointer()), "labels");
  const auto values = labelSet->GetAllLabelValues();
  // One of the 65536 pixels is 0, which gets no label, so the labels run from 1 to 65535.
  ASSERT_EQ(values.size(), 65535u);
  EXPECT_EQ(values.front(), 1);
  EXPECT_EQ(values.back(), 65535);
  EXPECT_EQ(labelSet->GetLabel(40000)->GetName(), "Label 40000");
  EXPECT_EQ(labelSet->GetActiveLabel()->GetValue(), 1);
  ExpectSameValues(labelSet.GetPointer(), source.GetPointer());
}

// The size has to be checked before any pixel is read, since access to this image would ask for 64
// petabytes.
TEST(LabelSetImageConversion, ALabelImageBeyondTheMemoryIsRefusedNamingTheImageBeforeAllocating)
{
  // Pixels are allocated on first access, so the image itself takes nothing.
  auto image = vrex::Image::New();
  const unsigned int dimensions[3] = { 4000000, 4000000, 4000 };
  image->Initialize(vrex::MakeScalarPixelType<itk::Image<unsigned char, 3>>(), 3, dimensions);
  try
  {
    vrex::ConvertImageToLabelSetImage(image, "huge");
    ADD_FAILURE() << "no exception";
  }
  catch (const vrex::Exception& e)
  {
    const std::string text = e.GetDescription();
    // 4000000 x 4000000 x 4000 voxels are 6.4e16, and two bytes per label pixel give the 1.28e17
    // of the message. The comparison stops before the limit, so the test does not fix its value.
    EXPECT_EQ(0u, text.find("\"huge\" cannot become a segmentation: its label image would need "
                            "128000000000000000 bytes, more than the "))
      << text;
  }
}

TEST(LabelSetImageConversion, TimeStepsOfZeroLengthAreRefusedNamingTheImage)
{
  // Steps shorter than the precision of their start time: each begins and
  // ends at the same time, which the label set's time geometry refuses.
  using Series = itk::Image<short, 4>;
  auto series = Series::New();
  series->SetRegions(Series::SizeType{ { 2, 2, 1, 3 } });
  Series::SpacingType spacing;
  spacing.Fill(1.0);
  // The step is about 2e16 times smaller than the origin below, at the edge of the 16 or so digits
  // a double keeps, so adding steps can leave the time unchanged.
  spacing[3] = 5.31669167e-315;
  series->SetSpacing(spacing);
  Series::PointType origin;
  origin.Fill(0.0);
  origin[3] = 9.55661945347296e-299;
  series->SetOrigin(origin);
  // Filled with zeros, so no pixel value can be the reason for the refusal.
  series->Allocate(true);
  try
  {
    vrex::ConvertImageToLabelSetImage(vrex::ImportItkImage(series.GetPointer()), "T1 series");
    ADD_FAILURE() << "no exception";
  }
  catch (const vrex::Exception& e)
  {
    const std::string text = e.GetDescription();
    // The message must begin with the image's name; the reason after the colon is left open.
    EXPECT_EQ(0u, text.find("\"T1 series\" cannot become a segmentation: ")) << text;
  }
}

