/*
 * Checks how an evaluation object stores a registration, a target image and a moving image. Images
 * given through the image setters must come back as a 3D unsigned char copy stretched to 0..255,
 * while images reached through the node setters must stay the same object with the same buffer.
 * The helpers build tiny images from listed values or read real ones, and run a separate ITK
 * pipeline whose result the copy must equal voxel for voxel. Modification times taken before and
 * after a call show whether a setter counted it as a change.
 */
#include "vrexRegEvaluationObject.h"

#include "crgTestHelpers.h"

#include <crgNullRegistrationKernel.h>
#include <crgRegistration.h>
#include <vrexAccessByItkException.h>
#include <vrexImageCast.h>
#include <vrexImageToItk.h>
#include <vrexPointSet.h>

#include <itkCastImageFilter.h>
#include <itkImageFileReader.h>
#include <itkImageRegionConstIterator.h>
#include <itkMinimumMaximumImageCalculator.h>
#include <itkRescaleIntensityImageFilter.h>
#include <itkShiftScaleImageFilter.h>
#include <itkRGBPixel.h>

#include <gtest/gtest.h>

#include <sstream>

namespace
{
  using vrex::RegEvaluationObject;
  using EightBitImage = itk::Image<unsigned char, 3>;

  // Both files must be installed at these absolute paths; the ITK reader throws when it cannot
  // open one, and the test on real images then fails instead of being skipped.
  const char* const HeadPath = "/usr/share/mricron/templates/ch2.nii.gz";
  const char* const KmeansPath = "/usr/share/doc/insighttoolkit5-examples/examples/Data/KmeansTest_T1UCharRaw.nii.gz";

  template <class TImage>
  typename TImage::Pointer readImage(const std::string& path)
  {
    // Update runs the reader before its output is handed out, and the smart pointer in the return
    // type takes its reference while the local reader still exists, so the image outlives the
    // reader.
    auto reader = itk::ImageFileReader<TImage>::New();
    reader->SetFileName(path);
    reader->Update();
    return reader->GetOutput();
  }

  /** The independent 8-bit pipeline: rescale to 0..255 (float), cast to unsigned char. */
  template <class TImage>
  EightBitImage::Pointer expectedEightBit(const TImage* image)
  {
    using RescaledImage = itk::Image<float, 3>;
    // Rescaling maps the image's own minimum to 0 and its maximum to 255 in float, and the cast
    // afterwards drops the fraction. For -1000, 1000 and 3000 the middle value becomes 2000 * 255
    // / 4000 = 127.5 and ends as 127.
    auto rescaler = itk::RescaleIntensityImageFilter<TImage, RescaledImage>::New();
    rescaler->SetInput(image);
    rescaler->SetOutputMinimum(0);
    rescaler->SetOutputMaximum(255);
    auto caster = itk::CastImageFilter<RescaledImage, EightBitImage>::New();
    caster->SetInput(rescaler->GetOutput());
    caster->Update();
    return caster->GetOutput();
  }

  /** The head, read as double and mapped by shift and scale into TPixel's range. */
  template <class TPixel>
  typename itk::Image<TPixel, 3>::Pointer headAs(double shift, double scale)
  {
    using HeadImage = itk::Image<double, 3>;
    auto head = readImage<HeadImage>(HeadPath);
    // The filter adds the shift first and multiplies afterwards, so a shift of -500 with a scale
    // of 50 turns 0 into -25000 and 100 into -20000.
    auto shifter = itk::ShiftScaleImageFilter<HeadImage, itk::Image<TPixel, 3>>::New();
    shifter->SetInput(head);
    shifter->SetShift(shift);
    shifter->SetScale(scale);
    shifter->Update();
    return shifter->GetOutput();
  }

  template <class TImage>
  void expectSameGeometry(const vrex::Image* image, const TImage* reference)
  {
    auto view = vrex::ImageToItkImage<unsigned char, 3>(image);
    EXPECT_EQ(view->GetLargestPossibleRegion(), reference->GetLargestPossibleRegion());
    for (unsigned int i = 0; i < 3; ++i)
    {
      EXPECT_NEAR(view->GetOrigin()[i], reference->GetOrigin()[i], 1e-9);
      EXPECT_NEAR(view->GetSpacing()[i], reference->GetSpacing()[i], 1e-9);
      for (unsigned int j = 0; j < 3; ++j)
      {
        EXPECT_NEAR(view->GetDirection()[i][j], reference->GetDirection()[i][j], 1e-9);
      }
    }
  }

