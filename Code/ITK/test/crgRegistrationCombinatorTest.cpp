/*
 * Tests how two registrations are combined into one. The direct kernel chains the first mapping
 * and then the second; the inverse kernel chains the second inverse and then the first. Depending
 * on the input kernels the result is a single matrix, a composite transform, a lazily generated
 * field or a null kernel, and the initialisation style decides which direction is computed at
 * once. In process() the third argument is the field representation of the direct kernel and the
 * fourth that of the inverse. Small helpers build the registrations, and a spy provider records
 * the requests made to the service stack.
 */
#include "crgCombinedRegistrationKernel.h"
#include "crgExceptionObject.h"
#include "crgInverseRegistrationKernelGenerator.h"
#include "crgLazyRegistrationKernel.h"
#include "crgMissingProviderException.h"
#include "crgNullRegistrationKernel.h"
#include "crgRegistration.h"
#include "crgRegistrationCombinator.h"
#include "crgRepresentationException.h"
#include "crgServiceException.h"

#include "common/crgKernelFieldTestHelpers.h"

#include "itkCompositeTransform.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

using namespace crg::testing;

namespace
{
  using Registration = crg::core::Registration<3, 3>;
  using Combinator = crg::core::RegistrationCombinator<Registration, Registration>;
  using Style = Combinator::InitialisationStyle;
  using KernelBase = crg::core::RegistrationKernelBase<3, 3>;
  using PreCached = crg::core::PreCachedRegistrationKernel<3, 3>;
  using Lazy = crg::core::LazyRegistrationKernel<3, 3>;
  using NullKernel = crg::core::NullRegistrationKernel<3, 3>;
  using Combined = crg::core::CombinedRegistrationKernel<3, 3, 3>;
  using Representation = crg::core::FieldRepresentationDescriptor<3>;
  using Point = itk::Point<double, 3>;
  using Composite = itk::CompositeTransform<double, 3>;
  using Field = FieldType<3>;

  /** Generates a field transform over a given field. */
  class FieldFunctor : public crg::core::functors::TransformGenerationFunctor<3, 3>
  {
  public:
    using Self = FieldFunctor;
    using Pointer = itk::SmartPointer<Self>;
    // A new ITK object starts with a reference count of 1 and the smart pointer adds another, so
    // UnRegister() drops the surplus one. Without it the functor would never be freed.
    static Pointer New(Field* field, bool useNullPoint)
    {
      Pointer functor = new Self(field);
      functor->UnRegister();
      functor->setNullPointUsage(useNullPoint);
      // Must agree with the null value -1.0 that generateTransform() gives to the transform.
      functor->setNullPoint(Point(-1.0));
      return functor;
    }
    // Builds a new transform on each call, over the same field. The local smart pointer takes hold
    // of the model before the temporary returned by the helper goes away.
    TransformModelPointer generateTransform() const override
    {
      TransformModelPointer model = makeFieldTransform<3>(_field, this->getNullPointUsage(), -1.0).GetPointer();
      return model;
    }

  protected:
    // Takes the representation from the field itself, so the field must not be null. The smart
    // pointer member keeps the field alive for later calls.
    explicit FieldFunctor(Field* field)
      : TransformGenerationFunctor<3, 3>(crg::core::createFieldRepresentation(*field)), _field(field)
    {
    }

  private:
    Field::Pointer _field;
  };

  // Either kernel may be null, which the test for missing kernels relies on.
  Registration::Pointer makeRegistration(KernelBase* direct, KernelBase* inverse)
  {
    auto registration = Registration::New();
    registration->setDirectMapping(direct);
    registration->setInverseMapping(inverse);
    return registration;
  }

  // Pairs an affine kernel with its analytic inverse, so both directions are pre-cached and need
  // no field representation.
  Registration::Pointer makeAffineRegistration(double seed)
  {
    auto affine = makeAffine<3>(seed);
    auto inverse = affine->GetInverseTransform();
    return makeRegistration(makePreCachedKernel<3>(affine), makePreCachedKernel<3>(inverse));
  }

  // Returns null for a kernel of another type and for a null kernel pointer, since dynamic_cast
  // passes null through. The model still belongs to the kernel, so the registration has to outlive
  // the result.
  const itk::Transform<double, 3, 3>* modelOf(const KernelBase* kernel)
  {
    const auto* preCached = dynamic_cast<const PreCached*>(kernel);
    return preCached != nullptr ? preCached->getTransformModel() : nullptr;
  }

