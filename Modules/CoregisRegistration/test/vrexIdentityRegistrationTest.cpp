/*
 * Checks the generated 3D identity registration from its structure up to its use: the two kernels
 * and their transform, the mapping of points, the resampling of an image, and the identifier it
 * carries. Small helpers unwrap the wrapper to the registration and on to its kernels by
 * dynamic_cast, and the tests build on them. The last test drives the dummy algorithm directly,
 * where the order of calls matters because its first request for a registration ends the outdated
 * state.
 */
#include "vrexIdentityRegistration.h"

#include "crgDummyImageRegistrationAlgorithm.h"
#include "vrexDummyRegIDPolicy.h"

#include <crgPreCachedRegistrationKernel.h>
#include <crgRegistration.h>

#include <itkConfigure.h>
#include <itkImageFileReader.h>
#include <itkImageRegionConstIterator.h>
#include <itkResampleImageFilter.h>

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <sstream>

namespace
{
  using Registration3D = crg::core::Registration<3, 3>;
  using Kernel3D = crg::core::PreCachedRegistrationKernel<3, 3>;
  using ImageType = itk::Image<float, 3>;
  using AlgorithmType = crg::algorithm::DummyImageRegistrationAlgorithm<ImageType, ImageType, vrex::DummyRegIDPolicy>;

  // Gives null if the wrapped registration is not 3D to 3D. The pointer is borrowed, so the
  // wrapper must stay alive while it is used.
  const Registration3D* registrationOf(const vrex::CRGRegistrationWrapper* wrapper)
  {
    return dynamic_cast<const Registration3D*>(wrapper->GetRegistration());
  }

  // Dereferences the registration without a check, so it needs a wrapper holding a 3D to 3D
  // registration. A kernel of another class gives null.
  const Kernel3D* directKernelOf(const vrex::CRGRegistrationWrapper* wrapper)
  {
    return dynamic_cast<const Kernel3D*>(registrationOf(wrapper)->getDirectMapping());
  }

  const Kernel3D* inverseKernelOf(const vrex::CRGRegistrationWrapper* wrapper)
  {
    return dynamic_cast<const Kernel3D*>(registrationOf(wrapper)->getInverseMapping());
  }

  /** The UID text as the module's build writes it, with the installed ITK version. */
  std::string expectedUIDPattern()
  {
    std::ostringstream pattern;
    // The date part allows a space as first digit because the __DATE__ style pads days below 10
    // with a blank. Dots in the fixed text and the versions are escaped, since a bare dot in a
    // regular expression matches any character; regex_replace turns 1.2 into 1\.2.
    pattern << "org\\.vrex\\.qelt::Identity::1\\.0\\.0::"
            << "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}"
            << "; CRG " << std::regex_replace(CRG_FRAMEWORK_VERSION_STRING, std::regex("\\."), "\\.") << "; ITK "
            << ITK_VERSION_MAJOR << "\\." << ITK_VERSION_MINOR << "\\." << ITK_VERSION_PATCH;
    return pattern.str();
  }
} // namespace

TEST(IdentityRegistrationTest, IsA3DRegistrationOfTwoKernelsSharingOneIdentityTransform)
{
  auto wrapper = vrex::GenerateIdentityRegistration3D();
  ASSERT_TRUE(wrapper.IsNotNull());
  EXPECT_EQ(wrapper->GetMovingDimensions(), 3u);
  EXPECT_EQ(wrapper->GetTargetDimensions(), 3u);
  ASSERT_NE(registrationOf(wrapper), nullptr);
  const Kernel3D* direct = directKernelOf(wrapper);
  const Kernel3D* inverse = inverseKernelOf(wrapper);
  ASSERT_NE(direct, nullptr);
  ASSERT_NE(inverse, nullptr);
  // The kernels must be two objects while their transform is one. Sharing is possible only because
  // the identity is its own inverse.
  EXPECT_NE(direct, inverse);
  EXPECT_EQ(direct->getTransformModel(), inverse->getTransformModel());
  // The model must really be an affine transform of the expected class; an itk::IdentityTransform
  // would map points alike but fail this cast.
  const auto* affine = dynamic_cast<const itk::AffineTransform<double, 3>*>(direct->getTransformModel());
  ASSERT_NE(affine, nullptr);
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(affine->GetTranslation()[i], 0.0);
    for (unsigned int j = 0; j < 3; ++j)
    {
      EXPECT_EQ(affine->GetMatrix()[i][j], i == j ? 1.0 : 0.0);
    }
  }
}

// Points are compared exactly. Multiplying a coordinate by 1 and adding zeros causes no rounding,
// so even values near 10000 must come back bit for bit.
TEST(IdentityRegistrationTest, MapsEveryPointOntoItself)
{
  auto wrapper = vrex::GenerateIdentityRegistration3D();
  const Registration3D* registration = registrationOf(wrapper);
  std::mt19937 generator(20240517);
  std::uniform_real_distribution<double> coordinate(-1e4, 1e4);
  for (int i = 0; i < 1000; ++i)
  {
    Registration3D::MovingPointType point;
    for (unsigned int d = 0; d < 3; ++d)
    {
      point[d] = coordinate(generator);
    }
    Registration3D::TargetPointType mapped;
    Registration3D::MovingPointType back;
    ASSERT_TRUE(directKernelOf(wrapper)->mapPoint(point, mapped));
    ASSERT_TRUE(inverseKernelOf(wrapper)->mapPoint(point, back));
    EXPECT_EQ(mapped, point);
    EXPECT_EQ(back, point);
    // The registration has to give the same answer as the kernel used directly above.
    ASSERT_TRUE(registration->mapPoint(point, mapped));
    EXPECT_EQ(mapped, point);
  }
}

