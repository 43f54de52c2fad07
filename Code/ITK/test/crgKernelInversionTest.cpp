/*
 * Checks how registration kernels are inverted, from the choice of an inverter down to the
 * numerical quality of the result. Each generator test builds a kernel, hands it to the generator
 * and casts the returned kernel to its concrete type to see which route was taken. An invertible
 * model gives a pre-cached kernel with an analytic inverse, other models give an inverting kernel
 * that computes a field on demand, and a null kernel gives a new null kernel. The numerical tests
 * then map points forward and back and bound the distance to the start. Failure tests compare
 * exception texts, so the wording of those messages is part of what is fixed here.
 */
#include "crgDefaultKernelInverter.h"
#include "crgFieldByFieldInversionFunctor.h"
#include "crgFieldByModelInversionFunctor.h"
#include "crgInverseRegistrationKernelGenerator.h"
#include "crgInvertingRegistrationKernel.h"
#include "crgMissingProviderException.h"
#include "crgNullRegistrationKernel.h"
#include "crgNullRegistrationKernelInverter.h"
#include "crgServiceException.h"

#include "common/crgKernelFieldTestHelpers.h"
#include "crgTestHelpers.h"

#include "itkBSplineTransform.h"
#include "itkCompositeTransform.h"
#include "itkTranslationTransform.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <sstream>

using namespace crg::testing;

namespace
{
  using DefaultInverter2 = crg::core::DefaultKernelInverter<2, 2>;
  using DefaultInverter3 = crg::core::DefaultKernelInverter<3, 3>;
  using NullInverter2 = crg::core::NullRegistrationKernelInverter<2, 2>;
  using NullInverter3 = crg::core::NullRegistrationKernelInverter<3, 3>;
  using PreCached3 = crg::core::PreCachedRegistrationKernel<3, 3>;
  using ByModel3 = crg::core::functors::FieldByModelInversionFunctor<3, 3>;
  using ByField3 = crg::core::functors::FieldByFieldInversionFunctor<3, 3>;
  using NullKernel2 = crg::core::NullRegistrationKernel<2, 2>;
  using NullKernel3 = crg::core::NullRegistrationKernel<3, 3>;
  using KernelBase2 = crg::core::RegistrationKernelBase<2, 2>;
  using KernelBase3 = crg::core::RegistrationKernelBase<3, 3>;
  using Inverting3 = crg::core::InvertingRegistrationKernel<3, 3>;
  using Point3 = itk::Point<double, 3>;

  template <unsigned int D>
  using Generator = crg::core::InverseRegistrationKernelGenerator<D, D>;

  /** A kernel of a kind that no inverter knows. */
  class ForeignKernel : public crg::core::RegistrationKernelBase<3, 3>
  {
  public:
    using Self = ForeignKernel;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    itkTypeMacro(ForeignKernel, RegistrationKernelBase);

    // The only test using this kernel expects the search for an inverter to fail, so these
    // overrides just make the class concrete and are not meant to model a real mapping.
    void precomputeKernel() const override {}
    RepresentationDescriptorConstPointer getLargestPossibleRepresentation() const override
    {
      return nullptr;
    }
    bool doMapPoint(const InputPointType& in, OutputPointType& out) const override
    {
      out = in;
      return true;
    }
  };

  // Draws the coordinates one after another from the caller's engine. The engine is passed by
  // reference so that successive calls advance it and give different points, while a fixed seed
  // keeps a run repeatable.
  template <unsigned int D>
  itk::Point<double, D> randomPoint(std::mt19937& rng)
  {
    std::uniform_real_distribution<double> dist(-50.0, 50.0);
    itk::Point<double, D> p;
    for (unsigned int k = 0; k < D; ++k)
    {
      p[k] = dist(rng);
    }
    return p;
  }
} // namespace

TEST(InverseRegistrationKernelGenerator, Defaults)
{
  auto generator = Generator<3>::New();
  EXPECT_STREQ(generator->GetNameOfClass(), "InverseRegistrationKernelGenerator");
  EXPECT_FALSE(generator->getNullPointUsage());
  for (unsigned int k = 0; k < 3; ++k)
  {
    // The literal is the lowest finite double, the value of std::numeric_limits<double>::lowest(),
    // and it is compared exactly because no arithmetic is involved.
    EXPECT_EQ(generator->getNullPoint()[k], -1.7976931348623157e308);
  }
  const auto before = generator->GetMTime();
  // Writing back the values already held must leave the modification time alone, otherwise
  // pipeline code that compares times would see a change where there is none. The later switch
  // from false to true is a real change and must raise it.
  generator->setNullPointUsage(false);
  generator->setNullPoint(generator->getNullPoint());
  EXPECT_EQ(generator->GetMTime(), before);
  generator->setNullPointUsage(true);
  EXPECT_GT(generator->GetMTime(), before);
}