  // Catches only TException; another exception type escapes and fails the test. If nothing is
  // thrown, the placeholder text makes the caller's search fail with a readable message.
  template <typename TException, typename TCallable>
  std::string descriptionOf(TCallable&& callable)
  {
    try
    {
      callable();
    }
    catch (const TException& e)
    {
      return e.GetDescription();
    }
    return "(no exception)";
  }

  /** A combinator that accepts every request and records what it was asked. */
  class SpyCombinator : public crg::core::RegistrationKernelCombinatorBase<3, 3, 3>
  {
  public:
    using Self = SpyCombinator;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    itkTypeMacro(SpyCombinator, RegistrationKernelCombinatorBase);

    bool canHandleRequest(const RequestType&) const override
    {
      return true;
    }
    std::string getProviderName() const override
    {
      return "SpyCombinator";
    }
    std::string getDescription() const override
    {
      return "records requests";
    }
    // Answers with a null kernel, so that the combinator receives a valid object without computing
    // a mapping. The method is const, hence the record lives in static storage instead of a
    // member.
    CombinedKernelBasePointer combineKernels(const RequestType& request, const FieldRepresentationType*, bool,
                                             const PaddingVectorType&) const override
    {
      requests().push_back(request);
      CombinedKernelBasePointer result = NullKernel::New().GetPointer();
      return result;
    }
    // The record is shared by all instances because the service stack creates the provider itself
    // and the test never holds it. Entries stay until a test clears them.
    static std::vector<RequestType>& requests()
    {
      static std::vector<RequestType> seen;
      return seen;
    }
  };

  // Registers the spy as the only provider this policy adds, in place of the regular combinators.
  template <class TProviderBase>
  class SpyLoadPolicy : public crg::core::services::GenericStaticLoadPolicyBase<TProviderBase>
  {
  public:
    void doLoading() override
    {
      // The base class depends on the template parameter, so the compiler needs both "this->" and
      // "template" to parse the call.
      this->template addNewProvider<SpyCombinator>();
    }

  protected:
    SpyLoadPolicy() = default;
    ~SpyLoadPolicy() = default;
  };

  using SpyStack = crg::core::KernelCombinatorStaticStack<3, 3, 3, SpyLoadPolicy>;
} // namespace

// Takes the alias because the commas in the full template argument list would split it into
// several macro arguments.
crgDefineStaticServiceStackMacro(SpyStack)

TEST(RegistrationCombinator, DefaultsAndPrint)
{
  auto combinator = Combinator::New();
  EXPECT_STREQ(combinator->GetNameOfClass(), "RegistrationCombinator");
  EXPECT_FALSE(combinator->getUseDirectPadding());
  EXPECT_FALSE(combinator->getUseInversePadding());
  // This literal is the lowest finite double. The print check further down expects it rounded to
  // the six digits a stream shows by default.
  EXPECT_EQ(combinator->getDirectPaddingVector()[1], -1.7976931348623157e308);
  EXPECT_EQ(combinator->getInversePaddingVector()[2], -1.7976931348623157e308);
  // Changes the flag of one direction and the vector of the other, so that printing a value under
  // the wrong direction would show.
  combinator->setUseInversePadding(true);
  combinator->setDirectPaddingVector(itk::Vector<double, 3>(2.5));
  std::ostringstream os;
  combinator->Print(os);
  const std::string text = os.str();
  EXPECT_NE(text.find("Use direct padding     :0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Direct padding vector  :[2.5, 2.5, 2.5]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Use inverse padding    :1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Inverse padding vector :[-1.79769e+308, -1.79769e+308, -1.79769e+308]\n"),
            std::string::npos)
    << text;
}