  /** Sets the ITK image through SetMovingImage and compares the copy with the independent
   * pipeline voxel for voxel. */
  template <class TImage>
  void checkEightBitCopy(const TImage* source)
  {
    auto input = vrex::ImportItkImage(source);
    auto object = RegEvaluationObject::New();
    object->SetMovingImage(input);
    const vrex::Image* copy = object->GetMovingImage();
    // These two checks stop only this helper, not the calling test; they guard the dereferences
    // below and require a copy that is a different object from the input.
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, input.GetPointer());
    EXPECT_EQ(copy->GetPixelType(), vrex::MakePixelTypeOfPixel<unsigned char>());
    EXPECT_EQ(copy->GetDimension(), 3u);

    auto expected = expectedEightBit(source);
    expectSameGeometry(copy, expected.GetPointer());
    auto view = vrex::ImageToItkImage<unsigned char, 3>(copy);
    itk::ImageRegionConstIterator<EightBitImage> actualIt(view, view->GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<EightBitImage> expectedIt(expected, expected->GetLargestPossibleRegion());
    // Both iterators advance together but only actualIt is tested for the end, so the two regions
    // need the same size. Counting the differences gives one failure message rather than one per
    // voxel.
    std::size_t differences = 0;
    for (; !actualIt.IsAtEnd(); ++actualIt, ++expectedIt)
    {
      differences += actualIt.Get() != expectedIt.Get() ? 1 : 0;
    }
    EXPECT_EQ(differences, 0u);

    // The copy must use the full range 0..255, which the comparison alone would not show if both
    // pipelines gave a constant image.
    auto calculator = itk::MinimumMaximumImageCalculator<EightBitImage>::New();
    calculator->SetImage(view);
    calculator->Compute();
    EXPECT_EQ(calculator->GetMinimum(), 0);
    EXPECT_EQ(calculator->GetMaximum(), 255);
  }

  // Lays the values out along x, so three values make a 3 x 1 x 1 volume. The dimension is passed
  // separately, which lets a test ask for a 2D image with the same sizes array.
  template <class TPixel>
  vrex::Image::Pointer makeEvaluationImage(unsigned int dimension, std::initializer_list<TPixel> values)
  {
    const unsigned int sizes[3] = { static_cast<unsigned int>(values.size()), 1, 1 };
    auto image = vrex::Image::New();
    image->Initialize(vrex::MakePixelTypeOfPixel<TPixel>(), dimension, sizes);
    // This vector ends with the function, so the tests that read voxels later rely on the image
    // keeping its own values.
    std::vector<TPixel> buffer(values);
    image->SetVolume(buffer.data());
    return image;
  }

  // The cast is unchecked: TPixel must be the pixel type the image really holds, since the item's
  // pixel count is used as the number of TPixel elements to copy.
  template <class TPixel>
  std::vector<TPixel> voxels(const vrex::Image* image)
  {
    const auto item = image->GetVolumeData(0);
    const auto* data = static_cast<const TPixel*>(item->GetData());
    return std::vector<TPixel>(data, data + item->GetNumberOfPixels());
  }

  std::string printed(const itk::Object* object)
  {
    std::ostringstream stream;
    object->Print(stream);
    return stream.str();
  }

  vrex::CRGRegistrationWrapper::Pointer makeWrapper()
  {
    auto registration = crg::core::Registration<3, 3>::New();
    registration->setDirectMapping(crg::core::NullRegistrationKernel<3, 3>::New());
    registration->setInverseMapping(crg::core::NullRegistrationKernel<3, 3>::New());
    return vrex::CRGRegistrationWrapper::New(registration);
  }
} // namespace

TEST(RegEvaluationObjectTest, ANewObjectIsEmpty)
{
  auto object = RegEvaluationObject::New();
  EXPECT_STREQ(object->GetNameOfClass(), "RegEvaluationObject");
  EXPECT_EQ(object->GetClassHierarchy().front(), "RegEvaluationObject");
  const RegEvaluationObject* constObject = object;
  EXPECT_EQ(constObject->GetRegistration(), nullptr);
  EXPECT_EQ(constObject->GetTargetImage(), nullptr);
  EXPECT_EQ(constObject->GetMovingImage(), nullptr);
  EXPECT_EQ(object->GetTargetNode(), nullptr);
  EXPECT_EQ(object->GetMovingNode(), nullptr);
  const std::string text = printed(object);
  EXPECT_NE(text.find("Error. Eval object points to invalid registration (nullptr)."), std::string::npos);
  EXPECT_NE(text.find("Error. Eval object points to invalid target image (nullptr)."), std::string::npos);
  EXPECT_NE(text.find("Error. Eval object points to invalid moving image (nullptr)."), std::string::npos);

  auto another = object->CreateAnother();
  EXPECT_NE(dynamic_cast<RegEvaluationObject*>(another.GetPointer()), nullptr);
}

