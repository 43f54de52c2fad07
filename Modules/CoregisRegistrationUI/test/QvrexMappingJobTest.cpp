// The mapping job on the application-wide pool: resampling the Colin27 head compared with ITK's
// resample filter for every interpolator, padding and error values, forbidden undefined and
// unregistered pixels, geometry refinement, point sets of several time steps, and the failures.
#include "QvrexMappingJob.h"

#include "QvrexJobTestSupport.h"
#include "crgMultiModalTestSupport.h"
#include "vrexHandOverTestSupport.h"
#include "vrexMappingTestSupport.h"

#include <crgNullRegistrationKernel.h>
#include <vrexCRGRegistrationWrapper.h>
#include <vrexImageCast.h>
#include <vrexImageToItk.h>

#include <itkBSplineInterpolateImageFunction.h>
#include <itkEuler3DTransform.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkNearestNeighborInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>
#include <itkWindowedSincInterpolateImageFunction.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vrex::testing;

namespace
{
  using FloatImage = itk::Image<float, 3>;
  using InterpolatorType = itk::InterpolateImageFunction<FloatImage, double>;

  // Wraps the registration the way the job looks for it: as the data object of a node. Several
  // callers pass a temporary registration and rely on the wrapper to keep it alive.
  vrex::DataNode::Pointer registrationNode(crg::core::RegistrationBase* registration)
  {
    auto node = vrex::DataNode::New();
    node->SetData(vrex::CRGRegistrationWrapper::New(registration));
    return node;
  }

  // A rotation about the centre of the image followed by a shift. Turning about the centre keeps
  // most of the head inside the grid, while a visible part still leaves it for the padding check.
  itk::Euler3DTransform<double>::Pointer knownRigid(const FloatImage* image)
  {
    itk::ContinuousIndex<double, 3> centreIndex;
    for (unsigned int d = 0; d < 3; ++d)
    {
      // The centre lies between the first and last voxel centres: index 2.0 for 5 voxels, 1.5 for
      // 4. That is why a continuous index is needed.
      centreIndex[d] = (image->GetLargestPossibleRegion().GetSize(d) - 1) / 2.0;
    }
    itk::Point<double, 3> centre;
    image->TransformContinuousIndexToPhysicalPoint(centreIndex, centre);
    auto transform = itk::Euler3DTransform<double>::New();
    transform->SetCenter(centre);
    // The angles are radians, about 5.7, -4.0 and 11.5 degrees. All three differ, so swapped axes
    // or a wrong sign would change the result.
    transform->SetRotation(0.1, -0.07, 0.2);
    transform->SetTranslation(makeVector(9.0, -6.0, 4.0));
    return transform;
  }

  /** The rigid registration: the transform as direct kernel, its inverse as inverse kernel. */
  RegistrationType<3>::Pointer rigidRegistration(const itk::Euler3DTransform<double>* direct)
  {
    // Both directions are needed: images are compared through the inverse kernel, points and the
    // refined geometry through the direct one. A rotation with a shift always has an inverse.
    auto inverse = itk::Euler3DTransform<double>::New();
    direct->GetInverse(inverse);
    return makeRegistration<3>(const_cast<itk::Euler3DTransform<double>*>(direct), inverse);
  }