TEST(RegistrationCombinator, TwoAffineRegistrationsGiveOneMatrixPerDirection)
{
  auto first = makeAffineRegistration(0.6);
  auto second = makeAffineRegistration(-0.4);
  // Set on an input only to prove at the end that tags are not carried over to the result.
  first->getTagValues()["Note"] = "first";
  auto combined = Combinator::New()->process(*first, *second, nullptr, nullptr, Style::BothKernels);

  const auto* direct = modelOf(combined->getDirectMapping());
  const auto* inverse = modelOf(combined->getInverseMapping());
  ASSERT_NE(direct, nullptr);
  ASSERT_NE(inverse, nullptr);
  // The class name tells a single multiplied matrix from a composite, which would map points the
  // same way.
  EXPECT_STREQ(direct->GetNameOfClass(), "AffineTransform");
  EXPECT_STREQ(inverse->GetNameOfClass(), "AffineTransform");

  // A composite transform applies the transform added last first. Adding the second mapping before
  // the first therefore maps p through first, then second.
  auto directOracle = Composite::New();
  directOracle->AddTransform(const_cast<itk::Transform<double, 3, 3>*>(modelOf(second->getDirectMapping())));
  directOracle->AddTransform(const_cast<itk::Transform<double, 3, 3>*>(modelOf(first->getDirectMapping())));
  // Here the second inverse is added last and so applied first, which undoes the direct chain in
  // reverse order.
  auto inverseOracle = Composite::New();
  inverseOracle->AddTransform(const_cast<itk::Transform<double, 3, 3>*>(modelOf(first->getInverseMapping())));
  inverseOracle->AddTransform(const_cast<itk::Transform<double, 3, 3>*>(modelOf(second->getInverseMapping())));

  std::mt19937 rng(11);
  std::uniform_real_distribution<double> dist(-60.0, 60.0);
  for (int i = 0; i < 1000; ++i)
  {
    Point p;
    for (unsigned int k = 0; k < 3; ++k)
    {
      p[k] = dist(rng);
    }
    Point mapped;
    ASSERT_TRUE(combined->mapPoint(p, mapped));
    const Point expected = directOracle->TransformPoint(p);
    Point back;
    ASSERT_TRUE(combined->mapPointInverse(p, back));
    const Point expectedBack = inverseOracle->TransformPoint(p);
    for (unsigned int k = 0; k < 3; ++k)
    {
      // One multiplied matrix rounds differently from two successive transforms, so the results
      // agree only within a tolerance.
      EXPECT_NEAR(mapped[k], expected[k], 1e-11);
      EXPECT_NEAR(back[k], expectedBack[k], 1e-11);
    }
  }

  // A new registration: its own UID, no tag of the inputs.
  EXPECT_NE(combined->getRegistrationUID(), first->getRegistrationUID());
  EXPECT_EQ(combined->getTags().count("Note"), 0u);
}

TEST(RegistrationCombinator, AffineAndFieldEqualChainingAtEveryVoxelCentre)
{
  auto first = makeAffineRegistration(0.2);
  auto field = makeSmoothField<3>(14, 1.0, -4.0, 1.5);
  // Covers -2 to 7 per axis, inside the field's range of -4 to 9, which leaves a margin for the
  // shift by the affine mapping.
  auto representation = makeRepresentation<3>(10, 1.0, -2.0);

  // A pre-cached field kernel: composed models.
  {
    auto fieldKernel = makePreCachedKernel<3>(makeFieldTransform<3>(field));
    // The generator returns a kernel that inverts the field on demand, on the grid of the given
    // representation.
    auto inverse = crg::core::InverseRegistrationKernelGenerator<3, 3>::New()->generateInverse(
      *fieldKernel, nullptr, representation);
    auto second = makeRegistration(fieldKernel, inverse);
    // Only the inverse side gets a representation: the direct side composes two existing models
    // and needs no grid.
    auto combined =
      Combinator::New()->process(*first, *second, nullptr, representation, Style::NoPrecomputation);
    EXPECT_NE(dynamic_cast<const Composite*>(modelOf(combined->getDirectMapping())), nullptr);
    // The inverse pair holds a lazily inverted kernel: a combined kernel.
    EXPECT_NE(dynamic_cast<const Combined*>(combined->getInverseMapping()), nullptr);
  }

  // A lazily generated field kernel: a combined kernel whose field is the
  // chain at every voxel centre.
  auto lazyField = Lazy::New();
  lazyField->setTransformFunctor(FieldFunctor::New(field, false));
  // With a null kernel as inverse, the inverse combination needs no representation. Only the
  // direct kernel may then be precomputed, because precomputing a null kernel throws.
  auto second = makeRegistration(lazyField, NullKernel::New());
  auto combined = Combinator::New()->process(*first, *second, representation, nullptr, Style::DirectKernel);
  const auto* direct = dynamic_cast<const Combined*>(combined->getDirectMapping());
  ASSERT_NE(direct, nullptr);
  ASSERT_TRUE(direct->transformExists());
  EXPECT_NE(dynamic_cast<const NullKernel*>(combined->getInverseMapping()), nullptr);

  const auto* fieldModel = dynamic_cast<const FieldTransformType<3>*>(direct->getTransformModel());
  ASSERT_NE(fieldModel, nullptr);
  const Field* combinedField = fieldModel->GetDisplacementField();
  // The generated field must use exactly the requested grid, not that of the input field.
  EXPECT_TRUE(*crg::core::createFieldRepresentation(*combinedField) == *representation);
  itk::ImageRegionConstIteratorWithIndex<Field> it(combinedField, combinedField->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    Point p;
    combinedField->TransformIndexToPhysicalPoint(it.GetIndex(), p);
    Point q;
    Point r;
    ASSERT_TRUE(first->mapPoint(p, q));
    ASSERT_TRUE(second->mapPoint(q, r));
    // The stored vector is the chained target minus the voxel centre, compared exactly. Mapping
    // adds the centre back, which can round, so the check after it allows 1e-12.
    EXPECT_EQ(it.Get(), r - p) << it.GetIndex();
    Point mapped;
    ASSERT_TRUE(combined->mapPoint(p, mapped));
    EXPECT_NEAR(mapped.EuclideanDistanceTo(r), 0.0, 1e-12);
  }
}

