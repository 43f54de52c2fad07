// The image mapping task: results against ITK's resample filter for every pixel
// type, interpolator and kernel kind, default grids, caching and failures.
#include "vrexImageMappingHelperInternal.h"
#include "vrexMappingTestSupport.h"

#include "crgTestHelpers.h"

#include <crgMissingProviderException.h>
#include <crgServiceException.h>

#include <itkAffineTransform.h>
#include <itkEuler2DTransform.h>
#include <itkEuler3DTransform.h>
#include <itkExtractImageFilter.h>
#include <itkImageFileReader.h>
#include <itkResampleImageFilter.h>
#include <itkShiftScaleImageFilter.h>
#include <itkTranslationTransform.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

using namespace vrex::testing;

namespace
{
  const char* const HeadPath = "/usr/share/mricron/templates/ch2.nii.gz";
  const char* const SlicePath = "/usr/share/doc/insighttoolkit5-examples/examples/Data/BrainProtonDensitySlice.png";

  template <unsigned int D>
  using FloatImage = itk::Image<float, D>;

  /** The Colin27 head resampled to 6 mm, or the 2D slice at 2 mm, as float. */
  template <unsigned int D>
  typename FloatImage<D>::Pointer loadSource()
  {
    auto reader = itk::ImageFileReader<FloatImage<D>>::New();
    reader->SetFileName(D == 3 ? HeadPath : SlicePath);
    reader->Update();
    typename FloatImage<D>::Pointer image = reader->GetOutput();
    const double spacing = D == 3 ? 6.0 : 2.0;
    // Neither a transform nor an interpolator is set, so ITK's defaults apply: the identity
    // transform and linear interpolation.
    auto resampler = itk::ResampleImageFilter<FloatImage<D>, FloatImage<D>>::New();
    typename FloatImage<D>::SizeType size;
    typename FloatImage<D>::SpacingType newSpacing;
    for (unsigned int d = 0; d < D; ++d)
    {
      newSpacing[d] = spacing;
      // The new count is the old extent divided by the new spacing, with the fraction dropped. An
      // axis of 100 voxels at 1 mm gives 100 / 6 = 16.7 and so 16 voxels.
      size[d] = static_cast<itk::SizeValueType>(image->GetLargestPossibleRegion().GetSize()[d] *
                                                image->GetSpacing()[d] / spacing);
    }
    resampler->SetInput(image);
    resampler->SetSize(size);
    resampler->SetOutputSpacing(newSpacing);
    resampler->SetOutputOrigin(image->GetOrigin());
    resampler->SetOutputDirection(image->GetDirection());
    resampler->Update();
    return resampler->GetOutput();
  }

  // One image per dimension, loaded at the first use. The static smart pointer owns it, so the raw
  // pointer stays valid for the whole run.
  template <unsigned int D>
  const FloatImage<D>* source()
  {
    static typename FloatImage<D>::Pointer image = loadSource<D>();
    return image;
  }

  /** The source cast to TPixel, its 0..255 intensities spread over part of the type's range. */
  template <class TPixel, unsigned int D>
  typename itk::Image<TPixel, D>::Pointer sourceAs()
  {
    // The ITK filter computes (value + shift) * scale. For char, 0 becomes -108 and 255 becomes
    // 121.5, which fits a signed byte; for int and short the range is -1000 to 1550, and for their
    // unsigned versions 0 to 25500. unsigned char has no branch and keeps its values.
    double shift = 0.0;
    double scale = 1.0;
    if constexpr (std::is_same_v<TPixel, char>)
    {
      shift = -120.0;
      scale = 0.9;
    }
    else if constexpr (std::is_same_v<TPixel, int> || std::is_same_v<TPixel, short>)
    {
      shift = -100.0;
      scale = 10.0;
    }
    else if constexpr (std::is_same_v<TPixel, unsigned int> || std::is_same_v<TPixel, unsigned short>)
    {
      scale = 100.0;
    }
    else if constexpr (std::is_floating_point_v<TPixel>)
    {
      scale = 0.37;
    }
    auto filter = itk::ShiftScaleImageFilter<FloatImage<D>, itk::Image<TPixel, D>>::New();
    filter->SetInput(source<D>());
    filter->SetShift(shift);
    filter->SetScale(scale);
    filter->Update();
    // The smart pointer of the return type takes hold of the output before the local filter is
    // destroyed, which keeps the image alive.
    return filter->GetOutput();
  }