  /** ITK's own interpolators, as the mapping is meant to use them (windowed sinc of radius 4). */
  InterpolatorType::Pointer itkInterpolator(vrex::ImageMappingInterpolator::Type type)
  {
    // A compile-time constant, because ITK takes the window radius as a template argument.
    constexpr unsigned int radius = 4;
    using Boundary = itk::ZeroFluxNeumannBoundaryCondition<FloatImage, FloatImage>;
    // Without a default label the compiler can warn when an enumerator is added and not handled
    // here.
    switch (type)
    {
      case vrex::ImageMappingInterpolator::Nearest:
        return itk::NearestNeighborInterpolateImageFunction<FloatImage, double>::New().GetPointer();
      case vrex::ImageMappingInterpolator::Linear:
        return itk::LinearInterpolateImageFunction<FloatImage, double>::New().GetPointer();
      case vrex::ImageMappingInterpolator::BSplineCubic:
      {
        auto bSpline = itk::BSplineInterpolateImageFunction<FloatImage, double, double>::New();
        bSpline->SetSplineOrder(3);
        return bSpline.GetPointer();
      }
      // The boundary condition repeats the edge voxel where the window reaches beyond the image.
      case vrex::ImageMappingInterpolator::SincHamming:
        return itk::WindowedSincInterpolateImageFunction<FloatImage, radius,
                                                         itk::Function::HammingWindowFunction<radius, double, double>,
                                                         Boundary, double>::New()
          .GetPointer();
      case vrex::ImageMappingInterpolator::SincWelch:
        return itk::WindowedSincInterpolateImageFunction<FloatImage, radius,
                                                         itk::Function::WelchWindowFunction<radius, double, double>,
                                                         Boundary, double>::New()
          .GetPointer();
    }
    // Reached only for a number that is none of the enumerators.
    return nullptr;
  }

  /** The head resampled by ITK onto its own grid: output(x) = input(inverse(x)). */
  FloatImage::Pointer resampleByITK(const FloatImage* input, const itk::Transform<double, 3, 3>* targetToMoving,
                                    vrex::ImageMappingInterpolator::Type type, float padding)
  {
    auto filter = itk::ResampleImageFilter<FloatImage, FloatImage, double, double>::New();
    filter->SetInput(input);
    // ITK asks the transform where an output point comes from in the input, so this must be the
    // inverse kernel's transform, not the direct one.
    filter->SetTransform(targetToMoving);
    filter->SetInterpolator(itkInterpolator(type));
    filter->SetDefaultPixelValue(padding);
    // Origin, spacing, direction and size are taken from the input itself, which makes the voxels
    // comparable index by index.
    filter->UseReferenceImageOn();
    filter->SetReferenceImage(input);
    filter->Update();
    // The return value takes its own reference, so the image outlives the filter.
    return filter->GetOutput();
  }

  // Null for missing data or data that is no image. The pointer owns nothing, so the image has to
  // be kept, as the recorder does, while the voxels are read.
  const float* voxelsOf(const vrex::BaseData* data)
  {
    const auto* image = dynamic_cast<const vrex::Image*>(data);
    return image != nullptr ? static_cast<const float*>(vrex::ImageToItkImage<float, 3>(image)->GetBufferPointer())
                            : nullptr;
  }

  /** A job of the input through the node's registration, connected to the recorder. */
  QvrexMappingJob* mappingJob(const vrex::BaseData* input, vrex::DataNode* regNode, JobRecorder& recorder)
  {
    // Made on the heap for the pool, which deletes an auto-delete runnable after its run; the
    // pointer must not be used after RunOnPool.
    auto* job = new QvrexMappingJob;
    job->m_spInputData = input;
    job->m_spRegNode = regNode;
    EXPECT_TRUE(recorder.Attach(job));
    return job;
  }

  /** The run gave exactly one result or one error, nothing else. */
  void expectOneOutcome(const JobRecorder& recorder, const char* label)
  {
    // A failing ASSERT leaves only this helper and not the calling test. The tests therefore check
    // the result or the error again before they use it.
    ASSERT_EQ(recorder.received.size(), 1u) << label;
    EXPECT_TRUE(recorder.received[0].name == "Result" || recorder.received[0].name == "Error") << label;
  }

  // Holds the head twice, as an ITK image for the reference computation and as the job's input,
  // together with one rigid registration wrapped in a node. Each test gets fresh objects.
  class QvrexMappingJobHead : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      if (!crg::testing::headImageAvailable())
      {
        // Skipping in SetUp also skips the test body, so the tests may count on the members being
        // set.
        GTEST_SKIP() << "mricron-data is not installed";
      }
      head = crg::testing::loadHeadImage(4.0);
      image = vrex::ImportItkImage(head.GetPointer());
      direct = knownRigid(head);
      registration = rigidRegistration(direct);
      node = registrationNode(registration);
    }

    FloatImage::Pointer head;
    vrex::Image::Pointer image;
    // Kept beside the registration so that the refinement test can compute the expected geometry
    // from the same transform.
    itk::Euler3DTransform<double>::Pointer direct;
    RegistrationType<3>::Pointer registration;
    vrex::DataNode::Pointer node;
  };
} // namespace