TEST(RegEvaluationObjectTest, PrintsTheSetParts)
{
  auto object = RegEvaluationObject::New();
  object->SetRegistration(makeWrapper());
  object->SetTargetImage(makeEvaluationImage<short>(3, { 1, 2, 3 }));
  const std::string text = printed(object);
  EXPECT_NE(text.find("\n  Coregis registration instance:"), std::string::npos);
  EXPECT_NE(text.find("\n  Target image instance:"), std::string::npos);
  EXPECT_EQ(text.find("invalid registration"), std::string::npos);
  EXPECT_EQ(text.find("invalid target image"), std::string::npos);
  EXPECT_NE(text.find("Error. Eval object points to invalid moving image (nullptr)."), std::string::npos);
}

TEST(RegEvaluationObjectTest, SetRegistrationMarksModifiedOnlyOnAChange)
{
  auto object = RegEvaluationObject::New();
  auto wrapper = makeWrapper();
  auto time = object->GetMTime();
  object->SetRegistration(wrapper);
  EXPECT_GT(object->GetMTime(), time);
  EXPECT_EQ(object->GetRegistration(), wrapper.GetPointer());
  time = object->GetMTime();
  object->SetRegistration(wrapper);
  EXPECT_EQ(object->GetMTime(), time);
  object->SetRegistration(nullptr);
  EXPECT_GT(object->GetMTime(), time);
  EXPECT_EQ(object->GetRegistration(), nullptr);
}

TEST(RegEvaluationObjectTest, NodeSettersKeepTheNodesImage)
{
  // The image setter refuses a 2D image, as a later test checks. Here one must come through with
  // its type and values unchanged, which shows that the node setters neither convert nor check the
  // dimension.
  auto image = makeEvaluationImage<short>(2, { -5, 0, 7 });
  const void* buffer = image->GetVolumeData(0)->GetData();
  auto imageNode = vrex::DataNode::New();
  imageNode->SetData(image);
  auto pointSetNode = vrex::DataNode::New();
  pointSetNode->SetData(vrex::PointSet::New());
  auto emptyNode = vrex::DataNode::New();

  auto object = RegEvaluationObject::New();
  auto time = object->GetMTime();
  object->SetTargetNode(imageNode);
  object->SetMovingNode(imageNode);
  EXPECT_GT(object->GetMTime(), time);
  EXPECT_EQ(object->GetTargetNode(), imageNode.GetPointer());
  EXPECT_EQ(object->GetTargetImage(), image.GetPointer());
  EXPECT_EQ(object->GetMovingImage(), image.GetPointer());
  EXPECT_EQ(object->GetTargetImage()->GetVolumeData(0)->GetData(), buffer);
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
  EXPECT_EQ((voxels<short>(object->GetTargetImage())), (std::vector<short>{ -5, 0, 7 }));

  // The same node again still marks the object modified; a null node keeps the image.
  time = object->GetMTime();
  object->SetTargetNode(imageNode);
  EXPECT_GT(object->GetMTime(), time);
  object->SetTargetNode(nullptr);
  EXPECT_EQ(object->GetTargetNode(), nullptr);
  EXPECT_EQ(object->GetTargetImage(), image.GetPointer());

  // Unlike a null node, a node whose data is no image, or that has no data, clears the stored
  // image.
  object->SetTargetNode(pointSetNode);
  EXPECT_EQ(object->GetTargetNode(), pointSetNode.GetPointer());
  EXPECT_EQ(object->GetTargetImage(), nullptr);
  object->SetMovingNode(emptyNode);
  EXPECT_EQ(object->GetMovingNode(), emptyNode.GetPointer());
  EXPECT_EQ(object->GetMovingImage(), nullptr);
}