TEST(RegistrationCombinator, NullKernelOnEitherSideGivesNullKernel)
{
  auto affine = makeAffineRegistration(0.3);
  // Only the direct mapping is null here. The valid inverse lets the loop show that both
  // directions are handled independently.
  auto nullDirect = makeRegistration(NullKernel::New(), makePreCachedKernel<3>(makeAffine<3>(0.1)));

  for (const bool nullFirst : { true, false })
  {
    const Registration& first = nullFirst ? *nullDirect : *affine;
    const Registration& second = nullFirst ? *affine : *nullDirect;
    // Precomputes the inverse alone, which succeeds although the direct result is a null kernel.
    auto combined = Combinator::New()->process(first, second, nullptr, nullptr, Style::InverseKernel);
    EXPECT_NE(dynamic_cast<const NullKernel*>(combined->getDirectMapping()), nullptr) << nullFirst;
    EXPECT_NE(dynamic_cast<const PreCached*>(combined->getInverseMapping()), nullptr) << nullFirst;
    Point mapped;
    EXPECT_FALSE(combined->mapPoint(Point(1.0), mapped));
    // A failed mapping leaves the origin in the output, which is also a legal position, so only
    // the return value tells failure.
    EXPECT_EQ(mapped, Point(0.0));

    // The same inputs fail once the direct kernel has to be precomputed.
    const std::string text = descriptionOf<crg::core::ExceptionObject>(
      [&] { Combinator::New()->process(first, second, nullptr, nullptr, Style::DirectKernel); });
    EXPECT_NE(text.find("NullRegistrationKernel is not a valid Kernel and cannot be precomputed."),
              std::string::npos)
      << text;
  }
}

TEST(RegistrationCombinator, MissingKernelHasNoCombinator)
{
  auto affine = makeAffineRegistration(0.3);
  // Passed as the first registration, so the gap appears as Kernel1 of the direct request.
  auto noDirect = makeRegistration(nullptr, makePreCachedKernel<3>(makeAffine<3>(0.1)));
  std::string text = descriptionOf<crg::core::MissingProviderException>(
    [&] { Combinator::New()->process(*noDirect, *affine, nullptr, nullptr, Style::NoPrecomputation); });
  // rfind with position 0 can match only at the start, so this checks the prefix of the message.
  EXPECT_EQ(text.rfind("Exception: RegistrationCombinator(", 0), 0u) << text;
  EXPECT_NE(text.find("No responsible combinator available for given direct request. Request:Kernel1: (null)\n"
                      "Kernel2: PreCachedRegistrationKernel"),
            std::string::npos)
    << text;

  // Passed as the second registration, yet again reported as Kernel1, because the inverse request
  // lists the second registration first.
  auto noInverse = makeRegistration(makePreCachedKernel<3>(makeAffine<3>(0.1)), nullptr);
  text = descriptionOf<crg::core::MissingProviderException>(
    [&] { Combinator::New()->process(*affine, *noInverse, nullptr, nullptr, Style::NoPrecomputation); });
  EXPECT_NE(text.find("No responsible combinator available for given inverse request. Request:Kernel1: (null)"),
            std::string::npos)
    << text;
}

