/*
 * Checks how two registration kernels are joined into one that maps through the first and then
 * through the second. A request carries the pair, and a static stack picks the combinator that
 * accepts it. Pre-cached kernels are joined at once, into a single matrix or a composite
 * transform; a pair with a lazy kernel gives a combined kernel that generates its field later; a
 * null kernel makes the result null. The tests compare the mappings with ITK's composite transform
 * and check the error texts for requests a combinator refuses.
 */
#include "crgCombinedRegistrationKernel.h"
#include "crgGenericFieldGeneratingCombinationFunctor.h"
#include "crgKernelCombinatorStack.h"
#include "crgLazyFieldKernelCombinator.h"
#include "crgLazyRegistrationKernel.h"
#include "crgNullRegistrationKernel.h"
#include "crgNullRegistrationKernelCombinator.h"
#include "crgPreCachedKernelCombinator.h"
#include "crgServiceException.h"

#include "common/crgKernelFieldTestHelpers.h"

#include "itkCompositeTransform.h"
#include "itkEuler3DTransform.h"
#include "itkVersorRigid3DTransform.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using namespace crg::testing;

namespace
{
  using KernelBase = crg::core::RegistrationKernelBase<3, 3>;
  using Request = crg::core::RegistrationCombinationRequest<3, 3, 3>;
  using NullCombinator = crg::core::NullRegistrationKernelCombinator<3, 3, 3>;
  using PreCachedCombinator = crg::core::PreCachedKernelCombinator<3, 3, 3>;
  using LazyFieldCombinator = crg::core::LazyFieldKernelCombinator<3, 3, 3>;
  using Helper = crg::core::PreCachedKernelCombinatorHelper<3, 3, 3>;
  using PreCached = crg::core::PreCachedRegistrationKernel<3, 3>;
  using Lazy = crg::core::LazyRegistrationKernel<3, 3>;
  using NullKernel = crg::core::NullRegistrationKernel<3, 3>;
  using Combined = crg::core::CombinedRegistrationKernel<3, 3, 3>;
  using CombinationFunctor = crg::core::functors::GenericFieldGeneratingCombinationFunctor<3, 3, 3>;
  using Stack = crg::core::KernelCombinatorStaticStack3D;
  using Point = itk::Point<double, 3>;
  using Padding = itk::Vector<double, 3>;
  using Composite = itk::CompositeTransform<double, 3>;

  /** Generates a fixed affine; counts its generations. */
  class AffineFunctor : public crg::core::functors::TransformGenerationFunctor<3, 3>
  {
  public:
    using Self = AffineFunctor;
    using Pointer = itk::SmartPointer<Self>;
    // A new ITK object starts with one reference and the smart pointer adds a second. UnRegister
    // drops the first, so the returned pointer is the sole owner; without it the functor would
    // never be freed. The representation may be null, as in makeLazyAffine.
    static Pointer New(const InFieldRepresentationType* representation)
    {
      Pointer functor = new Self(representation);
      functor->UnRegister();
      return functor;
    }
    TransformModelPointer generateTransform() const override
    {
      // The temporary returned by makeAffine lives until the end of this statement, so model has
      // to take hold of the transform here and not later.
      TransformModelPointer model = makeAffine<3>(0.4).GetPointer();
      return model;
    }

  protected:
    explicit AffineFunctor(const InFieldRepresentationType* representation)
      : TransformGenerationFunctor<3, 3>(representation)
    {
    }
  };

  // Gives a kernel that has a functor but no transform yet. The functor ignores its grid, since an
  // affine needs none, so null is passed for it.
  Lazy::Pointer makeLazyAffine()
  {
    auto lazy = Lazy::New();
    lazy->setTransformFunctor(AffineFunctor::New(nullptr));
    return lazy;
  }

  // Prints a pointer through a stream, as its text differs between platforms. Callers cast to
  // KernelBase first, because a base class part may have another address than the whole object.
  std::string addressOf(const void* pointer)
  {
    std::ostringstream os;
    os << pointer;
    return os.str();
  }

  // Catches only ServiceException, so an exception of another type still fails the test. If
  // nothing is thrown, the returned text makes the search in the caller fail with a readable
  // message.
  template <typename TCallable>
  std::string serviceErrorOf(TCallable&& callable)
  {
    try
    {
      callable();
    }
    catch (const crg::core::ServiceException& e)
    {
      return e.GetDescription();
    }
    return "(no exception)";
  }