TEST(QvrexMappingJob, FreshJobHasTheSettingsDefaultsAndNoData)
{
  // On the stack and never run, so the auto-delete flag does no harm.
  QvrexMappingJob job;
  EXPECT_TRUE(job.autoDelete());
  EXPECT_TRUE(job.m_MappedName.empty());
  EXPECT_FALSE(job.m_DoGeometryRefinement);
  EXPECT_TRUE(job.m_AllowUndefPixels);
  EXPECT_TRUE(job.m_AllowUnregPixels);
  EXPECT_EQ(job.m_InterpolatorType, vrex::ImageMappingInterpolator::Linear);
  EXPECT_TRUE(job.m_spRegNode.IsNull());
  EXPECT_TRUE(job.m_spInputData.IsNull());
  EXPECT_TRUE(job.m_InputDataUID.empty());
  EXPECT_TRUE(job.m_spRefGeometry.IsNull());
  EXPECT_EQ(job.GetRegistration(), nullptr);
  EXPECT_EQ(job.GetInputDataAsImage(), nullptr);
  EXPECT_EQ(job.GetInputDataAsPointSet(), nullptr);

  // A node without a registration data object gives no registration.
  job.m_spRegNode = vrex::DataNode::New();
  EXPECT_EQ(job.GetRegistration(), nullptr);
  // The node now has data, but of another kind, which must count as no registration too.
  job.m_spRegNode->SetData(vrex::PointSet::New());
  EXPECT_EQ(job.GetRegistration(), nullptr);
  auto registration = makeNullRegistration<3>();
  job.m_spRegNode = registrationNode(registration);
  EXPECT_EQ(job.GetRegistration(), registration.GetPointer());

  job.m_spInputData = vrex::PointSet::New();
  EXPECT_EQ(job.GetInputDataAsImage(), nullptr);
  // The point set is handed out as the very object that was set, not as a copy.
  EXPECT_EQ(job.GetInputDataAsPointSet(), job.m_spInputData.GetPointer());
}

TEST_F(QvrexMappingJobHead, EveryInterpolatorMapsAsITKResamples)
{
  const vrex::ImageMappingInterpolator::Type types[] = {
    vrex::ImageMappingInterpolator::Nearest, vrex::ImageMappingInterpolator::Linear,
    vrex::ImageMappingInterpolator::BSplineCubic, vrex::ImageMappingInterpolator::SincHamming,
    vrex::ImageMappingInterpolator::SincWelch
  };
  // Differs from the default of 0, so padded voxels can't be confused with empty background.
  const float padding = -7.0f;
  for (const auto type : types)
  {
    JobRecorder recorder;
    // No reference geometry is set, so the result is expected on the input's own grid; the
    // comparison by running index depends on that.
    auto* job = mappingJob(image, node, recorder);
    job->m_InterpolatorType = type;
    job->m_PaddingValue = padding;
    job->m_MappedName = "mapped head";
    job->m_InputDataUID = "uid-head";
    job->m_InterpolatorLabel = "label";
    ASSERT_TRUE(RunOnPool(job, recorder)) << type;
    expectOneOutcome(recorder, "interpolator");
    ASSERT_TRUE(recorder.mappingResult.IsNotNull()) << type;
    EXPECT_EQ(recorder.read.name, "mapped head");
    EXPECT_EQ(recorder.read.inputUID, "uid-head");
    EXPECT_EQ(recorder.read.interpolatorLabel, "label");
    EXPECT_EQ(recorder.read.registration, registration.GetPointer());
    EXPECT_EQ(recorder.read.inputImage, image.GetPointer());

    // ITK gets the transform out of the registration's inverse kernel, the one the mapping has to
    // use, so differences can come only from the resampling.
    const auto expected = resampleByITK(head, registration->getInverseMapping() != nullptr
                                                ? dynamic_cast<const KernelType<3>*>(registration->getInverseMapping())
                                                    ->getTransformModel()
                                                : nullptr,
                                        type, padding);
    const float* mapped = voxelsOf(recorder.mappingResult);
    ASSERT_NE(mapped, nullptr);
    const std::size_t count = expected->GetLargestPossibleRegion().GetNumberOfPixels();
    std::size_t padded = 0;
    double largest = 0.0;
    for (std::size_t i = 0; i < count; ++i)
    {
      const double e = expected->GetBufferPointer()[i];
      // The error is relative for large values and absolute near zero: for e = 99 a difference of
      // 0.0005 counts as 0.000005, and for e = 0 the difference counts in full.
      largest = std::max(largest, std::abs(mapped[i] - e) / (1.0 + std::abs(e)));
      // Exact comparison is fine, as the padding is written as given and not computed.
      padded += mapped[i] == padding ? 1 : 0;
    }
    EXPECT_LT(largest, 1e-5) << "interpolator " << type;
    // The rotation moves part of the grid out of the head's box: those voxels are padded.
    EXPECT_GT(padded, count / 100) << "interpolator " << type;
  }
}