TEST(RegEvaluationObjectTest, EightBitCopyOfSmallImages)
{
  auto object = RegEvaluationObject::New();
  object->SetMovingImage(makeEvaluationImage<short>(3, { -1000, 1000, 3000 }));
  EXPECT_EQ(voxels<unsigned char>(object->GetMovingImage()), (std::vector<unsigned char>{ 0, 127, 255 }));
  // The range -128..127 spans exactly 255, so the scale is 1 and each value just moves up by 128.
  object->SetMovingImage(makeEvaluationImage<char>(3, { -128, 0, 127 }));
  EXPECT_EQ(voxels<unsigned char>(object->GetMovingImage()), (std::vector<unsigned char>{ 0, 128, 255 }));
  object->SetTargetImage(makeEvaluationImage<float>(3, { 0.5f, 0.25f }));
  EXPECT_EQ(voxels<unsigned char>(object->GetTargetImage()), (std::vector<unsigned char>{ 255, 0 }));
  // The moving node is not touched by the image setter.
  EXPECT_EQ(object->GetMovingNode(), nullptr);
}

TEST(RegEvaluationObjectTest, RefusesOtherDimensionsAndPixelTypes)
{
  auto object = RegEvaluationObject::New();
  auto kept = makeEvaluationImage<short>(3, { 1, 2 });
  object->SetTargetImage(kept);
  // The stored image is the converted copy, so the last checks compare with this pointer and not
  // with the one passed in.
  const vrex::Image* stored = object->GetTargetImage();
  const auto time = object->GetMTime();

  try
  {
    object->SetTargetImage(makeEvaluationImage<short>(2, { 1, 2 }));
    ADD_FAILURE() << "no exception";
  }
  catch (const vrex::AccessByItkException& e)
  {
    EXPECT_STREQ(e.what(), "Dimension 2 is not in (3)");
  }

  const unsigned int sizes[3] = { 2, 2, 2 };
  auto rgbImage = vrex::Image::New();
  rgbImage->Initialize(vrex::MakePixelTypeOfPixel<itk::RGBPixel<unsigned char>>(), 3, sizes);
  auto longImage = vrex::Image::New();
  longImage->Initialize(vrex::MakePixelTypeOfPixel<long>(), 3, sizes);

  for (const vrex::Image* image : { rgbImage.GetPointer(), longImage.GetPointer() })
  {
    try
    {
      object->SetTargetImage(image);
      ADD_FAILURE() << "no exception";
    }
    catch (const vrex::AccessByItkException& e)
    {
      // The comparison covers the whole text, including the spaces inside the parentheses. Neither
      // RGB pixels nor long is among the listed types.
      EXPECT_EQ(std::string(e.what()), "Pixel type " + image->GetPixelType().GetPixelTypeAsString() +
                                         " is not in (int)( unsigned int)( short)( unsigned short)( char)( "
                                         "unsigned char)(double)( float)");
    }
  }
  // The three refused calls must leave both the stored copy and the modification time as they
  // were.
  EXPECT_EQ(object->GetTargetImage(), stored);
  EXPECT_EQ(object->GetMTime(), time);
}

TEST(RegEvaluationObjectTest, ANullImageClearsTheStoredImage)
{
  auto object = RegEvaluationObject::New();
  object->SetTargetImage(makeEvaluationImage<short>(3, { 1, 2 }));
  object->SetMovingImage(makeEvaluationImage<short>(3, { 1, 2 }));
  auto time = object->GetMTime();
  object->SetTargetImage(nullptr);
  EXPECT_EQ(object->GetTargetImage(), nullptr);
  EXPECT_NE(object->GetMovingImage(), nullptr);
  EXPECT_GT(object->GetMTime(), time);
  object->SetMovingImage(nullptr);
  EXPECT_EQ(object->GetMovingImage(), nullptr);
}

TEST(RegEvaluationObjectTest, EightBitCopyOfRealImagesEqualsITK)
{
  // Each temporary image lives until the end of its statement, so the raw pointer stays valid for
  // the whole check. Shift and scale give each type its own range: for int, 0 becomes -100000,
  // beyond what a 16-bit value can hold.
  checkEightBitCopy(readImage<itk::Image<unsigned char, 3>>(KmeansPath).GetPointer());
  checkEightBitCopy(headAs<int>(-1000.0, 100.0).GetPointer());
  checkEightBitCopy(headAs<short>(-500.0, 50.0).GetPointer());
  checkEightBitCopy(headAs<double>(0.25, 0.001).GetPointer());
  checkEightBitCopy(headAs<char>(-128.0, 1.0).GetPointer());
}