TEST(InverseRegistrationKernelGenerator, ProvidersAndTheirOrder)
{
  EXPECT_EQ(DefaultInverter3::getStaticProviderName(), "DefaultKernelInverter<3,3>");
  EXPECT_EQ(DefaultInverter2::New()->getDescription(),
            "DefaultKernelInverter, InputDimension: 2, OutputDimension: 2.");
  EXPECT_EQ(NullInverter2::New()->getProviderName(),
            "NullRegistrationKernelInverter<2,2>");
  EXPECT_EQ(NullInverter3::New()->getDescription(),
            "NullRegistrationKernelInverter, InputDimension: 3, OutputDimension: 3.");

  // The default inverter is registered last, so it is asked first.
  std::ostringstream os;
  // The order of the providers is read from the printed text: the name that appears earlier
  // belongs to the provider that is asked earlier. Changing the print format or registering
  // another provider therefore affects this test.
  crg::core::KernelInverterStaticStack3D::getStack()->Print(os);
  const std::string text = os.str();
  const auto countPos = text.find("Provider count: 2");
  const auto defaultPos = text.find("DefaultKernelInverter<3,3>");
  const auto nullPos = text.find("NullRegistrationKernelInverter<3,3>");
  // These checks must come before the comparison of positions, since npos is the largest value of
  // its type and would make the comparison meaningless.
  ASSERT_NE(countPos, std::string::npos) << text;
  ASSERT_NE(defaultPos, std::string::npos) << text;
  ASSERT_NE(nullPos, std::string::npos) << text;
  EXPECT_LT(defaultPos, nullPos);
}

// Runs one round trip check for an affine kernel in D dimensions. The flag decides whether an
// inverse representation is passed along; the expectations are the same either way, because an
// analytic inverse does not need a grid. A failed ASSERT leaves only this helper, so the caller
// goes on with its next combination.
template <unsigned int D>
void checkAnalyticInverse(bool withRepresentation)
{
  auto affine = makeAffine<D>(0.7);
  auto kernel = makePreCachedKernel<D>(affine);
  auto generator = Generator<D>::New();
  auto representation = makeRepresentation<D>(10, 1.0, 0.0);
  auto inverse = generator->generateInverse(*kernel, nullptr, withRepresentation ? representation.GetPointer() : nullptr);

  auto* preCached = dynamic_cast<crg::core::PreCachedRegistrationKernel<D, D>*>(inverse.GetPointer());
  ASSERT_NE(preCached, nullptr);
  ASSERT_NE(preCached->getTransformModel(), nullptr);
  EXPECT_STREQ(preCached->getTransformModel()->GetNameOfClass(), "AffineTransform");
  // Must hold even when a representation was passed: the analytic inverse is not cut down to that
  // grid.
  EXPECT_FALSE(preCached->hasLimitedRepresentation());

  std::mt19937 rng(7);
  for (int i = 0; i < 1000; ++i)
  {
    const auto x = randomPoint<D>(rng);
    itk::Point<double, D> y;
    itk::Point<double, D> back;
    ASSERT_TRUE(kernel->mapPoint(x, y));
    ASSERT_TRUE(inverse->mapPoint(y, back));
    for (unsigned int k = 0; k < D; ++k)
    {
      // The tolerance is relative for coordinates above 1 in magnitude and absolute below it. For
      // x = 40 it is 4e-11, for x = 0.3 it stays 1e-12, so values near zero do not demand an
      // impossible accuracy.
      EXPECT_NEAR(back[k], x[k], 1e-12 * std::max(1.0, std::abs(x[k])));
    }
  }
}

TEST(InverseRegistrationKernelGenerator, AffineGivesPreCachedAnalyticInverse)
{
  checkAnalyticInverse<2>(false);
  checkAnalyticInverse<2>(true);
  checkAnalyticInverse<3>(false);
  checkAnalyticInverse<3>(true);
}

TEST(InverseRegistrationKernelGenerator, InvertibleCompositeIsInvertedAnalytically)
{
  auto composite = itk::CompositeTransform<double, 3>::New();
  composite->AddTransform(makeAffine<3>(0.3));
  auto translation = itk::TranslationTransform<double, 3>::New();
  translation->Translate(itk::Vector<double, 3>(2.0));
  // An ITK composite applies the transform added last first, so points are shifted by 2 along each
  // axis and then go through the affine part. Both parts are invertible, which is what lets the
  // composite supply its own inverse.
  composite->AddTransform(translation);
  auto inverse = Generator<3>::New()->generateInverse(*makePreCachedKernel<3>(composite), nullptr, nullptr);
  EXPECT_NE(dynamic_cast<PreCached3*>(inverse.GetPointer()), nullptr);
}