  // The order matters: the numbers 0 to 3 are cast to this type in compareAllPixelTypes, so a new
  // kind also needs the modulus and the loop bound there changed.
  enum class KernelKind
  {
    Euler,
    Affine,
    Translation,
    Field
  };

  const char* kindName(KernelKind kind)
  {
    switch (kind)
    {
      case KernelKind::Euler:
        return "Euler";
      case KernelKind::Affine:
        return "affine";
      case KernelKind::Translation:
        return "translation";
      default:
        return "field";
    }
  }

  /** A registration of the kind around the image's centre; matrix kinds with their analytic inverse. */
  template <unsigned int D>
  typename RegistrationType<D>::Pointer makeRegistrationOf(KernelKind kind)
  {
    typename TransformType<D>::Pointer direct;
    typename TransformType<D>::Pointer inverse;
    itk::Point<double, D> centre;
    itk::Vector<double, D> translation;
    for (unsigned int d = 0; d < D; ++d)
    {
      // The centre is (40, 50, 60) and the translation (3.5, 1.5, -0.5), cut to the first two
      // components in 2D. The components differ, so exchanged axes would be noticed.
      centre[d] = 40.0 + 10.0 * d;
      translation[d] = 3.5 - 2.0 * d;
    }
    if (kind == KernelKind::Euler)
    {
      using Euler = std::conditional_t<D == 2, itk::Euler2DTransform<double>, itk::Euler3DTransform<double>>;
      auto euler = Euler::New();
      // The two Euler classes take their angles through different methods. With if constexpr the
      // branch for the other dimension is not instantiated, where a plain if would not compile.
      if constexpr (D == 2)
      {
        euler->SetAngle(0.15);
      }
      else
      {
        euler->SetRotation(0.1, -0.08, 0.15);
      }
      euler->SetCenter(centre);
      euler->SetTranslation(translation);
      auto eulerInverse = Euler::New();
      euler->GetInverse(eulerInverse);
      // The base class pointers take shared ownership, so the transforms outlive the local
      // variables of this branch.
      direct = euler.GetPointer();
      inverse = eulerInverse.GetPointer();
    }
    else if (kind == KernelKind::Affine)
    {
      auto affine = itk::AffineTransform<double, D>::New();
      affine->SetCenter(centre);
      // Each call composes after what is already there, so the order counts: the translation comes
      // last and is neither scaled nor sheared.
      affine->Scale(1.07);
      affine->Shear(0, 1, 0.05);
      affine->Translate(translation);
      auto affineInverse = itk::AffineTransform<double, D>::New();
      affine->GetInverse(affineInverse);
      direct = affine.GetPointer();
      inverse = affineInverse.GetPointer();
    }
    else if (kind == KernelKind::Translation)
    {
      auto shift = itk::TranslationTransform<double, D>::New();
      shift->SetOffset(translation);
      auto shiftInverse = itk::TranslationTransform<double, D>::New();
      shift->GetInverse(shiftInverse);
      direct = shift.GetPointer();
      inverse = shiftInverse.GetPointer();
    }
    else
    {
      // The second field is the first with its last argument negated, not a computed inverse. That
      // is enough for compareWithITK, where the task and the ITK filter both work with the
      // registration's inverse mapping.
      direct = makeFieldTransform<D>(-20.0, 8.0, 30, 4.0).GetPointer();
      inverse = makeFieldTransform<D>(-20.0, 8.0, 30, -4.0).GetPointer();
    }
    return makeRegistration<D>(direct, inverse);
  }