  // Compares the kernel with an oracle at 500 random points within 40 of the origin on each axis.
  // The fixed seed gives the same points on every run, so a failure can be repeated.
  void expectSameMapping(const KernelBase& kernel, const itk::Transform<double, 3, 3>& oracle, unsigned int seed)
  {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-40.0, 40.0);
    for (int i = 0; i < 500; ++i)
    {
      Point p;
      for (unsigned int k = 0; k < 3; ++k)
      {
        p[k] = dist(rng);
      }
      Point mapped;
      // A fatal assertion leaves only this helper, not the test that called it.
      ASSERT_TRUE(kernel.mapPoint(p, mapped));
      const Point expected = oracle.TransformPoint(p);
      for (unsigned int k = 0; k < 3; ++k)
      {
        // The tolerance grows with the coordinate: 1e-12 near zero, but 4.1e-11 for an expected
        // value of 40, because rounding errors grow with the size of the numbers.
        EXPECT_NEAR(mapped[k], expected[k], 1e-12 * (1.0 + std::abs(expected[k])));
      }
    }
  }
} // namespace

TEST(KernelCombinators, NamesAndDescriptions)
{
  // The provider name carries the three dimensions, so combinators for different dimensions stay
  // apart. It can be asked of the class as well as of an instance.
  EXPECT_EQ(NullCombinator::getStaticProviderName(), "NullRegistrationKernelCombinator<3,3,3>");
  EXPECT_EQ(PreCachedCombinator::New()->getProviderName(), "PreCachedKernelCombinator<3,3,3>");
  EXPECT_EQ(LazyFieldCombinator::New()->getProviderName(), "LazyFieldKernelCombinator<3,3,3>");
  EXPECT_EQ(PreCachedCombinator::New()->getDescription(),
            "PreCachedKernelCombinator, VInputDimensions: 3, VInterimDimensions: 3, VOutputDimensions: 3.");
  EXPECT_EQ(NullCombinator::New()->getDescription(),
            "NullRegistrationKernelCombinator, VInputDimensions: 3, VInterimDimensions: 3, VOutputDimensions: 3.");
  EXPECT_STREQ(LazyFieldCombinator::New()->GetNameOfClass(), "LazyFieldKernelCombinator");
}

TEST(KernelCombinators, WhoAcceptsWhichPair)
{
  // These smart pointers keep the kernels alive for the whole test; the table below holds raw
  // pointers only.
  const KernelBase::Pointer null = NullKernel::New().GetPointer();
  const KernelBase::Pointer preCached = makePreCachedKernel<3>(makeAffine<3>(0.1)).GetPointer();
  const KernelBase::Pointer lazy = makeLazyAffine().GetPointer();
  const KernelBase::Pointer empty;

  // One row of the table. The kernels are not owned, and a null pointer stands for a kernel
  // missing from the request.
  struct Case
  {
    const char* name;
    const KernelBase* first;
    const KernelBase* second;
    const char* expected; // the provider the stack answers with, "" for none
  };
  // A null kernel decides the outcome on either side, even when its partner is missing. One lazy
  // kernel is enough to move a pair from the pre-cached to the lazy field combinator. A missing
  // kernel without a null kernel beside it finds no provider.
  const Case cases[] = {
    { "null, pre-cached", null, preCached, "NullRegistrationKernelCombinator<3,3,3>" },
    { "lazy, null", lazy, null, "NullRegistrationKernelCombinator<3,3,3>" },
    { "null, empty", null, empty, "NullRegistrationKernelCombinator<3,3,3>" },
    { "empty, null", empty, null, "NullRegistrationKernelCombinator<3,3,3>" },
    { "pre-cached, pre-cached", preCached, preCached, "PreCachedKernelCombinator<3,3,3>" },
    { "pre-cached, lazy", preCached, lazy, "LazyFieldKernelCombinator<3,3,3>" },
    { "lazy, lazy", lazy, lazy, "LazyFieldKernelCombinator<3,3,3>" },
    { "empty, pre-cached", empty, preCached, "" },
    { "lazy, empty", lazy, empty, "" },
    { "empty, empty", empty, empty, "" },
  };
  for (const Case& c : cases)
  {
    const auto provider = Stack::getProvider(Request(c.first, c.second));
    // The pointer has to be tested before the name is asked for, since some rows expect no
    // provider at all.
    EXPECT_EQ(provider.IsNull() ? std::string() : provider->getProviderName(), c.expected) << c.name;
  }
}