TEST(InverseRegistrationKernelGenerator, SingularMatrixNeedsInverseRepresentation)
{
  auto singular = itk::AffineTransform<double, 3>::New();
  auto matrix = singular->GetMatrix();
  // Turns the identity into diag(1, 1, 0) with determinant 0. The points (1, 2, 3) and (1, 2, 9)
  // now both map to (1, 2, 0), so no analytic inverse exists and the numerical route has to be
  // taken.
  matrix(2, 2) = 0.0;
  singular->SetMatrix(matrix);
  auto kernel = makePreCachedKernel<3>(singular);
  auto generator = Generator<3>::New();

  // The numerical route needs a grid on which to compute the inverse field; without a
  // representation it has to refuse instead of picking one.
  const std::string text =
    thrownDescription<crg::core::ServiceException>([&] { generator->generateInverse(*kernel, nullptr, nullptr); });
  EXPECT_NE(text.find("): Error: cannot invert kernel. Reason: pInverseFieldRepresentation not present."),
            std::string::npos)
    << text;
  // Searching backwards from position 0 can match only at the very start, so this is a "starts
  // with" test. It shows that the inverter raised the error, not the generator that called it.
  EXPECT_EQ(text.rfind("Exception: DefaultKernelInverter(", 0), 0u) << text;

  auto representation = makeRepresentation<3>(4, 1.0, 0.0);
  auto inverse = generator->generateInverse(*kernel, nullptr, representation);
  auto* inverting = dynamic_cast<Inverting3*>(inverse.GetPointer());
  ASSERT_NE(inverting, nullptr);
  EXPECT_EQ(inverting->getSourceKernel(), kernel.GetPointer());
  // The source has a matrix model and not a displacement field, so the functor that works on a
  // general model is expected.
  EXPECT_NE(dynamic_cast<const ByModel3*>(
              inverting->getTransformFunctor()),
            nullptr);
  // Creating the inverting kernel must not start the costly inversion; the field is still to be
  // generated at this point.
  EXPECT_FALSE(inverting->transformExists());
}

TEST(InverseRegistrationKernelGenerator, FieldModelGivesLazyFieldInversion)
{
  auto field = makeSmoothField<3>(8, 1.0, 0.0, 1.0);
  auto kernel = makePreCachedKernel<3>(makeFieldTransform<3>(field));
  auto generator = Generator<3>::New();
  // Both null point settings are made on the generator and are expected to arrive unchanged in the
  // kernel it returns.
  generator->setNullPointUsage(true);
  generator->setNullPoint(Point3(-1.0));
  auto representation = makeRepresentation<3>(8, 1.0, 0.0);

  auto inverse = generator->generateInverse(*kernel, kernel->getLargestPossibleRepresentation(), representation);
  auto* inverting = dynamic_cast<Inverting3*>(inverse.GetPointer());
  ASSERT_NE(inverting, nullptr);
  // Has to be checked before anything asks for the transform model, because that request triggers
  // the generation. The last check of this test sees the same flag turned to true.
  EXPECT_FALSE(inverting->transformExists());
  EXPECT_EQ(inverting->getSourceKernel(), kernel.GetPointer());
  // Compares addresses, not contents: the kernel refers to the very representation that was passed
  // in.
  EXPECT_EQ(inverting->getLargestPossibleRepresentation().GetPointer(), representation.GetPointer());
  EXPECT_TRUE(inverting->usesNullPoint());
  EXPECT_EQ(inverting->getNullPoint(), Point3(-1.0));

  const auto* functor =
    dynamic_cast<const ByField3*>(inverting->getTransformFunctor());
  ASSERT_NE(functor, nullptr);
  // The test sets neither value, so these are the settings the inversion route supplies by itself.
  // A change to them alters the accuracy and the run time of field inversions.
  EXPECT_EQ(functor->getNumberOfIterations(), 20u);
  EXPECT_EQ(functor->getStopValue(), 0.0);
  EXPECT_EQ(functor->getSourceKernel(), kernel.GetPointer());
  EXPECT_EQ(functor->getInFieldRepresentation(), representation.GetPointer());

  // The inverse of an inverse is again an inverted field.
  auto inverseOfInverse = generator->generateInverse(*inverse, nullptr, representation);
  auto* again = dynamic_cast<Inverting3*>(inverseOfInverse.GetPointer());
  ASSERT_NE(again, nullptr);
  EXPECT_NE(dynamic_cast<const ByField3*>(again->getTransformFunctor()),
            nullptr);
  EXPECT_TRUE(inverting->transformExists()); // asking for its model generated it
}