TEST(RegistrationCombinator, LazyCombinationsStayUngeneratedWithoutPrecomputation)
{
  auto field = makeSmoothField<3>(8, 1.0, 0.0, 1.0);
  auto lazyDirect = Lazy::New();
  lazyDirect->setTransformFunctor(FieldFunctor::New(field, false));
  auto lazyInverse = Lazy::New();
  // Uses the same field as the direct kernel, so it is no true inverse. That is enough, as only
  // the laziness is tested.
  lazyInverse->setTransformFunctor(FieldFunctor::New(field, false));
  auto second = makeRegistration(lazyDirect, lazyInverse);
  auto first = makeAffineRegistration(0.1);
  auto representation = makeRepresentation<3>(6, 1.0, 0.0);

  auto combined = Combinator::New()->process(*first, *second, representation, representation, Style::NoPrecomputation);
  const auto* direct = dynamic_cast<const Combined*>(combined->getDirectMapping());
  const auto* inverse = dynamic_cast<const Combined*>(combined->getInverseMapping());
  ASSERT_NE(direct, nullptr);
  ASSERT_NE(inverse, nullptr);
  Point mapped;
  // Points are mapped before the transformExists() checks on purpose: mapping has to work through
  // the two source kernels without generating the combined field.
  ASSERT_TRUE(combined->mapPoint(Point(2.0), mapped));
  ASSERT_TRUE(combined->mapPointInverse(Point(2.0), mapped));
  EXPECT_FALSE(direct->transformExists());
  EXPECT_FALSE(inverse->transformExists());

  // The inverse pair goes to the lazy-field combinator, which needs a
  // representation: without one the whole process fails.
  const std::string text = descriptionOf<crg::core::ServiceException>(
    [&] { Combinator::New()->process(*first, *second, representation, nullptr, Style::NoPrecomputation); });
  EXPECT_NE(text.find("Error: cannot combine kernels. Reason: input field representation is NULL"),
            std::string::npos)
    << text;
}

TEST(RegistrationCombinator, PaddingDecidesOverUnmappableVoxels)
{
  // The field kernel answers its null point outside its field, and the
  // representation reaches beyond it.
  auto field = makeSmoothField<3>(6, 1.0, 0.0, 0.5);
  auto lazyField = Lazy::New();
  lazyField->setTransformFunctor(FieldFunctor::New(field, true));
  auto second = makeRegistration(lazyField, NullKernel::New());
  auto first = makeAffineRegistration(0.0);
  auto representation = makeRepresentation<3>(9, 1.0, 0.0);

  auto combinator = Combinator::New();
  const std::string text = descriptionOf<crg::core::RepresentationException>(
    [&] { combinator->process(*first, *second, representation, nullptr, Style::DirectKernel); });
  // Kernel 1, the affine, mapped the point and kernel 2, the field, did not. Without padding one
  // such voxel aborts the whole process.
  EXPECT_NE(text.find("valid source kernel 1: 1; valid source kernel 2:0"), std::string::npos) << text;

  // With padding on, unmappable voxels receive the padding vector and the combination goes
  // through.
  combinator->setUseDirectPadding(true);
  combinator->setDirectPaddingVector(itk::Vector<double, 3>(-9.0));
  auto combined = combinator->process(*first, *second, representation, nullptr, Style::DirectKernel);
  Point mapped;
  // The padding vector is recognised as a mark: the point 7 is reported as not mapped instead of
  // being moved to 7 - 9 = -2.
  EXPECT_FALSE(combined->mapPoint(Point(7.0), mapped));
  EXPECT_TRUE(combined->mapPoint(Point(2.0), mapped));
}

TEST(RegistrationCombinator, InverseRequestListsTheSecondRegistrationFirst)
{
  using SpyCombinatorType = crg::core::RegistrationCombinator<Registration, Registration, SpyLoadPolicy>;
  auto first = makeAffineRegistration(0.1);
  auto second = makeAffineRegistration(0.2);
  // The static record outlives single tests and repeated runs, so it is emptied before counting.
  SpyCombinator::requests().clear();
  // Precomputation has to stay off, since the spy returns null kernels, which cannot be
  // precomputed.
  SpyCombinatorType::New()->process(*first, *second, nullptr, nullptr, SpyCombinatorType::InitialisationStyle::NoPrecomputation);
  const auto& requests = SpyCombinator::requests();
  // One request per direction, the direct one first; the index checks below depend on that order.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].kernel1.GetPointer(), first->getDirectMapping());
  EXPECT_EQ(requests[0].kernel2.GetPointer(), second->getDirectMapping());
  EXPECT_EQ(requests[1].kernel1.GetPointer(), second->getInverseMapping());
  EXPECT_EQ(requests[1].kernel2.GetPointer(), first->getInverseMapping());
}
