// The image and point-set performers: acceptance, names, failures, the request
// texts, resampling against ITK and the marking of unmappable pixels and points.
#include "vrexMappingTestSupport.h"

#include "crgTestHelpers.h"

#include <crgServiceException.h>

#include <itkAffineTransform.h>
#include <itkEuler3DTransform.h>
#include <itkIdentityTransform.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkNearestNeighborInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using namespace vrex::testing;

namespace
{
  using Image2D = itk::Image<short, 2>;
  using Image3D = itk::Image<float, 3>;
  using Performer2D = crg::core::ImageByModelPerformerOf<short, 2>;
  using Performer3D = crg::core::ImageByModelPerformerOf<float, 3>;
  using Request2D = crg::core::ImageMappingPerformerRequestOf<short, 2>;
  using Request3D = crg::core::ImageMappingPerformerRequestOf<float, 3>;
  using Descriptor2D = crg::core::FieldRepresentationDescriptor<2>;
  using Descriptor3D = crg::core::FieldRepresentationDescriptor<3>;
  using PointSetType = crg::core::DefaultPointSetType;
  using PointSetPerformer = crg::core::PointSetByModelPerformerType;
  using PointSetRequest = crg::core::PointSetMappingPerformerRequestType;

  // Values are 10 x - 7 y, for example 54 at (11, 8). Two pixels could be equal only if their rows
  // differed by a multiple of 10, and there are just 9 rows, so each pixel value is unique and a
  // misplaced pixel shows up.
  Image2D::Pointer makeImage2D()
  {
    return makeImage<Image2D>({ { 12, 9 } }, makeVector(1.0, 1.5),
                              [](const Image2D::IndexType& i) { return static_cast<short>(i[0] * 10 - i[1] * 7); });
  }

  // The sine makes the values non-linear along the first axis, so neighbouring voxels differ by
  // varying amounts. The null point test also relies on the values: none of them is -7.
  Image3D::Pointer makeImage3D()
  {
    return makeImage<Image3D>({ { 10, 8, 6 } }, makeVector(2.0, 2.0, 3.0), [](const Image3D::IndexType& i) {
      return static_cast<float>(std::sin(i[0] * 0.7) * 100.0 + i[1] * 3.0 - i[2]);
    });
  }

  // The inverse is computed from the finished direct transform, so GetInverse has to follow the
  // translation and the rotation. Both kernels get a matrix model, which can map every point.
  template <unsigned int D>
  typename RegistrationType<D>::Pointer makeAffineRegistration()
  {
    using Affine = itk::AffineTransform<double, D>;
    auto direct = Affine::New();
    typename Affine::OutputVectorType translation;
    translation.Fill(1.25);
    direct->Translate(translation);
    direct->Rotate2D(0.2);
    auto inverse = Affine::New();
    direct->GetInverse(inverse);
    return makeRegistration<D>(direct, inverse);
  }

  // Takes the grid from the image itself, so a mapping onto this descriptor gives a result with
  // the geometry of the input.
  template <class TImage>
  typename crg::core::FieldRepresentationDescriptor<TImage::ImageDimension>::Pointer gridOf(const TImage* image)
  {
    return crg::core::createFieldRepresentation(*image);
  }