TEST(InverseRegistrationKernelGenerator, NullKernelGivesFreshNullKernel)
{
  auto nullKernel = NullKernel2::New();
  auto inverse = Generator<2>::New()->generateInverse(*nullKernel, nullptr, nullptr);
  ASSERT_NE(dynamic_cast<NullKernel2*>(inverse.GetPointer()), nullptr);
  // Both sides are compared as base class pointers. A null kernel is its own inverse in effect,
  // but callers must receive a separate object and not the source itself.
  EXPECT_NE(inverse.GetPointer(), static_cast<KernelBase2*>(nullKernel.GetPointer()));
}

TEST(InverseRegistrationKernelGenerator, UnknownKernelKindHasNoInverter)
{
  auto kernel = ForeignKernel::New();
  const std::string text = thrownDescription<crg::core::MissingProviderException>(
    [&] { Generator<3>::New()->generateInverse(*kernel, nullptr, nullptr); });
  // The message starts with the generator's name because the failure occurs while it looks for a
  // provider, before an inverter has been asked to invert.
  EXPECT_EQ(text.rfind("Exception: InverseRegistrationKernelGenerator(", 0), 0u) << text;
  const std::string marker = "No responsible inverter available for given kernel. Kernel:";
  const auto pos = text.find(marker);
  ASSERT_NE(pos, std::string::npos) << text;
  // The 13 characters right after the marker are the length of "ForeignKernel", so the printed
  // kernel must begin there with its class name.
  EXPECT_EQ(text.substr(pos + marker.size(), 13), "ForeignKernel") << text;
}

// Calls the inverters directly, without the selection by the stack. This shows that invertKernel
// checks the kernel type itself and does not rely on canHandleRequest having been called before.
TEST(InverseRegistrationKernelGenerator, InvertersRefuseKernelsTheyDoNotAccept)
{
  auto nullKernel = NullKernel3::New();
  auto affineKernel = makePreCachedKernel<3>(makeAffine<3>(0.2));
  const itk::Point<double, 3> nullPoint(0.0);

  auto defaultInverter = DefaultInverter3::New();
  EXPECT_FALSE(defaultInverter->canHandleRequest(*nullKernel));
  std::ostringstream address;
  // The message contains the address of the kernel as a base class object, so the pointer is
  // converted to that base first. The cast to void makes the stream print it as an address.
  address << static_cast<const void*>(static_cast<KernelBase3*>(nullKernel.GetPointer()));
  std::string text = thrownDescription<crg::core::ServiceException>(
    [&] { defaultInverter->invertKernel(*nullKernel, nullptr, nullptr, false, nullPoint); });
  EXPECT_NE(text.find("Error: cannot invert kernel. Reason: cannot cast to RegistrationKernel: " + address.str()),
            std::string::npos)
    << text;

  auto nullInverter = NullInverter3::New();
  EXPECT_FALSE(nullInverter->canHandleRequest(*affineKernel));
  EXPECT_TRUE(nullInverter->canHandleRequest(*nullKernel));
  text = thrownDescription<crg::core::ServiceException>(
    [&] { nullInverter->invertKernel(*affineKernel, nullptr, nullptr, false, nullPoint); });
  EXPECT_NE(text.find("Error: cannot invert kernel. Reason: cannot cast to NullRegistrationKernel: "),
            std::string::npos)
    << text;

  // A pre-cached kernel without model has nothing to invert.
  auto empty = PreCached3::New();
  // This kernel has the accepted type, so it passes the cast that stopped the null kernel above
  // and fails at the later check for a model, with a different reason.
  text = thrownDescription<crg::core::ServiceException>(
    [&] { defaultInverter->invertKernel(*empty, nullptr, nullptr, false, nullPoint); });
  EXPECT_NE(text.find("Error: cannot invert kernel. Reason: kernel has no transform model"), std::string::npos)
    << text;
}