TEST_F(QvrexMappingJobHead, ErrorValuesWhereTheRegistrationEnds)
{
  // The field maps only inside its box [-10, 14) mm per axis; outside it answers its null point.
  auto field = makeNullPointFieldRegistration(-10.0, 2.0, 12, 1.5);
  JobRecorder recorder;
  auto* job = mappingJob(image, registrationNode(field), recorder);
  // Two different values tell the two reasons apart: -123 where the registration can't map the
  // voxel, -7 where it maps to a point outside the input.
  job->m_ErrorValue = -123.0;
  job->m_PaddingValue = -7.0;
  ASSERT_TRUE(RunOnPool(job, recorder));
  expectOneOutcome(recorder, "error values");
  ASSERT_TRUE(recorder.mappingResult.IsNotNull());
  const float* mapped = voxelsOf(recorder.mappingResult);
  // The iterator runs through the whole image in buffer order, x fastest, so the counter i always
  // names the same voxel in the mapped buffer.
  itk::ImageRegionConstIteratorWithIndex<FloatImage> it(head, head->GetLargestPossibleRegion());
  std::size_t inside = 0;
  std::size_t outside = 0;
  for (std::size_t i = 0; !it.IsAtEnd(); ++it, ++i)
  {
    itk::Point<double, 3> p;
    head->TransformIndexToPhysicalPoint(it.GetIndex(), p);
    bool clearlyInside = true;
    bool clearlyOutside = false;
    for (unsigned int d = 0; d < 3; ++d)
    {
      // One field spacing of 2 mm is left out on either side of the box border, where
      // interpolation decides the outcome. With the other axes at 0, a coordinate of 11 is inside,
      // 13 is in neither group and 17 is outside.
      clearlyInside = clearlyInside && p[d] > -8.0 && p[d] < 12.0;
      // One axis beyond the box is enough to be outside, while being inside needs all three.
      clearlyOutside = clearlyOutside || p[d] < -12.0 || p[d] > 16.0;
    }
    if (clearlyInside)
    {
      ++inside;
      // Only the absence of the error value is checked; a mappable voxel may still be padded.
      EXPECT_NE(mapped[i], -123.0f) << "mappable voxel " << it.GetIndex();
    }
    else if (clearlyOutside)
    {
      ++outside;
      EXPECT_EQ(mapped[i], -123.0f) << "voxel beyond the field " << it.GetIndex();
    }
  }
  // Without these counts the test would pass on a grid with no voxel in one of the groups.
  EXPECT_GT(inside, 0u);
  EXPECT_GT(outside, 0u);
}

