// The process-wide kernel-inverter and kernel-combinator stacks stay usable
// after the library that filled them first has been unloaded: the stacks and
// every provider in them belong to libCRGCore, not to that library.
#include "crgKernelCombinatorStack.h"
#include "crgKernelInverterStack.h"
#include "libraries/crgKernelStackScenario.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

using namespace crg::testing;

namespace
{
  using ScenarioFunction = bool (*)(char*, std::size_t);
  using Request = crg::core::RegistrationCombinationRequest<3, 3, 3>;

  /** File name (without folders) of the loaded object that holds the vtable
   * of a polymorphic object, or "(unmapped)" when no loaded object does. */
  std::string vtableHome(const void* object)
  {
    // Relies on the common C++ ABI in which a polymorphic object starts with its vtable pointer.
    // The object must not be null and must have that pointer at its first address.
    const void* vtable = *static_cast<const void* const*>(object);
    Dl_info info{};
    if (dladdr(vtable, &info) == 0 || info.dli_fname == nullptr)
    {
      return "(unmapped)";
    }
    const std::string path(info.dli_fname);
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // returned. "/usr/lib/libCRGCore.so" becomes "libCRGCore.so".
    return path.substr(path.find_last_of('/') + 1);
  }

  ::testing::AssertionResult belongsToCore(const void* object, const char* what)
  {
    // Has to come first, because vtableHome reads through the pointer.
    if (object == nullptr)
    {
      return ::testing::AssertionFailure() << what << " is missing";
    }
    const std::string home = vtableHome(object);
    // Only the start of the name is compared, so file extensions and version suffixes do not
    // matter.
    if (home.rfind("libCRGCore", 0) == 0)
    {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << what << " has its vtable in " << home;
  }

  /** Loads the test library, runs the scenario in it, unloads it and checks
   * that it is gone from the process. */
  void runScenarioInLibraryAndUnload()
  {
    // RTLD_LOCAL keeps the library's symbols from serving libraries loaded later, and RTLD_NOW
    // reports unresolved symbols here and not in the middle of the scenario.
    void* library = dlopen(CRG_KERNEL_STACK_TEST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto run = reinterpret_cast<ScenarioFunction>(dlsym(library, "crgKernelStackTestRunScenario"));
    ASSERT_NE(run, nullptr) << dlerror();
    // The buffer belongs to the caller, so the report does not depend on memory owned by the
    // library.
    char failures[4096];
    // A non-fatal check, so that a failed scenario still reaches dlclose and the library does not
    // stay loaded.
    EXPECT_TRUE(run(failures, sizeof(failures))) << failures;
    ASSERT_EQ(dlclose(library), 0) << dlerror();
    // A successful dlclose does not prove that the library is gone. RTLD_NOLOAD gives a handle
    // only if it is still loaded, and such a handle adds a reference that has to be released
    // again.
    void* stillThere = dlopen(CRG_KERNEL_STACK_TEST_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (stillThere != nullptr)
    {
      dlclose(stillThere);
    }
    ASSERT_EQ(stillThere, nullptr) << "the test library stayed loaded; the test would prove nothing";
  }
} // namespace

TEST(KernelStacksAfterUnload, StacksFilledByAnUnloadedLibraryKeepWorking)
{
  using Inverters2 = crg::core::KernelInverterStaticStack2D;
  using Inverters3 = crg::core::KernelInverterStaticStack3D;
  using Combinators = crg::core::KernelCombinatorStaticStack3D;
  // Looks at the stored pointers directly, as the test needs them still unset. Any earlier use of
  // these stacks in the same process would break this precondition.
  ASSERT_TRUE(Inverters2::_spConcreteStack.IsNull() && Inverters3::_spConcreteStack.IsNull() &&
              Combinators::_spConcreteStack.IsNull())
    << "the library must be the first user of the stacks";

  // A fatal failure inside the helper returns only from the helper, so this wrapper is needed to
  // stop the test as well.
  ASSERT_NO_FATAL_FAILURE(runScenarioInLibraryAndUnload());
  ASSERT_TRUE(Inverters2::_spConcreteStack.IsNotNull() && Inverters3::_spConcreteStack.IsNotNull() &&
              Combinators::_spConcreteStack.IsNotNull())
    << "the library did not fill the stacks";

  // The stacks and their providers are objects of libCRGCore.
  auto nullKernel2 = crg::core::NullRegistrationKernel<2, 2>::New();
  auto affineKernel2 = makePreCachedKernel<2>(makeAffine<2>(0.2));
  auto nullKernel3 = crg::core::NullRegistrationKernel<3, 3>::New();
  auto affineKernel3 = makePreCachedKernel<3>(makeAffine<3>(0.2));
  // This kernel gets no functor; it serves only to select a combinator by its kind and is not
  // mapped or combined.
  auto lazyKernel3 = crg::core::LazyRegistrationKernel<3, 3>::New();
  EXPECT_TRUE(belongsToCore(Inverters2::getStack().GetPointer(), "2D inverter stack"));
  EXPECT_TRUE(belongsToCore(Inverters3::getStack().GetPointer(), "3D inverter stack"));
  EXPECT_TRUE(belongsToCore(Combinators::getStack().GetPointer(), "combinator stack"));

  // The 2D and 3D providers are unrelated types, so each row fills one of the two pointers and
  // leaves the other null.
  struct InverterCase
  {
    const char* expectedName;
    crg::core::services::ServiceProvider<crg::core::RegistrationKernelBase<2, 2>>::Pointer provider2;
    crg::core::services::ServiceProvider<crg::core::RegistrationKernelBase<3, 3>>::Pointer provider3;
  };
  const InverterCase inverterCases[] = {
    { "NullRegistrationKernelInverter<2,2>", Inverters2::getProvider(*nullKernel2).GetPointer(), nullptr },
    { "DefaultKernelInverter<2,2>", Inverters2::getProvider(*affineKernel2).GetPointer(), nullptr },
    { "NullRegistrationKernelInverter<3,3>", nullptr, Inverters3::getProvider(*nullKernel3).GetPointer() },
    { "DefaultKernelInverter<3,3>", nullptr, Inverters3::getProvider(*affineKernel3).GetPointer() },
  };
  for (const auto& c : inverterCases)
  {
    // Both provider types are brought to their common ITK base so that one check can handle either
    // row.
    const itk::Object* provider = c.provider2.IsNotNull() ? static_cast<const itk::Object*>(c.provider2.GetPointer())
                                                          : c.provider3.GetPointer();
    // The vtable is located before the first virtual call on the provider. If it had belonged to
    // the unloaded library, that call would jump into unmapped memory, so a failure here must end
    // the test.
    ASSERT_TRUE(belongsToCore(provider, c.expectedName));
    const std::string name =
      c.provider2.IsNotNull() ? c.provider2->getProviderName() : c.provider3->getProviderName();
    EXPECT_EQ(name, c.expectedName);
  }

  struct CombinatorCase
  {
    const char* expectedName;
    Request request;
  };
  // The kinds of the two kernels decide the choice: one null kernel selects the null combinator,
  // two pre-cached kernels the pre-cached one, and a lazy kernel beside a pre-cached one the lazy
  // field combinator.
  const CombinatorCase combinatorCases[] = {
    { "NullRegistrationKernelCombinator<3,3,3>", Request(nullKernel3, affineKernel3) },
    { "PreCachedKernelCombinator<3,3,3>", Request(affineKernel3, affineKernel3) },
    { "LazyFieldKernelCombinator<3,3,3>", Request(lazyKernel3, affineKernel3) },
  };
  for (const auto& c : combinatorCases)
  {
    const auto provider = Combinators::getProvider(c.request);
    ASSERT_TRUE(belongsToCore(provider.GetPointer(), c.expectedName));
    EXPECT_EQ(provider->getProviderName(), c.expectedName);
  }

  // A library loaded later finds the filled stacks, and so does the program.
  ASSERT_NO_FATAL_FAILURE(runScenarioInLibraryAndUnload());
  EXPECT_EQ(exerciseKernelStacks(), "");

  // What the providers make is libCRGCore's as well.
  auto field = makeSmoothField<3>(11, 0.5, 0.0, 0.15);
  auto fieldKernel = makePreCachedKernel<3>(makeFieldTransform<3>(field));
  auto inverse = crg::core::InverseRegistrationKernelGenerator<3, 3>::New()->generateInverse(
    *fieldKernel, nullptr, makeRepresentation<3>(11, 0.5, 0.0));
  const auto* inverting = dynamic_cast<const crg::core::InvertingRegistrationKernel<3, 3>*>(inverse.GetPointer());
  ASSERT_NE(inverting, nullptr);
  // Templates can be instantiated in any binary that includes their headers, so the place of the
  // vtable has to be checked for each created object and does not follow from that of its
  // provider.
  EXPECT_TRUE(belongsToCore(inverting, "inverting kernel"));
  EXPECT_TRUE(belongsToCore(inverting->getTransformFunctor(), "field inversion functor"));
  // Asking for the model makes the kernel generate its field, so this line also runs the inversion
  // after the library has been unloaded.
  EXPECT_TRUE(belongsToCore(inverting->getTransformModel(), "generated inverse field transform"));
  const auto* model =
    dynamic_cast<const FieldTransformType<3>*>(inverting->getTransformModel());
  ASSERT_NE(model, nullptr);
  // The interpolator is a separate object held by the generated transform, with a vtable of its
  // own, and has to outlive the library just like the transform.
  EXPECT_TRUE(belongsToCore(model->GetInterpolator(), "null-vector-aware interpolator"));
}