TEST(KernelCombinators, TwoAffinesGiveOneMatrixOfTheSecondModelsClass)
{
  auto first = makeAffine<3>(0.6);
  auto second = itk::Euler3DTransform<double>::New();
  second->SetRotation(0.1, -0.2, 0.3);
  second->SetTranslation(itk::Vector<double, 3>(4.0));
  auto kernel1 = makePreCachedKernel<3>(first);
  auto kernel2 = makePreCachedKernel<3>(second);

  // A scaling affine followed by a rotation: the product is no rotation, so an
  // Euler transform cannot hold it and the combination is a general affine.
  auto combined = PreCachedCombinator::New()->combineKernels(Request(kernel1, kernel2), nullptr, false, Padding(0.0));
  // No grid was passed to the combinator: two matrices multiply into one without sampling a field,
  // so a null representation is accepted here.
  auto* preCached = dynamic_cast<PreCached*>(combined.GetPointer());
  ASSERT_NE(preCached, nullptr);
  EXPECT_STREQ(preCached->getTransformModel()->GetNameOfClass(), "AffineTransform");
  auto composite = itk::CompositeTransform<double, 3>::New();
  // A composite transform applies the transform added last first. Adding second before first
  // therefore gives second(first(p)), the order in which the combined kernel maps.
  composite->AddTransform(second);
  composite->AddTransform(first);
  expectSameMapping(*combined, *composite, 1);

  // Two rotations stay a rotation of the second model's class.
  auto rotation = itk::Euler3DTransform<double>::New();
  rotation->SetRotation(-0.3, 0.05, 0.2);
  // With a centre away from the origin the offset depends on the matrix as well as on the
  // translation, so a product that ignored the centre would map differently.
  rotation->SetCenter(Point(2.0));
  auto rigid = PreCachedCombinator::New()->combineKernels(Request(makePreCachedKernel<3>(rotation), kernel2), nullptr,
                                                          false, Padding(0.0));
  // The model belongs to the kernel held by rigid, which therefore has to stay alive while the raw
  // pointer is used.
  const auto* rigidModel = dynamic_cast<PreCached*>(rigid.GetPointer())->getTransformModel();
  EXPECT_STREQ(rigidModel->GetNameOfClass(), "Euler3DTransform");
  auto rigidComposite = itk::CompositeTransform<double, 3>::New();
  rigidComposite->AddTransform(second);
  rigidComposite->AddTransform(rotation);
  expectSameMapping(*rigid, *rigidComposite, 2);
  // Its parameters describe it: a copy made from them maps the same.
  expectSameMapping(*makePreCachedKernel<3>(rigidModel->Clone()), *rigidComposite, 3);

  // A versor rigid second model refuses a non-rigid matrix; the combination
  // still succeeds.
  auto versor = itk::VersorRigid3DTransform<double>::New();
  versor->SetTranslation(itk::Vector<double, 3>(-1.0));
  auto versorCombined = PreCachedCombinator::New()->combineKernels(Request(kernel1, makePreCachedKernel<3>(versor)),
                                                                   nullptr, false, Padding(0.0));
  auto versorComposite = itk::CompositeTransform<double, 3>::New();
  versorComposite->AddTransform(versor);
  versorComposite->AddTransform(first);
  // Only the mapping is checked here, not the class of the result, as the scaling in the first
  // kernel rules out a versor.
  expectSameMapping(*versorCombined, *versorComposite, 4);

  // The sources are only read.
  EXPECT_EQ(preCached->getTransformModel() == second.GetPointer(), false);
  // kernel2 was built from this very transform, so a combination that composed in place would show
  // up as a changed translation.
  EXPECT_EQ(second->GetTranslation(), Padding(4.0));
}