TEST_F(QvrexMappingJobHead, ForbiddenUndefinedOrUnregisteredPixelsGiveOneError)
{
  struct ForbiddenCase
  {
    const char* label;
    bool allowUndef;
    bool allowUnreg;
    bool field;
  };
  // Each case forbids just the kind of pixel its registration produces: the rigid one turns part
  // of the grid out of the input, and the field ends within the head.
  const ForbiddenCase cases[] = { { "pixels outside the input", false, true, false },
                                  { "pixels the registration cannot map", true, false, true } };
  for (const auto& c : cases)
  {
    JobRecorder recorder;
    auto* job = mappingJob(image, c.field ? registrationNode(makeNullPointFieldRegistration()) : node,
                           recorder);
    job->m_AllowUndefPixels = c.allowUndef;
    job->m_AllowUnregPixels = c.allowUnreg;
    ASSERT_TRUE(RunOnPool(job, recorder)) << c.label;
    expectOneOutcome(recorder, c.label);
    ASSERT_EQ(recorder.Named("Error").size(), 1u) << c.label;
    const QString text = recorder.Named("Error").front().text;
    EXPECT_TRUE(text.startsWith("Error when mapping data. Error description: ")) << text.toStdString();
    // Something must follow the fixed words, so an error without a description fails.
    EXPECT_GT(text.size(), QString("Error when mapping data. Error description: ").size()) << c.label;
  }
}

TEST_F(QvrexMappingJobHead, RefinementPlacesTheVoxelsByTheRegistrationMatrix)
{
  JobRecorder recorder;
  auto* job = mappingJob(image, node, recorder);
  job->m_DoGeometryRefinement = true;
  job->m_InterpolatorType = vrex::ImageMappingInterpolator::Nearest;
  ASSERT_TRUE(RunOnPool(job, recorder));
  expectOneOutcome(recorder, "refinement");
  const auto* refined = dynamic_cast<const vrex::Image*>(recorder.mappingResult.GetPointer());
  ASSERT_NE(refined, nullptr);
  // The result has to be a new image, since the input's geometry is still needed unchanged below.
  EXPECT_NE(refined, image.GetPointer());

  const std::size_t count = head->GetLargestPossibleRegion().GetNumberOfPixels();
  // Refinement must not resample. The voxel bytes stay identical, and the motion is carried by the
  // geometry alone.
  EXPECT_EQ(std::memcmp(voxelsOf(refined), head->GetBufferPointer(), count * sizeof(float)), 0);

  // New index-to-world = registration (matrix R, offset t) after the input's (M, o):
  // x -> R (M i + o) + t.
  const auto* before = image->GetGeometry()->GetIndexToWorldTransform();
  const auto* after = refined->GetGeometry()->GetIndexToWorldTransform();
  // The registration matrix stands on the left because it acts on world points, after the input's
  // own index-to-world step.
  const auto expectedMatrix = direct->GetMatrix() * before->GetMatrix();
  // The offset of the transform is used, not its translation: for a rotation about the centre c it
  // is t + c - R c. Using the translation would be right only for a centre at the origin.
  const auto expectedOffset = direct->GetMatrix() * before->GetOffset() + direct->GetOffset();
  for (unsigned int r = 0; r < 3; ++r)
  {
    for (unsigned int c = 0; c < 3; ++c)
    {
      EXPECT_NEAR(after->GetMatrix()[r][c], expectedMatrix[r][c], 1e-9) << r << "," << c;
    }
    EXPECT_NEAR(after->GetOffset()[r], expectedOffset[r], 1e-9) << r;
  }
}