  // Counts pixels that are not exactly equal, without a tolerance. A region mismatch is reported
  // by the expectation but does not stop the function, which is why the loop checks both iterators
  // and ends with the shorter one.
  template <class TImage>
  std::size_t countDifferences(const TImage* a, const TImage* b)
  {
    EXPECT_EQ(a->GetLargestPossibleRegion(), b->GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<TImage> itA(a, a->GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<TImage> itB(b, b->GetLargestPossibleRegion());
    std::size_t differences = 0;
    for (; !itA.IsAtEnd() && !itB.IsAtEnd(); ++itA, ++itB)
    {
      differences += itA.Get() == itB.Get() ? 0 : 1;
    }
    return differences;
  }

  // The prefix contains the address of the object, so a match proves that this very performer
  // threw, not merely one of the same class.
  std::string expectedPrefix(const itk::Object* thrower)
  {
    std::ostringstream prefix;
    prefix << "Exception: " << thrower->GetNameOfClass() << "(" << static_cast<const void*>(thrower) << "): ";
    return prefix.str();
  }

  std::string text(const Request2D& request)
  {
    std::ostringstream stream;
    stream << request;
    return stream.str();
  }
} // namespace

TEST(ImageByModelPerformerTest, NamesAndAcceptance)
{
  auto performer = Performer2D::New();
  EXPECT_STREQ(performer->GetNameOfClass(), "ImageByModelPerformer");
  EXPECT_EQ(performer->getProviderName(), "ImageByModelPerformer<Registration<2,2>>");
  // The names of the double and the int performer are equal: the provider name carries the
  // dimensions but not the pixel type.
  EXPECT_EQ((crg::core::ImageByModelPerformerOf<double, 2>::getStaticProviderName()),
            (crg::core::ImageByModelPerformerOf<int, 2>::getStaticProviderName()));
  EXPECT_EQ(performer->getDescription(), "ImageByModelPerformer, Registration<2,2>");
  EXPECT_EQ(Performer3D::New()->getProviderName(), "ImageByModelPerformer<Registration<3,3>>");
  // CreateAnother returns a base class pointer, so the cast checks that the new object has the
  // same concrete type, pixel type included.
  auto another = performer->CreateAnother();
  EXPECT_NE(dynamic_cast<Performer2D*>(another.GetPointer()), nullptr);

  auto image = makeImage2D();
  auto matrix = makeAffineRegistration<2>();
  auto null = makeNullRegistration<2>();
  // Both kernels exist and are model based, but hold no transform. Such a registration is accepted
  // by canHandleRequest and fails only in performMapping.
  auto withoutModel = makeRegistration<2>(nullptr, nullptr);
  // Unlike the registration above, this one has no kernel objects at all.
  auto noKernels = RegistrationType<2>::New();
  struct Case
  {
    const char* name;
    // Registration and input are plain pointers, so the smart pointers declared above must outlive
    // the table.
    const RegistrationType<2>* registration;
    const Image2D* input;
    bool accepted;
  };
  const Case cases[] = {
    { "matrix kernel, input", matrix, image, true },
    { "matrix kernel, no input", matrix, nullptr, false },
    { "null kernel", null, image, false },
    { "pre-cached kernel without model", withoutModel, image, true },
    { "no kernels", noKernels, image, false },
    { "no registration", nullptr, image, false },
  };
  for (const auto& c : cases)
  {
    // No descriptor, no interpolator: acceptance looks at the kernel and the input only.
    const Request2D request(c.registration, c.input, nullptr, nullptr, false, 0, true, 0);
    // The case name is added to the message because the loop runs every row through the same
    // expectation.
    EXPECT_EQ(performer->canHandleRequest(request), c.accepted) << c.name;
  }
}

TEST(ImageByModelPerformerTest, FailuresInTheirOrderWithOneCriticalEntryEach)
{
  auto performer = Performer2D::New();
  auto image = makeImage2D();
  auto registration = makeAffineRegistration<2>();
  auto null = makeNullRegistration<2>();
  auto withoutModel = makeRegistration<2>(nullptr, nullptr);
  auto descriptor = gridOf(image.GetPointer());
  auto interpolator = itk::LinearInterpolateImageFunction<Image2D, double>::New();

  struct Case
  {
    // The text is only the start of the expected message, as what follows it is the printed
    // registration or request.
    const char* name;
    Request2D request;
    std::string text;
  };
  // Some requests have several defects at once, and the one reported shows the order of the
  // checks. The first row also lacks input, descriptor and interpolator, yet the kernel is named.
  // The third row lacks descriptor and interpolator and sets the out-of-area flag, yet the missing
  // input is named.
  const Case cases[] = {
    { "null kernel", Request2D(null, nullptr, nullptr, nullptr, false, 0, false, 0),
      "Error: cannot map image. Reason: inverse mapping kernel of registration is not model based. Registration: " },
    { "no model", Request2D(withoutModel, image, descriptor, interpolator, false, 0, false, 0),
      "Error: cannot map image. Reason: inverse model based mapping kernel has no transform model. Check correct "
      "creation of the registration. Registration: " },
    { "no input", Request2D(registration, nullptr, nullptr, nullptr, false, 0, true, 0),
      "Error: cannot map image. Reason: no input image defined in request. Request: " },
    { "no descriptor", Request2D(registration, image, nullptr, interpolator, false, 0, false, 0),
      "Error: cannot map image. Reason: no result descriptor defined in request. Request: " },
    { "no interpolator", Request2D(registration, image, descriptor, nullptr, false, 0, false, 0),
      "Error: cannot map image. Reason: no interpolate function defined in request. Request: " },
    { "throw on out of input area", Request2D(registration, image, descriptor, interpolator, false, 0, true, 0),
      "Error: unimplemented feature. Cannot throw exception on out of input area error. Only padding is "
      "implemented right now" },
  };
  for (const auto& c : cases)
  {
    // A new capture for each case, made before the mapping runs, so the count below covers the
    // entries of this case only.
    LogbookCapture logbook;
    const std::string description = crg::testing::thrownDescription<crg::core::ServiceException>(
      [&] { performer->performMapping(c.request); });
    EXPECT_TRUE(crg::testing::startsWith(description, expectedPrefix(performer) + c.text)) << c.name << "\n"
                                                                                              << description;
    const auto critical = logbook.entries("CRITICAL");
    // A fatal assertion, because the next line reads the first entry and must not run on an empty
    // list.
    ASSERT_EQ(critical.size(), 1u) << c.name;
    EXPECT_TRUE(crg::testing::startsWith(critical[0].text, "Throw exception: ")) << c.name;
  }
}

TEST(ImageByModelPerformerTest, RequestTexts)
{
  const Request2D empty(nullptr, nullptr, nullptr, nullptr, false, 0, false, 0);
  const std::string emptyText = text(empty);
  EXPECT_TRUE(crg::testing::startsWith(emptyText, "NULL\nInput data: NULL\nResult descriptor: NULL\n"
                                                  "Interpolate function: NULL\n"))
    << emptyText;

  auto registration = makeAffineRegistration<2>();
  // The last four arguments are the throw flag for mapping errors, the error value, the throw flag
  // for points outside the input, and the padding value. The differing values 1, -1, 0 and 0 show
  // that the flag and value of a mapping error are printed under their own labels.
  const Request2D request(registration, nullptr, nullptr, nullptr, true, -1, false, 0);
  const std::string requestText = text(request);
  EXPECT_NE(requestText.find("ThrowOnMappingError: 1\n"), std::string::npos);
  EXPECT_NE(requestText.find("Error value: -1\n"), std::string::npos);
  EXPECT_NE(requestText.find("ThrowOnOutOfInputAreaError: 0\n"), std::string::npos);
  EXPECT_TRUE(crg::testing::endsWith(requestText, "Padding value: 0\n"));

  // 8-bit values are written as numbers: no raw characters, no NUL bytes.
  using ByteRequest = crg::core::ImageMappingPerformerRequestOf<unsigned char, 2>;
  using CharRequest = crg::core::ImageMappingPerformerRequestOf<char, 3>;
  std::ostringstream byteText;
  // Written as a character, 65 would come out as the letter A and the error value 0 as a NUL byte.
  // Both must appear as digits.
  byteText << ByteRequest(nullptr, nullptr, nullptr, nullptr, false, 0, false, 65);
  EXPECT_TRUE(crg::testing::endsWith(byteText.str(), "Error value: 0\nThrowOnOutOfInputAreaError: 0\nPadding value: 65\n"))
    << byteText.str();
  EXPECT_EQ(byteText.str().find('\0'), std::string::npos);
  std::ostringstream charText;
  charText << CharRequest(nullptr, nullptr, nullptr, nullptr, false, -5, false, 0);
  EXPECT_NE(charText.str().find("Error value: -5\n"), std::string::npos);
}

TEST(ImageByModelPerformerTest, ResamplesAsITKDoes)
{
  auto image = makeImage3D();
  auto euler = itk::Euler3DTransform<double>::New();
  euler->SetRotation(0.1, -0.05, 0.2);
  euler->SetTranslation(makeVector(1.5, -2.0, 0.5));
  // The image performer works with the inverse kernel: it takes a point of the result grid and
  // looks up where it lies in the input. The inverse is therefore the transform that the ITK
  // filter needs as well.
  auto inverse = itk::Euler3DTransform<double>::New();
  euler->GetInverse(inverse);
  auto registration = makeRegistration<3>(euler, inverse);

  // A result grid of its own: 10 x 7.5 mm at 2 mm gives 5 x 3 voxels (floor of 3.75).
  auto descriptor = Descriptor3D::New();
  // The size is an extent in millimetres, not a voxel count. The performer divides it by the
  // spacing on each axis, so the third axis gives 12 / 3 = 4 voxels.
  Descriptor3D::SizeType size;
  size[0] = 10.0;
  size[1] = 7.5;
  size[2] = 12.0;
  descriptor->setSize(size);
  descriptor->setSpacing(makeVector(2.0, 2.0, 3.0));
  Descriptor3D::PointType origin;
  origin[0] = 3.0;
  origin[1] = -1.0;
  origin[2] = 2.0;
  descriptor->setOrigin(origin);

  auto interpolator = itk::LinearInterpolateImageFunction<Image3D, double>::New();
  // Throwing on mapping errors is switched on, so a matrix kernel wrongly treated as unable to map
  // would fail here. The padding value -33 is for points that map outside the input.
  const Request3D request(registration, image, descriptor, interpolator, true, 7, false, -33);
  auto result = Performer3D::New()->performMapping(request);
  // The extra parentheses keep the commas in the braces from being read as separate macro
  // arguments.
  EXPECT_EQ(result->GetLargestPossibleRegion().GetSize(), (Image3D::SizeType{ { 5, 3, 4 } }));
  EXPECT_EQ(result->GetLargestPossibleRegion().GetIndex(), (Image3D::IndexType{ { 0, 0, 0 } }));
  EXPECT_EQ(result->GetOrigin(), origin);

  // The reference result: the same input, transform and grid given straight to ITK. Size and
  // origin come from the expected grid, so only the pixel values remain to be compared.
  auto filter = itk::ResampleImageFilter<Image3D, Image3D, double, double>::New();
  filter->SetInput(image);
  filter->SetTransform(inverse);
  // The filter gets its own interpolator, so the one in the request is touched by the performer
  // alone and can be checked at the end.
  filter->SetInterpolator(itk::LinearInterpolateImageFunction<Image3D, double>::New());
  filter->SetSize(result->GetLargestPossibleRegion().GetSize());
  filter->SetOutputOrigin(origin);
  filter->SetOutputSpacing(descriptor->getSpacing());
  // Must equal the padding value of the request, otherwise voxels outside the input would count as
  // differences.
  filter->SetDefaultPixelValue(-33);
  filter->Update();
  // Zero differences means exact equality, not merely closeness.
  EXPECT_EQ(countDifferences<Image3D>(result, filter->GetOutput()), 0u);
  // The interpolator is released by the filter after the update.
  EXPECT_EQ(interpolator->GetInputImage(), nullptr);
}

namespace
{
  // The fixed seed makes a run repeatable. Coordinates lie between -30 and 30 on each axis. Point
  // data is 0.5 times the identifier, so a datum tells which point it belongs to. Points from
  // dataCount on get no datum, and a dataCount above count adds nothing, because the loop ends
  // with the points.
  PointSetType::Pointer makePointSet(unsigned int count, unsigned int dataCount, std::uint32_t seed)
  {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> coordinate(-30.0, 30.0);
    auto pointSet = PointSetType::New();
    for (unsigned int i = 0; i < count; ++i)
    {
      PointSetType::PointType point;
      for (unsigned int d = 0; d < 3; ++d)
      {
        point[d] = coordinate(generator);
      }
      pointSet->SetPoint(i, point);
      if (i < dataCount)
      {
        pointSet->SetPointData(i, 0.5 * i);
      }
    }
    return pointSet;
  }
} // namespace

TEST(ImageByModelPerformerTest, PixelsANullPointFieldCannotMapGetTheErrorValueOrFail)
{
  auto image = makeImage3D();
  auto registration = makeNullPointFieldRegistration();
  // The kernel is fetched from the registration to check below that it really works with a null
  // point. Without one, the error value would not be put to the test.
  const auto* inverseKernel = dynamic_cast<const KernelType<3>*>(registration->getInverseMapping());
  // A grid reaching beyond the field's box [-10, 14) in every axis.
  auto descriptor = Descriptor3D::New();
  // 40 mm at a spacing of 4 mm gives 10 pixels per axis, at -14, -10 and so on up to 22. Of these
  // only -10 to 10 lie within the box, so pixels on both sides of it are covered.
  Descriptor3D::SizeType size;
  size.Fill(40.0);
  descriptor->setSize(size);
  descriptor->setSpacing(makeVector(4.0, 4.0, 4.0));
  Descriptor3D::PointType origin;
  origin.Fill(-14.0);
  descriptor->setOrigin(origin);
  // Nearest neighbour returns stored input values only, never blends. The input has no value
  // between about -14.1 and -5, so a mapped pixel cannot be -7 by chance, which a linear
  // interpolator could produce.
  auto interpolator = itk::NearestNeighborInterpolateImageFunction<Image3D, double>::New();

  auto performer = Performer3D::New();
  // Error value -7 and padding value 3 differ on purpose. A pixel whose point cannot be mapped
  // gets the first, while one that maps to a place outside the input gets the second.
  auto result = performer->performMapping(Request3D(registration, image, descriptor, interpolator, false, -7, false, 3));
  std::size_t unmappable = 0;
  itk::ImageRegionConstIteratorWithIndex<Image3D> it(result, result->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    Image3D::PointType targetPoint;
    result->TransformIndexToPhysicalPoint(it.GetIndex(), targetPoint);
    RegistrationType<3>::MovingPointType movingPoint;
    // The registration itself is asked about each pixel centre, which gives a second opinion on
    // what the performer should have marked.
    const bool mappable = registration->mapPointInverse(targetPoint, movingPoint);
    if (!mappable)
    {
      ++unmappable;
      EXPECT_EQ(it.Get(), -7.0f) << it.GetIndex();
    }
    else
    {
      EXPECT_NE(it.Get(), -7.0f) << it.GetIndex();
    }
  }
  // Makes sure that the branch for unmappable pixels ran at all. Otherwise the loop could pass
  // without checking the error value.
  EXPECT_GT(unmappable, 0u);
  EXPECT_TRUE(inverseKernel->usesNullPoint());

  LogbookCapture logbook;
  const std::string description = crg::testing::thrownDescription<crg::core::ServiceException>([&] {
    // The same request with the throw flag set: the first pixel that cannot be mapped now ends the
    // whole mapping instead of being marked.
    performer->performMapping(Request3D(registration, image, descriptor, interpolator, true, -7, false, 3));
  });
  // The comparison stops before the index, so the test does not depend on which pixel is reached
  // first.
  EXPECT_TRUE(crg::testing::startsWith(description, expectedPrefix(performer) +
                                                      "Error: cannot map image. Reason: the registration cannot "
                                                      "map the result pixel at index "))
    << description;
  EXPECT_EQ(logbook.entries("CRITICAL").size(), 1u);
}

TEST(ImageByModelPerformerTest, ErrorSettingsChangeNothingForMatrixKernels)
{
  auto image = makeImage2D();
  auto registration = makeAffineRegistration<2>();
  auto descriptor = gridOf(image.GetPointer());
  auto interpolator = itk::LinearInterpolateImageFunction<Image2D, double>::New();
  auto performer = Performer2D::New();
  // Both requests use padding value 9, so pixels outside the input agree and only the error
  // settings differ. A pixel taken for a mapping error would stop the second call with an
  // exception.
  auto first = performer->performMapping(Request2D(registration, image, descriptor, interpolator, false, 0, false, 9));
  auto second =
    performer->performMapping(Request2D(registration, image, descriptor, interpolator, true, 1234, false, 9));
  EXPECT_EQ(countDifferences<Image2D>(first, second), 0u);
}

TEST(PointSetByModelPerformerTest, NamesAndAcceptance)
{
  auto performer = PointSetPerformer::New();
  EXPECT_STREQ(performer->GetNameOfClass(), "PointSetByModelPerformer");
  EXPECT_EQ(performer->getProviderName(), "PointSetByModelPerformer<Registration<3,3>>");
  EXPECT_EQ(PointSetPerformer::getStaticProviderName(), performer->getProviderName());
  EXPECT_EQ(performer->getDescription(), "PointSetByModelPerformer, Registration<3,3>");

  auto pointSet = makePointSet(3, 3, 1);
  auto matrix = makeAffineRegistration<3>();
  auto null = makeNullRegistration<3>();
  auto withoutModel = makeRegistration<3>(nullptr, nullptr);
  EXPECT_TRUE(performer->canHandleRequest(PointSetRequest(matrix, pointSet, false, 0)));
  // As with images, acceptance needs an input and a model based kernel. For point sets it is the
  // direct kernel that counts, not the inverse one.
  EXPECT_FALSE(performer->canHandleRequest(PointSetRequest(matrix, nullptr, false, 0)));
  EXPECT_FALSE(performer->canHandleRequest(PointSetRequest(null, pointSet, false, 0)));
  // A kernel without a transform is still accepted. The missing model is reported only by
  // performMapping, as the second case below shows.
  EXPECT_TRUE(performer->canHandleRequest(PointSetRequest(withoutModel, pointSet, false, 0)));
  EXPECT_FALSE(performer->canHandleRequest(PointSetRequest(nullptr, pointSet, false, 0)));

  struct Case
  {
    const char* name;
    PointSetRequest request;
    std::string text;
  };
  // The first row lacks the input too, yet the kernel is reported: it is checked before the input.
  const Case cases[] = {
    { "null kernel, no input", PointSetRequest(null, nullptr, false, 0),
      "Error: cannot map point set. Reason: direct mapping kernel of registration is not model based. "
      "Registration: " },
    { "no model", PointSetRequest(withoutModel, pointSet, false, 0),
      "Error: cannot map point set. Reason: direct model based mapping kernel has no transform model. Check "
      "correct creation of the registration. Registration: " },
    { "no input", PointSetRequest(matrix, nullptr, false, 0),
      "Error: cannot map point set. Reason: no input point set defined in request. Request: Registration: " },
  };
  for (const auto& c : cases)
  {
    // The capture lives for one loop pass, so an entry from an earlier case cannot add to the
    // count.
    LogbookCapture logbook;
    const std::string description = crg::testing::thrownDescription<crg::core::ServiceException>(
      [&] { performer->performMapping(c.request); });
    EXPECT_TRUE(crg::testing::startsWith(description, expectedPrefix(performer) + c.text)) << c.name << "\n"
                                                                                              << description;
    EXPECT_EQ(logbook.entries("CRITICAL").size(), 1u) << c.name;
  }
}

TEST(PointSetByModelPerformerTest, MapsThroughTheDirectKernel)
{
  auto performer = PointSetPerformer::New();
  auto euler = itk::Euler3DTransform<double>::New();
  euler->SetRotation(0.3, 0.1, -0.2);
  // With a centre away from the origin, a mapping that applied only rotation and translation would
  // give wrong points.
  euler->SetCenter(makePoint(5.0, -3.0, 2.0));
  euler->SetTranslation(makeVector(4.0, 1.0, -6.0));
  auto inverse = itk::Euler3DTransform<double>::New();
  euler->GetInverse(inverse);
  auto field = makeFieldTransform<3>(-40.0, 2.5, 34, 2.0);
  struct Case
  {
    const char* name;
    RegistrationType<3>::Pointer registration;
    // The expected points are computed directly with this transform. It is a plain pointer, kept
    // alive by the local smart pointers above.
    const itk::Transform<double, 3, 3>* model;
  };
  const Case cases[] = {
    { "rigid", makeRegistration<3>(euler, inverse), euler },
    { "field", makeRegistration<3>(field, field), field },
  };
  // 1000 points, point data on the first 600 only, and a point-data container longer than the point set.
  auto input = makePointSet(1000, 600, 42);
  for (const auto& c : cases)
  {
    // The throw flag is set, so a point that could not be mapped would end the test with an
    // exception instead of leaving the value -1 behind.
    auto result = performer->performMapping(PointSetRequest(c.registration, input, true, -1.0));
    // Fatal, because the loop below reads all 1000 points of the result.
    ASSERT_EQ(result->GetNumberOfPoints(), 1000u) << c.name;
    // The result must have its own point container. If it shared that of the input, mapping would
    // overwrite the source points.
    ASSERT_NE(result->GetPoints(), input->GetPoints());
    for (PointSetType::PointIdentifier i = 0; i < 1000; ++i)
    {
      const auto& point = input->GetPoint(i);
      const auto mapped = result->GetPoint(i);
      const auto expected = c.model->TransformPoint(point);
      for (unsigned int d = 0; d < 3; ++d)
      {
        // Exact comparison: the performer has to return what the model itself computes for the
        // point.
        EXPECT_EQ(mapped[d], expected[d]) << c.name << " " << i;
      }
      // The formula holds for the matrix model only, so the field case skips it.
      if (c.model == euler.GetPointer())
      {
        // R (p - c) + c + t, computed independently.
        const auto& matrix = euler->GetMatrix();
        for (unsigned int d = 0; d < 3; ++d)
        {
          // The sum starts with c + t and the inner loop adds the row of R times (p - c). The
          // result may differ from that of ITK by rounding, hence the tolerance.
          double value = euler->GetCenter()[d] + euler->GetTranslation()[d];
          for (unsigned int k = 0; k < 3; ++k)
          {
            value += matrix[d][k] * (point[k] - euler->GetCenter()[k]);
          }
          EXPECT_NEAR(mapped[d], value, 1e-9);
        }
      }
      double datum = 0.0;
      // GetPointData returns false when there is no datum. Points 0 to 599 must keep theirs, and
      // points from 600 on must not gain one.
      EXPECT_EQ(result->GetPointData(i, &datum), i < 600) << i;
      if (i < 600)
      {
        EXPECT_EQ(datum, 0.5 * i);
      }
    }
  }

  // Empty inputs: no points, and no point container at all.
  auto empty = PointSetType::New();
  auto registration = makeRegistration<3>(euler, inverse);
  EXPECT_EQ(performer->performMapping(PointSetRequest(registration, empty, false, 0))->GetNumberOfPoints(), 0u);
  empty->SetPoints(nullptr);
  // The performer has to cope with a missing container and still return a point set with zero
  // points.
  EXPECT_EQ(performer->performMapping(PointSetRequest(registration, empty, false, 0))->GetNumberOfPoints(), 0u);
}

TEST(PointSetByModelPerformerTest, PointsANullPointFieldCannotMapGetTheErrorValueOrFail)
{
  auto performer = PointSetPerformer::New();
  auto registration = makeNullPointFieldRegistration();
  // Every point has a datum here, so a marked one can be told from an untouched one. The
  // coordinates reach to 30 on both sides, beyond the box of the field.
  auto input = makePointSet(1000, 1000, 7);
  // The original data runs from 0 to 499.5, so -99 can only come from the error marking.
  auto result = performer->performMapping(PointSetRequest(registration, input, false, -99.0));
  std::size_t unmappable = 0;
  for (PointSetType::PointIdentifier i = 0; i < 1000; ++i)
  {
    RegistrationType<3>::TargetPointType mapped;
    // The direct mapping of the registration decides what to expect of each point, independently
    // of the performer.
    const bool mappable = registration->mapPoint(input->GetPoint(i), mapped);
    double datum = 0.0;
    ASSERT_TRUE(result->GetPointData(i, &datum));
    if (mappable)
    {
      EXPECT_EQ(datum, 0.5 * i);
      for (unsigned int d = 0; d < 3; ++d)
      {
        EXPECT_NEAR(result->GetPoint(i)[d], mapped[d], 1e-9);
      }
    }
    else
    {
      ++unmappable;
      // For a point that cannot be mapped only the datum is checked. It replaces the original
      // value and is what marks the point.
      EXPECT_EQ(datum, -99.0);
    }
  }
  EXPECT_GT(unmappable, 0u);
  // Together with the line above this shows that both branches of the loop were taken.
  EXPECT_LT(unmappable, 1000u);

  // With the throw flag set, the same input makes the mapping fail instead of marking points. The
  // identifier is left out of the comparison.
  const std::string description = crg::testing::thrownDescription<crg::core::ServiceException>(
    [&] { performer->performMapping(PointSetRequest(registration, input, true, -99.0)); });
  EXPECT_NE(description.find("the registration cannot map the point with identifier"), std::string::npos)
    << description;

  std::ostringstream requestText;
  requestText << PointSetRequest(nullptr, nullptr, true, 2.5);
  EXPECT_EQ(requestText.str(), "Registration: NULL\nInput data: NULL\nThrowOnMappingError: 1\nError value: 2.5\n");
}