  /** A result grid of another origin and spacing and a rotated direction, n_d voxels per axis. */
  template <unsigned int D>
  typename crg::core::FieldRepresentationDescriptor<D>::Pointer makeResultGrid()
  {
    auto descriptor = crg::core::FieldRepresentationDescriptor<D>::New();
    typename crg::core::FieldRepresentationDescriptor<D>::SizeType size;
    typename crg::core::FieldRepresentationDescriptor<D>::SpacingType spacing;
    typename crg::core::FieldRepresentationDescriptor<D>::PointType origin;
    const unsigned int counts[3] = { 40, 45, 28 };
    for (unsigned int d = 0; d < D; ++d)
    {
      spacing[d] = 4.3 + 0.4 * d;
      // The descriptor's size is a physical extent, not a voxel count: the first axis gets 40 *
      // 4.3 = 172. The task has to recover the 40 from it.
      size[d] = counts[d] * spacing[d];
      origin[d] = -7.0 + 5.0 * d;
    }
    typename crg::core::FieldRepresentationDescriptor<D>::DirectionType direction;
    // The rotation by 0.25 radians is in the plane of the first two axes, so the same four entries
    // serve both dimensions and a third axis keeps its identity row.
    direction.SetIdentity();
    const double angle = 0.25;
    direction[0][0] = std::cos(angle);
    direction[0][1] = -std::sin(angle);
    direction[1][0] = std::sin(angle);
    direction[1][1] = std::cos(angle);
    descriptor->setSize(size);
    descriptor->setSpacing(spacing);
    descriptor->setOrigin(origin);
    descriptor->setDirection(direction);
    return descriptor;
  }