TEST(QvrexMappingJob, RefinementFailures)
{
  // A small made-up image is enough here, so this test also runs without the head data.
  auto small = vrex::ImportItkImage(makeHandOverImage<float, 3>(1).GetPointer());
  // The identity will do, as the two cases with this node fail because of their input.
  auto rigid = itk::Euler3DTransform<double>::New();
  auto rigidNode = registrationNode(rigidRegistration(rigid));
  struct RefinementCase
  {
    const char* label;
    vrex::BaseData::Pointer input;
    vrex::DataNode::Pointer regNode;
    QString expected;
    bool prefixOnly;
  };
  // Input that is no image gives a fixed text. An image whose registration is missing or has no
  // matrix gives a text that ends in a description.
  const RefinementCase cases[] = {
    { "point set input", vrex::PointSet::New().GetPointer(), rigidNode, "Error when when refining image geometry.",
      false },
    { "no input", nullptr, rigidNode, "Error when when refining image geometry.", false },
    { "registration without affine part", small.GetPointer(), registrationNode(makeNullPointFieldRegistration()),
      "Error when refining image geometry. Error description: ", true },
    { "no registration node", small.GetPointer(), nullptr, "Error when refining image geometry. Error description: ",
      true },
  };
  for (const auto& c : cases)
  {
    JobRecorder recorder;
    auto* job = mappingJob(c.input, c.regNode, recorder);
    job->m_DoGeometryRefinement = true;
    ASSERT_TRUE(RunOnPool(job, recorder)) << c.label;
    expectOneOutcome(recorder, c.label);
    ASSERT_EQ(recorder.Named("Error").size(), 1u) << c.label;
    const QString text = recorder.Named("Error").front().text;
    if (c.prefixOnly)
    {
      EXPECT_TRUE(text.startsWith(c.expected) && text.size() > c.expected.size()) << c.label << ": "
                                                                                   << text.toStdString();
    }
    else
    {
      EXPECT_EQ(text, c.expected) << c.label;
    }
  }
}

TEST(QvrexMappingJob, PointSetsAreMappedPointByPointInEveryTimeStep)
{
  auto rigid = itk::Euler3DTransform<double>::New();
  rigid->SetRotation(0.3, -0.2, 0.1);
  rigid->SetTranslation(makeVector(3.0, 2.0, -1.0));
  // The field maps inside its box [-10, 14) mm per axis and answers its null point outside.
  auto field = makeNullPointFieldRegistration(-10.0, 2.0, 12, 1.5);

  // Per time step: points 0 and 1 inside the field's box, points 2 and 3 far outside.
  auto input = vrex::PointSet::New();
  for (int t = 0; t < 2; ++t)
  {
    for (unsigned int id = 0; id < 4; ++id)
    {
      // The coordinates depend on both id and time step, so mixed-up points show: id 1 at step 1
      // is (2, 2, -2), inside the box, and id 2 at step 1 is (80, -5, 60), outside.
      const auto p = id < 2 ? makePoint(1.0 + t, 2.0 * id, -3.0 + id) : makePoint(40.0 * id, -5.0 * t, 60.0);
      input->InsertPoint(id, p, t);
    }
  }
  // The field fieldReach tells that points 2 and 3 lie beyond what the registration can map and
  // must come back marked.
  struct PointCase
  {
    const char* label;
    RegistrationType<3>::Pointer registration;
    bool allowUnreg;
    bool fieldReach;
  };
  // The last two cases expect the same result: for point sets, forbidding unregistered pixels
  // gives no error, unlike for images.
  const PointCase cases[] = {
    { "rigid", rigidRegistration(rigid), true, false },
    { "null-point field", field, true, true },
    { "null-point field, unregistered pixels forbidden", field, false, true },
  };
  for (const auto& c : cases)
  {
    // Points are carried forward, so the expected positions come from the direct kernel, whereas
    // images are resampled through the inverse.
    const auto* directTransform =
      dynamic_cast<const KernelType<3>*>(c.registration->getDirectMapping())->getTransformModel();
    JobRecorder recorder;
    auto* job = mappingJob(input, registrationNode(c.registration), recorder);
    job->m_AllowUnregPixels = c.allowUnreg;
    ASSERT_TRUE(RunOnPool(job, recorder)) << c.label;
    expectOneOutcome(recorder, c.label);
    // The message is built only on failure, so front() isn't reached while the error list is
    // empty.
    ASSERT_TRUE(recorder.Named("Error").empty()) << c.label << ": " << recorder.Named("Error").front().text.toStdString();
    const auto* mapped = dynamic_cast<const vrex::PointSet*>(recorder.mappingResult.GetPointer());
    ASSERT_NE(mapped, nullptr) << c.label;
    ASSERT_EQ(mapped->GetPointSetSeriesSize(), 2u) << c.label;
    for (int t = 0; t < 2; ++t)
    {
      // Points that can't be mapped are kept and marked, not dropped, so ids still match between
      // input and result.
      ASSERT_EQ(mapped->GetSize(t), 4) << c.label;
      for (unsigned int id = 0; id < 4; ++id)
      {
        vrex::PointSet::PointDataType record;
        // The record is filled only when one exists for the id; the returned flag has to be looked
        // at before its fields are used.
        const bool hasRecord = mapped->GetPointSet(t)->GetPointData()->GetElementIfIndexExists(id, &record);
        if (c.fieldReach && id >= 2)
        {
          ASSERT_TRUE(hasRecord) << c.label;
          // The id -1, as an unsigned number the largest possible value, marks a point that
          // couldn't be mapped.
          EXPECT_EQ(record.id, static_cast<unsigned int>(-1)) << c.label;
          EXPECT_FALSE(record.selected);
          EXPECT_EQ(record.pointSpec, vrex::PointSet::PTUNDEFINED);
        }
        else
        {
          const auto expected = directTransform->TransformPoint(input->GetPoint(id, t));
          EXPECT_LT(mapped->GetPoint(id, t).EuclideanDistanceTo(expected), 1e-9) << c.label << " " << t << "/" << id;
          // A mapped point may have no record at all; if it has one, it must not carry the mark.
          EXPECT_TRUE(!hasRecord || record.id != static_cast<unsigned int>(-1)) << c.label << " " << t << "/" << id;
        }
      }
    }
  }
}