TEST(InverseRegistrationKernelGenerator, SmoothFieldInverseHasSmallFixedPointResidual)
{
  constexpr unsigned int edge = 32;
  constexpr double spacing = 1.5;
  // Displacements up to about a voxel and a half, gradients up to about 0.2.
  auto field = makeSmoothField<3>(edge, spacing, -20.0, 1.0 * spacing);
  auto kernel = makePreCachedKernel<3>(makeFieldTransform<3>(field));
  auto inverse =
    Generator<3>::New()->generateInverse(*kernel, kernel->getLargestPossibleRepresentation(),
                                         kernel->getLargestPossibleRepresentation());
  inverse->precomputeKernel();

  double worst = 0.0;
  itk::ImageRegionConstIteratorWithIndex<FieldType<3>> it(field, field->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    bool interior = true;
    for (unsigned int k = 0; k < 3; ++k)
    {
      // Keeps indices 4 to 27 on each axis. With displacements of about 1.5 voxels, a mapped point
      // still lies about 2.5 voxels inside the grid, so border effects do not enter the result.
      // The cast keeps the comparison signed, as indices are signed.
      interior = interior && it.GetIndex()[k] >= 4 && it.GetIndex()[k] < static_cast<long>(edge) - 4;
    }
    if (!interior)
    {
      continue;
    }
    FieldType<3>::PointType x;
    field->TransformIndexToPhysicalPoint(it.GetIndex(), x);
    itk::Point<double, 3> y;
    itk::Point<double, 3> back;
    ASSERT_TRUE(kernel->mapPoint(x, y));
    ASSERT_TRUE(inverse->mapPoint(y, back));
    // Dividing by the spacing makes the limit independent of the voxel size: 0.05 voxels are 0.075
    // in physical units here.
    worst = std::max(worst, back.EuclideanDistanceTo(x) / spacing); // |u(x) + v(x + u(x))| in voxels
  }
  EXPECT_LT(worst, 0.05);
}

TEST(InverseRegistrationKernelGenerator, BSplineModelGetsFieldByModelInverse)
{
  using BSplineType = itk::BSplineTransform<double, 3, 3>;
  auto bspline = BSplineType::New();
  BSplineType::PhysicalDimensionsType extent;
  extent.Fill(20.0);
  BSplineType::MeshSizeType mesh;
  mesh.Fill(3);
  BSplineType::OriginType origin;
  origin.Fill(0.0);
  BSplineType::DirectionType direction;
  direction.SetIdentity();
  bspline->SetTransformDomainOrigin(origin);
  bspline->SetTransformDomainPhysicalDimensions(extent);
  bspline->SetTransformDomainMeshSize(mesh);
  bspline->SetTransformDomainDirection(direction);
  // The number of parameters depends on the mesh, so it may be read only after the domain is set.
  // A cubic spline with 3 mesh cells has 3 + 3 = 6 control points per axis, which gives 6 * 6 * 6
  // * 3 = 648 parameters.
  BSplineType::ParametersType parameters(bspline->GetNumberOfParameters());
  std::mt19937 rng(3);
  // The spline weights are not negative and sum to at most 1, so coefficients within 1.5 keep each
  // displacement component within 1.5 as well.
  std::uniform_real_distribution<double> dist(-1.5, 1.5);
  for (unsigned int i = 0; i < parameters.Size(); ++i)
  {
    parameters[i] = dist(rng);
  }
  bspline->SetParameters(parameters);
  // Precondition of the test: if the model offered an inverse, the analytic route would be taken
  // and the field would not be computed.
  ASSERT_EQ(bspline->GetInverseTransform(), nullptr);

  auto kernel = makePreCachedKernel<3>(bspline);
  auto representation = makeRepresentation<3>(16, 1.0, 2.0);
  auto inverse = Generator<3>::New()->generateInverse(*kernel, nullptr, representation);
  auto* inverting = dynamic_cast<Inverting3*>(inverse.GetPointer());
  ASSERT_NE(inverting, nullptr);
  inverting->precomputeKernel();

  const auto* model = dynamic_cast<const FieldTransformType<3>*>(inverting->getTransformModel());
  ASSERT_NE(model, nullptr);
  const auto* inverseField = model->GetDisplacementField();
  // Compares by value, since the representation is newly built from the field. The generated field
  // must cover exactly the requested grid.
  EXPECT_TRUE(*crg::core::createFieldRepresentation(*inverseField) == *representation);

  // The compass search starts at one voxel and halves the step whenever it
  // cannot improve; after 20 iterations every voxel is far below a voxel.
  double worst = 0.0;
  itk::ImageRegionConstIteratorWithIndex<FieldType<3>> it(inverseField, inverseField->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    FieldType<3>::PointType p;
    inverseField->TransformIndexToPhysicalPoint(it.GetIndex(), p);
    // The residual is taken at the voxels of the inverse field: p plus its stored vector is the
    // estimated source point, and the spline must carry that point back to p.
    worst = std::max(worst, bspline->TransformPoint(p + it.Get()).EuclideanDistanceTo(p));
  }
  EXPECT_LT(worst, 0.02);
}