TEST(KernelCombinators, MatrixAndFieldGiveComposite)
{
  auto affine = makeAffine<3>(0.3);
  auto field = makeSmoothField<3>(10, 2.0, -10.0, 1.5);
  auto fieldTransform = makeFieldTransform<3>(field);
  auto combined = PreCachedCombinator::New()->combineKernels(
    Request(makePreCachedKernel<3>(affine), makePreCachedKernel<3>(fieldTransform)), nullptr, false, Padding(0.0));
  const auto* model = dynamic_cast<PreCached*>(combined.GetPointer())->getTransformModel();
  // A displacement field cannot be folded into a matrix, so the two models must be kept side by
  // side and applied in turn.
  ASSERT_NE(dynamic_cast<const Composite*>(model), nullptr);

  std::mt19937 rng(5);
  // The field runs from -10 to -10 + 9 * 2 = 8 on each axis, so draws between -12 and 12 reach
  // past both ends and cover points inside and outside it.
  std::uniform_real_distribution<double> dist(-12.0, 12.0);
  for (int i = 0; i < 200; ++i)
  {
    Point p;
    for (unsigned int k = 0; k < 3; ++k)
    {
      p[k] = dist(rng);
    }
    Point mapped;
    ASSERT_TRUE(combined->mapPoint(p, mapped));
    // Exact equality is expected, since the composite carries out the same two calls in the same
    // order: affine first, then field.
    EXPECT_EQ(mapped, fieldTransform->TransformPoint(affine->TransformPoint(p)));
  }
}

TEST(KernelCombinators, PreCachedKernelsWithoutModelFail)
{
  auto withModel = makePreCachedKernel<3>(makeAffine<3>(0.2));
  // A kernel that exists but was given no model. It passes the type check on the kernel, so the
  // failure has to come from the test of its model.
  auto empty = PreCached::New();
  const std::string first =
    serviceErrorOf([&] { PreCachedCombinator::New()->combineKernels(Request(empty, withModel), nullptr, false, Padding(0.0)); });
  // The text must say which of the two kernels lacks its model; swapping the request below turns
  // 1st into 2nd.
  EXPECT_EQ(first.rfind("Exception: Error: cannot combine kernels. Reason: 1st ModelBasedRegistrationKernel has "
                        "undefined transform model (NULL).",
                        0),
            0u)
    << first;
  const std::string second =
    serviceErrorOf([&] { PreCachedCombinator::New()->combineKernels(Request(withModel, empty), nullptr, false, Padding(0.0)); });
  EXPECT_NE(second.find("2nd ModelBasedRegistrationKernel has undefined transform model (NULL)."), std::string::npos)
    << second;
}

TEST(KernelCombinators, CastErrorsForRequestsACombinatorRefuses)
{
  auto null = NullKernel::New();
  auto lazy = makeLazyAffine();
  auto preCached = makePreCachedKernel<3>(makeAffine<3>(0.2));
  auto representation = makeRepresentation<3>(4, 1.0, 0.0);

  // The combinator is called directly, past the stack, which would have given this pair to the
  // lazy field combinator. It must therefore check the kernel types itself.
  std::string text = serviceErrorOf(
    [&] { PreCachedCombinator::New()->combineKernels(Request(lazy, preCached), nullptr, false, Padding(0.0)); });
  // The address in the message is that of the KernelBase part, hence the cast before it is
  // printed.
  EXPECT_NE(text.find("cannot cast first kernel to ModelBasedRegistrationKernel: " +
                      addressOf(static_cast<const KernelBase*>(lazy.GetPointer()))),
            std::string::npos)
    << text;
  text = serviceErrorOf(
    [&] { PreCachedCombinator::New()->combineKernels(Request(preCached, lazy), nullptr, false, Padding(0.0)); });
  EXPECT_NE(text.find("cannot cast second kernel to ModelBasedRegistrationKernel: "), std::string::npos) << text;

  auto lazyCombinator = LazyFieldCombinator::New();
  text = serviceErrorOf(
    [&] { lazyCombinator->combineKernels(Request(null, preCached), representation, false, Padding(0.0)); });
  // The class name and an opening parenthesis come first; the address that follows changes from
  // run to run, so the reason is searched for separately.
  EXPECT_EQ(text.rfind("Exception: LazyFieldKernelCombinator(", 0), 0u) << text;
  EXPECT_NE(text.find("cannot cast first kernel to FieldBasedRegistrationKernel: "), std::string::npos) << text;
  text = serviceErrorOf(
    [&] { lazyCombinator->combineKernels(Request(preCached, null), representation, false, Padding(0.0)); });
  EXPECT_NE(text.find("cannot cast second kernel to FieldBasedRegistrationKernel: "), std::string::npos) << text;

  // The representation is tested first, whatever the kernels are.
  text = serviceErrorOf([&] { lazyCombinator->combineKernels(Request(null, null), nullptr, false, Padding(0.0)); });
  // Both kernels would be refused as well, so finding this reason shows that the grid is checked
  // before the casts.
  EXPECT_NE(text.find("): Error: cannot combine kernels. Reason: input field representation is NULL"),
            std::string::npos)
    << text;

  text = serviceErrorOf(
    [&] { NullCombinator::New()->combineKernels(Request(preCached, lazy), nullptr, false, Padding(0.0)); });
  // With no null kernel in the pair, both addresses are reported, first kernel first. The wording
  // is matched letter for letter, so a change to the message has to be made here too.
  EXPECT_NE(text.find("Error: cannot combine kernels. Reason: neither first nor second kernel is a "
                      "NullRegeistrationKernel: Kernel 1: " +
                      addressOf(static_cast<const KernelBase*>(preCached.GetPointer())) +
                      "; Kernel 2: " + addressOf(static_cast<const KernelBase*>(lazy.GetPointer()))),
            std::string::npos)
    << text;
}