TEST(QvrexMappingJob, MissingInputOrRegistrationGivesOneError)
{
  auto small = vrex::ImportItkImage(makeHandOverImage<float, 3>(1).GetPointer());
  auto rigidNode = registrationNode(rigidRegistration(itk::Euler3DTransform<double>::New()));
  // A node that has data, but a point set where the registration should be.
  auto dataNode = vrex::DataNode::New();
  dataNode->SetData(vrex::PointSet::New());
  struct MissingCase
  {
    const char* label;
    vrex::BaseData::Pointer input;
    vrex::DataNode::Pointer regNode;
    QString expected;
    bool prefixOnly;
  };
  // Here a point set is valid input, unlike for refinement. Input that is neither image nor point
  // set gives the fixed text; usable input without a registration gives a text with a description.
  const MissingCase cases[] = {
    { "no input", nullptr, rigidNode, "Error when mapping input data to result.", false },
    { "input of another kind", vrex::CRGRegistrationWrapper::New(makeNullRegistration<3>()).GetPointer(), rigidNode,
      "Error when mapping input data to result.", false },
    { "image without registration node", small.GetPointer(), nullptr, "Error when mapping data. Error description: ",
      true },
    { "point set with a node of other data", vrex::PointSet::New().GetPointer(), dataNode,
      "Error when mapping data. Error description: ", true },
  };
  for (const auto& c : cases)
  {
    JobRecorder recorder;
    auto* job = mappingJob(c.input, c.regNode, recorder);
    ASSERT_TRUE(RunOnPool(job, recorder)) << c.label;
    expectOneOutcome(recorder, c.label);
    ASSERT_EQ(recorder.Named("Error").size(), 1u) << c.label;
    const QString text = recorder.Named("Error").front().text;
    if (c.prefixOnly)
    {
      EXPECT_TRUE(text.startsWith(c.expected) && text.size() > c.expected.size()) << c.label << ": "
                                                                                   << text.toStdString();
    }
    else
    {
      EXPECT_EQ(text, c.expected) << c.label;
    }
    // An error must not be accompanied by a partial result.
    EXPECT_TRUE(recorder.mappingResult.IsNull()) << c.label;
  }
}