  // Counts the voxels whose bytes differ. Comparing bytes is stricter than == for 0.0 against
  // -0.0, and treats two NaNs with the same bits as equal. Differing regions are reported as a
  // failure of their own, and the loop then stops at the end of the shorter image.
  template <class TImage>
  std::size_t countDifferences(const TImage* a, const TImage* b)
  {
    EXPECT_EQ(a->GetLargestPossibleRegion(), b->GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<TImage> itA(a, a->GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<TImage> itB(b, b->GetLargestPossibleRegion());
    std::size_t differences = 0;
    for (; !itA.IsAtEnd() && !itB.IsAtEnd(); ++itA, ++itB)
    {
      const auto valueA = itA.Get();
      const auto valueB = itB.Get();
      differences += std::memcmp(&valueA, &valueB, sizeof(valueA)) == 0 ? 0 : 1;
    }
    return differences;
  }

  /** Maps the typed source with the task and with a hand-configured ITK resample filter. */
  template <class TPixel, unsigned int D>
  void compareWithITK(vrex::ImageMappingInterpolator::Type interpolatorType, KernelKind kind)
  {
    using ImageType = itk::Image<TPixel, D>;
    // Adds the combination to each failure message below, since one test runs many of them.
    SCOPED_TRACE(std::string(typeid(TPixel).name()) + " " + std::to_string(D) + "D, interpolator " +
                 std::to_string(interpolatorType) + ", " + kindName(kind));
    auto input = sourceAs<TPixel, D>();
    auto registration = makeRegistrationOf<D>(kind);
    auto grid = makeResultGrid<D>();
    // Converted once, so that the task and the ITK filter are given the identical typed value.
    const TPixel padding = vrex::ConvertToPixelValue<TPixel>(17.0);

    auto task = crg::core::ImageMappingTaskOf<TPixel, D>::New();
    // The task and the filter each get an interpolator of their own, because an interpolator keeps
    // the image it is set to work on.
    task->setInterpolator(generateInterpolator<ImageType>(interpolatorType));
    task->setInputImage(input);
    task->setRegistration(registration);
    task->setResultDescriptor(grid);
    task->setPaddingValue(padding);
    ASSERT_TRUE(task->execute());
    auto result = task->getResultImage();
    ASSERT_TRUE(result.IsNotNull());

    auto filter = itk::ResampleImageFilter<ImageType, ImageType, double, double>::New();
    filter->SetInput(input);
    // Resampling visits the output voxels and asks where each lies in the input, so the filter
    // needs the registration's inverse mapping. The cast reaches the kernel class that gives
    // access to the ITK transform.
    filter->SetTransform(dynamic_cast<const KernelType<D>*>(registration->getInverseMapping())->getTransformModel());
    filter->SetInterpolator(generateInterpolator<ImageType>(interpolatorType));
    typename ImageType::SizeType size;
    // These counts must stay equal to those in makeResultGrid. The filter receives them directly
    // while the task derives its own from the extents, so a rounding mistake there shows up as
    // differing regions.
    const unsigned int counts[3] = { 40, 45, 28 };
    for (unsigned int d = 0; d < D; ++d)
    {
      size[d] = counts[d];
    }
    filter->SetSize(size);
    filter->SetOutputOrigin(grid->getOrigin());
    filter->SetOutputSpacing(grid->getSpacing());
    filter->SetOutputDirection(grid->getDirection());
    filter->SetDefaultPixelValue(padding);
    filter->Update();
    // Origin, spacing and direction are compared exactly, since the task has to take them over
    // from the descriptor unchanged.
    EXPECT_EQ(result->GetOrigin(), filter->GetOutput()->GetOrigin());
    EXPECT_EQ(result->GetSpacing(), filter->GetOutput()->GetSpacing());
    EXPECT_EQ(result->GetDirection(), filter->GetOutput()->GetDirection());
    EXPECT_EQ(countDifferences<ImageType>(result, filter->GetOutput()), 0u);
  }

  template <unsigned int D>
  void compareAllPixelTypes()
  {
    // The eight pixel types, each with one of the five interpolators and one of the four kernel
    // kinds in turn, so that every interpolator and every kernel kind occurs in each dimension.
    int row = 0;
    // The tag is an empty object that carries the pixel type into a generic lambda;
    // std::common_type of one plain type names that type again.
    const auto next = [&row](auto tag) {
      using TPixel = typename decltype(tag)::type;
      // The rows 0 to 7 give the interpolators 1, 2, 3, 4, 5, 1, 2, 3.
      const auto interpolator = static_cast<vrex::ImageMappingInterpolator::Type>(1 + row % 5);
      // Adding D shifts the pairing between the dimensions: row 0 runs nearest neighbour with a
      // translation in 2D, but with a field in 3D.
      const auto kind = static_cast<KernelKind>((row + D) % 4);
      ++row;
      compareWithITK<TPixel, D>(interpolator, kind);
    };
#define VREX_COMPARE_PIXEL_TYPE(T, N) next(std::common_type<T>());
    VREX_MAPPED_PIXEL_TYPES(VREX_COMPARE_PIXEL_TYPE)
#undef VREX_COMPARE_PIXEL_TYPE
    // Every kernel kind with the windowed sinc of one more type.
    for (int k = 0; k < 4; ++k)
    {
      compareWithITK<short, D>(vrex::ImageMappingInterpolator::SincWelch, static_cast<KernelKind>(k));
    }
  }

  using ShortImage3D = itk::Image<short, 3>;
  using ShortTask3D = crg::core::ImageMappingTaskOf<short, 3>;

  // A new affine transform is the identity and thus its own inverse, so one object can serve both
  // directions.
  RegistrationType<3>::Pointer identityRegistration3D()
  {
    auto transform = itk::AffineTransform<double, 3>::New();
    return makeRegistration<3>(transform, transform);
  }

  ShortImage3D::Pointer smallImage()
  {
    // The first index runs from 0 to 5, so a factor of 7 for the second gives each position in a
    // slice its own value, up to 5 + 28 = 33. The four slices are alike.
    return makeImage<ShortImage3D>({ { 6, 5, 4 } }, makeVector(1.0, 1.0, 1.0),
                                   [](const ShortImage3D::IndexType& i) { return static_cast<short>(i[0] + 7 * i[1]); });
  }

  std::string printedTask(const itk::Object* object)
  {
    std::ostringstream stream;
    object->Print(stream);
    return stream.str();
  }
} // namespace

TEST(ImageMappingTaskTest, EqualsITKResampling2D)
{
  compareAllPixelTypes<2>();
}

TEST(ImageMappingTaskTest, EqualsITKResampling3D)
{
  compareAllPixelTypes<3>();
}

TEST(ImageMappingTaskTest, DefaultsToTheInputGridKeepingEveryVoxel)
{
  struct Case
  {
    unsigned int count;
    double spacing;
  };
  // These spacings do not survive the way to an extent and back: 3 * 0.7 is stored as
  // 2.0999999999999996, and dividing by 0.7 gives 2.9999999999999996. Cutting that off would leave
  // 2 voxels instead of 3.
  const Case cases[] = { { 3, 0.7 }, { 15, 2.2 }, { 31, 0.6 }, { 43, 0.8 } };
  for (const auto& c : cases)
  {
    const double s = c.spacing;
    // The values become negative where the second index is larger, so a result that lost its sign
    // would differ.
    auto input = makeImage<ShortImage3D>({ { c.count, c.count, 2 } }, makeVector(s, s, s),
                                         [](const ShortImage3D::IndexType& i) { return static_cast<short>(i[0] - i[1]); });
    auto task = ShortTask3D::New();
    task->setRegistration(identityRegistration3D());
    task->setInputImage(input);
    // The task has not been executed, so this call has to run it. Registration and input are
    // enough, as the interpolator has a default.
    auto result = task->getResultImage();
    ASSERT_TRUE(result.IsNotNull());
    EXPECT_EQ(result->GetLargestPossibleRegion().GetSize(), input->GetLargestPossibleRegion().GetSize())
      << c.count << " at " << s;
    // The grid taken from the input is used for the run but not stored as the descriptor, so a
    // later input can bring its own grid.
    EXPECT_EQ(task->getResultDescriptor(), nullptr);
    // Identity with nearest-neighbour interpolation onto the own grid reproduces the input (linear
    // interpolation truncates values that come out a rounding error below the voxel's value).
    task->setInterpolator(generateInterpolator<ShortImage3D>(vrex::ImageMappingInterpolator::Nearest));
    EXPECT_EQ(countDifferences<ShortImage3D>(task->getResultImage(), input), 0u) << c.count << " at " << s;
  }
}

TEST(ImageMappingTaskTest, DefaultsAfterNew)
{
  auto task = ShortTask3D::New();
  EXPECT_STREQ(task->GetNameOfClass(), "ImageMappingTask");
  using LinearInterpolator = itk::LinearInterpolateImageFunction<ShortImage3D, double>;
  // The default interpolator is an actual linear one, not null; that is why the tests need not set
  // one.
  EXPECT_NE(dynamic_cast<LinearInterpolator*>(task->getInterpolator()), nullptr);
  EXPECT_TRUE(task->getThrowOnMappingError());
  EXPECT_FALSE(task->getThrowOnPaddingError());
  EXPECT_EQ(task->getErrorValue(), 0);
  EXPECT_EQ(task->getPaddingValue(), 0);
  // Exception neutral means that execute passes failures on to the caller; the last test of the
  // file turns it off.
  EXPECT_TRUE(task->isExceptionNeutral());
  // CreateAnother returns a base class pointer, so the cast shows that the new object has the
  // task's full type.
  auto another = task->CreateAnother();
  EXPECT_NE(dynamic_cast<ShortTask3D*>(another.GetPointer()), nullptr);

  // The result grid of an image ignores the region's start index.
  ShortImage3D::RegionType region;
  // The first voxel in the buffer has index 5 on each axis and so lies at (3.5, 7, 13), yet the
  // descriptor must report the image origin (1, 2, 3). Its extents are 10 * 0.5 = 5, 20 * 1 = 20
  // and 30 * 2 = 60.
  region.SetIndex({ { 5, 5, 5 } });
  region.SetSize({ { 10, 20, 30 } });
  auto image = ShortImage3D::New();
  image->SetRegions(region);
  image->SetSpacing(makeVector(0.5, 1.0, 2.0));
  image->SetOrigin(makePoint(1.0, 2.0, 3.0));
  auto descriptor = crg::core::createFieldRepresentation(*image);
  EXPECT_EQ(descriptor->getSize()[0], 5.0);
  EXPECT_EQ(descriptor->getSize()[1], 20.0);
  EXPECT_EQ(descriptor->getSize()[2], 60.0);
  EXPECT_EQ(descriptor->getOrigin(), image->GetOrigin());
  EXPECT_EQ(descriptor->getSpacing(), image->GetSpacing());
}

TEST(ImageMappingTaskTest, SettersAndTheCachedResult)
{
  auto task = ShortTask3D::New();
  auto registration = identityRegistration3D();
  auto input = smallImage();
  task->setRegistration(registration);
  task->setInputImage(input);
  auto first = task->getResultImage();
  ASSERT_TRUE(first.IsNotNull());
  // Taken after the first run, so that the setters that follow are the only possible cause of a
  // later time.
  const auto time = task->GetMTime();

  // The same objects and values again change nothing.
  task->setRegistration(registration);
  task->setInputImage(input);
  task->setInterpolator(task->getInterpolator());
  task->setResultDescriptor(nullptr);
  task->setThrowOnMappingError(true);
  task->setPaddingValue(0);
  EXPECT_EQ(task->GetMTime(), time);
  // The same pointer means that the cached image was returned and no second run took place.
  EXPECT_EQ(task->getResultImage(), first);

  // Values keep the result; getResultImage does not run again, execute does.
  task->setPaddingValue(5);
  task->setErrorValue(3);
  task->setThrowOnMappingError(false);
  EXPECT_GT(task->GetMTime(), time);
  // The cached image was made with the earlier padding value. A caller that changes one of these
  // values has to call execute to see it in the result.
  EXPECT_EQ(task->getResultImage(), first);
  EXPECT_TRUE(task->execute());
  auto second = task->getResultImage();
  EXPECT_NE(second, first);

  // Another object input drops the result.
  task->setInputImage(smallImage());
  auto third = task->getResultImage();
  EXPECT_NE(third, second);

  // A descriptor, then null again: the next run uses the input grid again.
  auto grid = crg::core::createFieldRepresentation(*smallImage());
  auto size = grid->getSize();
  // With a spacing of 1.0, an extent of 2.0 means 2 voxels, while the input has 6 along this axis.
  // The first size therefore tells which grid a run used.
  size[0] = 2.0;
  grid->setSize(size);
  task->setResultDescriptor(grid);
  EXPECT_EQ(task->getResultImage()->GetLargestPossibleRegion().GetSize()[0], 2u);
  task->setResultDescriptor(nullptr);
  EXPECT_EQ(task->getResultImage()->GetLargestPossibleRegion().GetSize()[0], 6u);

  // After clearInputs a run fails, while the earlier result stays available.
  auto kept = task->getResultImage();
  task->clearInputs();
  EXPECT_THROW(task->execute(), crg::core::ServiceException);
  // The failed run must leave the earlier image in place, and reading it must not start another
  // run that would throw.
  EXPECT_EQ(task->getResultImage(), kept);

  // The print-out, with 8-bit values as numbers.
  auto charTask = crg::core::ImageMappingTaskOf<char, 2>::New();
  // 65 is the character A in ASCII, so a print-out of the raw char would show a letter instead of
  // the number searched for below.
  charTask->setPaddingValue(65);
  const std::string text = printedTask(charTask);
  EXPECT_NE(text.find("  PaddingValue: 65\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  ErrorValue: 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  ThrowOnMappingError: 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  IsExceptionNeutral: 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Cached Exception: 0\n"), std::string::npos) << text;
  // An error value of 0 written as a raw char would put a null character into the text.
  EXPECT_EQ(text.find('\0'), std::string::npos);
}

TEST(ImageMappingTaskTest, FailuresWithTheirTextsClassesAndLogbookEntries)
{
  struct Case
  {
    const char* name;
    // Sets up everything but the one thing whose absence the case is about.
    std::function<void(ShortTask3D&)> prepare;
    std::string text;
    bool missingProvider;
  };
  const Case cases[] = {
    { "no input", [](ShortTask3D& task) { task.setRegistration(identityRegistration3D()); },
      "Cannot register input image. Input image is null.", false },
    { "no interpolator",
      [](ShortTask3D& task) {
        task.setRegistration(identityRegistration3D());
        task.setInputImage(smallImage());
        // A new task already has an interpolator, so this failure can be reached only by setting
        // null explicitly.
        task.setInterpolator(nullptr);
      },
      "Cannot register input image. Interpolator is null.", false },
    { "no performer",
      [](ShortTask3D& task) {
        // A registration of null kernels passes the checks for missing inputs, but no performer
        // accepts it, so the failure comes from the search for a performer.
        task.setRegistration(makeNullRegistration<3>());
        task.setInputImage(smallImage());
      },
      "No responsible registration performer available for given request. Request:", true },
  };
  for (const auto& c : cases)
  {
    // A new capture for each case, so the count of critical entries below belongs to this run
    // alone.
    LogbookCapture logbook;
    auto task = ShortTask3D::New();
    c.prepare(*task);
    std::ostringstream prefix;
    // The message contains the address of the task, so the expected start has to be built for each
    // object. The cast to const void* makes the stream print that address.
    prefix << "Exception: ImageMappingTask(" << static_cast<const void*>(task.GetPointer()) << "): ";
    try
    {
      task->execute();
      ADD_FAILURE() << c.name << ": no exception";
    }
    catch (const crg::core::ServiceException& e)
    {
      // MissingProviderException is caught by this handler as well, and the dynamic_cast tells the
      // two classes apart. Both directions are checked: the other cases must not be of that class.
      EXPECT_EQ(dynamic_cast<const crg::core::MissingProviderException*>(&e) != nullptr, c.missingProvider) << c.name;
      const std::string description = e.GetDescription();
      EXPECT_TRUE(crg::testing::startsWith(description, prefix.str() + c.text)) << c.name << "\n" << description;
      EXPECT_STREQ(e.GetLocation(), "unkown");
      if (c.missingProvider)
      {
        // The message goes on with a print-out of the request, and the padding value is its last
        // line.
        EXPECT_TRUE(crg::testing::endsWith(description, "Padding value: 0\n")) << description;
      }
    }
    // One failure must be logged once, even though the exception passes through several calls on
    // its way out.
    EXPECT_EQ(logbook.entries("CRITICAL").size(), 1u) << c.name;
    ASSERT_NE(task->getCachedException(), nullptr) << c.name;
    // A cached exception is printed as its address, and a missing one as a plain 0, as the
    // print-out in the previous test shows.
    EXPECT_NE(printedTask(task).find("Cached Exception: 0x"), std::string::npos) << c.name;
  }

  // Without registration: not cached, a plain framework exception.
  LogbookCapture logbook;
  auto task = ShortTask3D::New();
  task->setInputImage(smallImage());
  // The exception is expected as the framework's general class, since a missing registration is
  // found before the mapping starts. That is also why nothing is cached, although the failure is
  // still logged.
  const std::string description =
    crg::testing::thrownDescription<crg::core::ExceptionObject>([&] { task->execute(); });
  EXPECT_TRUE(crg::testing::endsWith(
    description, "Cannot execute registration task. Registration is undefined. Pleas set registration."));
  EXPECT_EQ(task->getCachedException(), nullptr);
  EXPECT_EQ(logbook.entries("CRITICAL").size(), 1u);

  // Throw on padding error reaches the performer, which refuses it.
  auto paddingTask = ShortTask3D::New();
  paddingTask->setRegistration(identityRegistration3D());
  paddingTask->setInputImage(smallImage());
  // The setting itself is accepted and the failure appears at execute, when the performer receives
  // the request.
  paddingTask->setThrowOnPaddingError(true);
  EXPECT_TRUE(crg::testing::endsWith(
    crg::testing::thrownDescription<crg::core::ServiceException>([&] { paddingTask->execute(); }),
    "Error: unimplemented feature. Cannot throw exception on out of input area error. Only padding is implemented "
    "right now"));
}

TEST(ImageMappingTaskTest, DebugMessagesFollowTheFlagAndTheLogbookMode)
{
  struct Case
  {
    bool debug;
    bool critical;
    std::size_t entries;
  };
  // Debug messages need both the object's flag and a logbook in info mode. The first case expects
  // the start message and the request message; the critical mode suppresses both even though the
  // flag is set.
  for (const Case& c : { Case{ true, false, 2 }, Case{ true, true, 0 }, Case{ false, false, 0 } })
  {
    LogbookCapture logbook;
    // The mode belongs to the logbook as a whole and not to this task, so it is set back to info
    // mode at the end of each round; otherwise later tests would lose their info entries.
    c.critical ? crg::core::Logbook::setLogbookToCriticalMode() : crg::core::Logbook::setLogbookToInfoMode();
    auto task = ShortTask3D::New();
    task->SetDebug(c.debug);
    task->setRegistration(identityRegistration3D());
    task->setInputImage(smallImage());
    task->execute();
    const auto info = logbook.entries("INFO");
    std::size_t found = 0;
    for (const auto& entry : info)
    {
      // Only the two known messages are counted, so other info entries made during the run do not
      // disturb the result.
      if (crg::testing::endsWith(entry.text, "Start registration task execution\n") ||
          entry.text.find("Register image. Request: ") != std::string::npos)
      {
        ++found;
        EXPECT_TRUE(crg::testing::startsWith(entry.text, "In ")) << entry.text;
      }
    }
    EXPECT_EQ(found, c.entries) << c.debug << c.critical;
    crg::core::Logbook::setLogbookToInfoMode();
  }
}

namespace
{
  /** What the throwing test performer throws. */
  enum class ThrownKind
  {
    Framework,
    ITK,
    Standard
  };
  // The performer is created by the load policy, out of the test's reach, so the choice is passed
  // through this variable. It has to be set before execute is called.
  ThrownKind thrownKind = ThrownKind::Framework;

  using ShortPerformerBase = crg::core::ImageMappingPerformerBaseOf<short, 3>;

  /** A performer that accepts everything and throws the chosen kind of exception. */
  class ThrowingPerformer : public ShortPerformerBase
  {
  public:
    using Self = ThrowingPerformer;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    bool canHandleRequest(const RequestType&) const override { return true; }
    std::string getProviderName() const override { return "ThrowingPerformer"; }
    std::string getDescription() const override { return "throws"; }
    // Each branch throws, so no result is returned. The three exceptions differ in their base:
    // framework, ITK, and the standard library without ITK.
    ResultDataPointer performMapping(const RequestType&) const override
    {
      switch (thrownKind)
      {
        case ThrownKind::Framework:
          throw crg::core::MissingProviderException(__FILE__, __LINE__, "framework failure", "here");
        case ThrownKind::ITK:
          throw itk::ExceptionObject(__FILE__, __LINE__, "itk failure", "there");
        default:
          throw std::runtime_error("standard failure");
      }
    }
  };

  // Registers the throwing performer alone. As it accepts each request, a task built with this
  // policy is certain to reach performMapping.
  template <class TProviderBase>
  class ThrowingLoadPolicy : public crg::core::services::GenericStaticLoadPolicyBase<TProviderBase>
  {
  public:
    // The base class depends on the template parameter, so this-> and the template keyword are
    // needed for the call to parse.
    void doLoading() override { this->template addNewProvider<ThrowingPerformer>(); }

  protected:
    ThrowingLoadPolicy() = default;
    ~ThrowingLoadPolicy() = default;
  };

  using ThrowingTask = crg::core::ImageMappingTask<RegistrationType<3>, ShortImage3D, ShortImage3D, ThrowingLoadPolicy>;
} // namespace

crgDefineStaticServiceStackMacro(ThrowingTask::PerformerStackType)

TEST(ImageMappingTaskTest, CachedExceptionsOfATaskThatIsNotExceptionNeutral)
{
  struct Case
  {
    ThrownKind kind;
    std::string description;
    bool missingProvider;
  };
  const Case cases[] = {
    { ThrownKind::Framework, "framework failure", true },
    { ThrownKind::ITK, "", false },
    { ThrownKind::Standard, "Unknown exception while prosessing registration task.", false },
  };
  for (const auto& c : cases)
  {
    thrownKind = c.kind;
    auto task = ThrowingTask::New();
    task->setRegistration(identityRegistration3D());
    task->setInputImage(smallImage());
    // Exception neutral: the very exception reaches the caller.
    if (c.kind == ThrownKind::Standard)
    {
      // std::runtime_error is not derived from itk::ExceptionObject, so this kind needs an
      // expectation of its own.
      EXPECT_THROW(task->execute(), std::runtime_error);
    }
    else
    {
      EXPECT_THROW(task->execute(), itk::ExceptionObject);
    }
    // The exception is cached even though it was also thrown to the caller.
    ASSERT_NE(task->getCachedException(), nullptr);

    task->setExceptionNeutral(false);
    // Read after the setter, which may change the time itself. The comparison below then shows
    // that a failed run does not mark the task as modified.
    const auto time = task->GetMTime();
    // The same failure now appears as a return value of false, and the cached exception is the way
    // to learn the reason.
    EXPECT_FALSE(task->execute());
    EXPECT_EQ(task->GetMTime(), time);
    const auto* cached = task->getCachedException();
    ASSERT_NE(cached, nullptr);
    // A framework exception keeps its class in the cache, so callers can still recognise a missing
    // provider there.
    EXPECT_EQ(dynamic_cast<const crg::core::MissingProviderException*>(cached) != nullptr, c.missingProvider);
    if (c.kind == ThrownKind::ITK)
    {
      EXPECT_NE(std::string(cached->GetDescription()).find("itk failure"), std::string::npos);
      // The performer threw with the location "there", but the cached exception carries another
      // one. The ITK exception is therefore not kept itself: a framework exception that quotes its
      // text takes its place.
      EXPECT_STREQ(cached->GetLocation(), "unkown");
    }
    else
    {
      // For the standard exception the description is a fixed text, so the message "standard
      // failure" cannot be read from the cache. The framework exception keeps its own words.
      EXPECT_EQ(std::string(cached->GetDescription()), c.description);
    }
  }
}