TEST(KernelCombinators, NullKernelWinsAndIsFresh)
{
  auto null = NullKernel::New();
  const KernelBase::Pointer empty;
  auto result = NullCombinator::New()->combineKernels(Request(null, empty), nullptr, false, Padding(0.0));
  ASSERT_NE(dynamic_cast<NullKernel*>(result.GetPointer()), nullptr);
  // The result must be a new kernel, not the one from the request. Both sides are compared as
  // KernelBase pointers to give them one type.
  EXPECT_NE(result.GetPointer(), static_cast<KernelBase*>(null.GetPointer()));
}

TEST(KernelCombinators, LazyFieldResultCarriesKernelsRepresentationAndPadding)
{
  auto lazy = makeLazyAffine();
  auto preCached = makePreCachedKernel<3>(makeAffine<3>(0.2));
  auto representation = makeRepresentation<3>(5, 1.0, 0.0);
  // Three different values, so that components swapped or filled from a single one would be
  // noticed.
  Padding padding;
  padding[0] = -7.0;
  padding[1] = -8.0;
  padding[2] = -9.0;
  auto result = LazyFieldCombinator::New()->combineKernels(Request(lazy, preCached), representation, true, padding);
  auto* combined = dynamic_cast<Combined*>(result.GetPointer());
  ASSERT_NE(combined, nullptr);
  // Combining only stores what is needed; the field is left for later, unlike with two pre-cached
  // kernels.
  EXPECT_FALSE(combined->transformExists());
  // The grid is passed on as the same object and is available before anything is generated.
  EXPECT_EQ(combined->getLargestPossibleRepresentation().GetPointer(), representation.GetPointer());
  // The flag and the padding given to combineKernels come back as the null point settings of the
  // combined kernel.
  EXPECT_TRUE(combined->usesNullPoint());
  EXPECT_EQ(combined->getNullPoint()[0], -7.0);
  EXPECT_EQ(combined->getNullPoint()[2], -9.0);
  const auto* functor = dynamic_cast<const CombinationFunctor*>(combined->getTransformFunctor());
  ASSERT_NE(functor, nullptr);
  // The functor refers to the original kernels in the order of the request. Mixing them up would
  // reverse the mapping, since second(first(p)) is in general not first(second(p)).
  EXPECT_EQ(functor->get1stSourceKernelBase(), static_cast<const KernelBase*>(lazy.GetPointer()));
  EXPECT_EQ(functor->get2ndSourceKernelBase(), static_cast<const KernelBase*>(preCached.GetPointer()));
  EXPECT_FALSE(lazy->transformExists()); // nothing generated yet
}

TEST(KernelCombinators, RequestPrintsBothKernels)
{
  auto null = NullKernel::New();
  std::ostringstream os;
  // A request may hold a missing kernel, and printing has to cope with it by writing (null) in its
  // place.
  os << Request(null, nullptr);
  const std::string text = os.str();
  EXPECT_EQ(text.rfind("Kernel1: NullRegistrationKernel", 0), 0u) << text;
  EXPECT_NE(text.find("\nKernel2: (null)\n"), std::string::npos) << text;
}