TEST(IdentityRegistrationTest, ResamplingARealImageThroughItChangesNothing)
{
  using ByteImage = itk::Image<unsigned char, 3>;
  auto reader = itk::ImageFileReader<ByteImage>::New();
  reader->SetFileName("/usr/share/doc/insighttoolkit5-examples/examples/Data/KmeansTest_T1UCharRaw.nii.gz");
  reader->Update();
  ByteImage::Pointer image = reader->GetOutput();

  auto wrapper = vrex::GenerateIdentityRegistration3D();
  auto resampler = itk::ResampleImageFilter<ByteImage, ByteImage, double, double>::New();
  resampler->SetInput(image);
  // ITK resampling asks for each output point where to read in the input. That is the direction
  // from target to moving space, hence the inverse kernel.
  resampler->SetTransform(inverseKernelOf(wrapper)->getTransformModel());
  resampler->UseReferenceImageOn();
  resampler->SetReferenceImage(image);
  // A voxel wrongly taken to lie outside the input would receive 77 and be counted as a
  // difference, unless the image holds 77 there itself.
  resampler->SetDefaultPixelValue(77);
  resampler->Update();

  itk::ImageRegionConstIterator<ByteImage> expected(image, image->GetLargestPossibleRegion());
  // Both iterators walk the same region, which keeps them in step, so testing only the first for
  // the end is enough. The output covers that region because the input serves as the reference
  // image.
  itk::ImageRegionConstIterator<ByteImage> actual(resampler->GetOutput(), image->GetLargestPossibleRegion());
  std::size_t differences = 0;
  for (; !expected.IsAtEnd(); ++expected, ++actual)
  {
    differences += expected.Get() != actual.Get() ? 1 : 0;
  }
  EXPECT_EQ(differences, 0u);
}

// Both wrappers stay alive during the comparisons, so different addresses really mean different
// objects and not reused memory. The transform is shared inside one registration but not between
// two.
TEST(IdentityRegistrationTest, EveryCallGivesNewObjects)
{
  auto first = vrex::GenerateIdentityRegistration3D();
  auto second = vrex::GenerateIdentityRegistration3D();
  EXPECT_NE(first.GetPointer(), second.GetPointer());
  EXPECT_NE(first->GetRegistration(), second->GetRegistration());
  EXPECT_NE(directKernelOf(first), directKernelOf(second));
  EXPECT_NE(inverseKernelOf(first), inverseKernelOf(second));
  EXPECT_NE(directKernelOf(first)->getTransformModel(), directKernelOf(second)->getTransformModel());
  EXPECT_NE(first->GetUID(), second->GetUID());
}

TEST(IdentityRegistrationTest, NamesTheIdentityAlgorithm)
{
  auto wrapper = vrex::GenerateIdentityRegistration3D();
  std::string algorithmUID;
  ASSERT_TRUE(wrapper->GetTagValue("AlgorithmUID", algorithmUID));
  // regex_match must cover the whole text, so extra characters before or after the identifier fail
  // the test.
  EXPECT_TRUE(std::regex_match(algorithmUID, std::regex(expectedUIDPattern()))) << algorithmUID;
  EXPECT_EQ(algorithmUID, vrex::DummyRegIDPolicy::UID()->toStr());

  auto uid = vrex::DummyRegIDPolicy::UID();
  EXPECT_EQ(uid->getNamespace(), "org.vrex.qelt");
  EXPECT_EQ(uid->getName(), "Identity");
  EXPECT_EQ(uid->getVersion(), "1.0.0");
  // UID() builds a new object on each call, so identifiers have to be compared by their text and
  // not by pointer.
  EXPECT_NE(uid.GetPointer(), vrex::DummyRegIDPolicy::UID().GetPointer());
}

TEST(IdentityRegistrationTest, TheDummyAlgorithm)
{
  auto algorithm = AlgorithmType::New();
  EXPECT_STREQ(algorithm->GetNameOfClass(), "DummyImageRegistrationAlgorithm");
  EXPECT_EQ(algorithm->getAlgorithmType(), 0);
  EXPECT_EQ(algorithm->getAlgorithmProfile(), "");
  EXPECT_EQ(algorithm->getAlgorithmDescription(), "");
  EXPECT_TRUE(algorithm->isReusable());
  EXPECT_FALSE(algorithm->isFirstConfiguration());
  EXPECT_FALSE(algorithm->isMovingRepresentationRequired());
  EXPECT_FALSE(algorithm->isTargetRepresentationRequired());
  EXPECT_EQ(algorithm->getMovingDimensions(), 3u);
  EXPECT_EQ(algorithm->getTargetDimensions(), 3u);
  EXPECT_EQ(algorithm->getUID()->toStr(), vrex::DummyRegIDPolicy::UID()->toStr());
  EXPECT_NE(dynamic_cast<crg::algorithm::facet::AnalyticAlgorithmInterface*>(algorithm.GetPointer()), nullptr);
  // This has to be asked before the first getRegistration call, which clears the outdated state as
  // checked below.
  EXPECT_TRUE(algorithm->registrationIsOutdated());

  // The first request determines the registration; later ones return the very same object, also
  // after new images.
  auto registration = algorithm->getRegistration();
  ASSERT_TRUE(registration.IsNotNull());
  EXPECT_FALSE(algorithm->registrationIsOutdated());
  auto image = ImageType::New();
  // Only the moving image is set. The target remains unset, and printing must still write its
  // heading.
  algorithm->setMovingImage(image);
  EXPECT_EQ(algorithm->getRegistration().GetPointer(), registration.GetPointer());

  std::ostringstream text;
  algorithm->Print(text);
  EXPECT_NE(text.str().find("Moving image: "), std::string::npos);
  EXPECT_NE(text.str().find("Target image: "), std::string::npos);
}
