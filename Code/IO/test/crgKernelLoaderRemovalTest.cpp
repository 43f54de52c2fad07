// Removing the lazy field-kernel loaders from the process-wide stack, as the
// toolkit's registration file IO service does before every read, makes every
// later read in the process load its fields at once. (Own test file: the
// removal is process-wide.)

#include "crgKernelLoaderStack.h"
#include "crgLazyFileFieldKernelLoader.h"
#include "crgRegistrationFileReader.h"
#include "crgRegistrationFileTestSupport.h"

#include "crgInvertingRegistrationKernel.h"
#include "crgLazyRegistrationKernel.h"
#include "crgPreCachedRegistrationKernel.h"
#include "crgRegistration.h"

#include <gtest/gtest.h>

namespace
{
  using namespace crg::io;
  using namespace crg::io::testing;

  // The order of the steps matters: the removal lasts for the rest of the process, so the lazy
  // behaviour has to be checked first.
  TEST(KernelLoaderRemoval, AfterRemovingTheLazyLoadersFieldsAreReadAtOnce)
  {
    const std::string directory = crg::testing::testWorkingDirectory();
    writeFixtureFields(directory);
    const std::string field2D = copyFixture("registrations/field2D.crgr", directory);
    const std::string fieldInverting3D = copyFixture("registrations/fieldInverting3D.crgr", directory);

    // Before: the preference decides.
    {
      // No preference is set on this reader, so the lazy kernel found below also shows that lazy
      // loading is the default.
      const auto registration = RegistrationFileReader::New()->read(field2D);
      const auto* concrete = dynamic_cast<const crg::core::Registration<2, 2>*>(registration.GetPointer());
      ASSERT_NE(concrete, nullptr);
      EXPECT_NE((dynamic_cast<const crg::core::LazyRegistrationKernel<2, 2>*>(concrete->getDirectMapping())),
                nullptr);
    }

    // Loaders are removed by name and each dimension has its own, so 2D and 3D take one call each.
    // Of the twelve built-in loaders, ten remain.
    StaticKernelLoaderStack::unregisterProvider(LazyFileFieldKernelLoader<2, 2>::getStaticProviderName());
    StaticKernelLoaderStack::unregisterProvider(LazyFileFieldKernelLoader<3, 3>::getStaticProviderName());
    EXPECT_EQ(StaticKernelLoaderStack::getStack()->getProviderCount(), 10u);

    // With the lazy loaders gone, both settings have to end at the eager field loader, so a
    // preference for lazy loading no longer changes how a field is read.
    for (const bool lazy : { true, false })
    {
      SCOPED_TRACE(lazy ? "lazy preferred" : "eager preferred");
      RegistrationFileReader::Pointer reader = RegistrationFileReader::New();
      reader->setPreferLazyLoading(lazy);
      {
        const auto registration = reader->read(field2D);
        const auto* concrete = dynamic_cast<const crg::core::Registration<2, 2>*>(registration.GetPointer());
        ASSERT_NE(concrete, nullptr);
        for (const auto* kernel : { concrete->getDirectMapping(), concrete->getInverseMapping() })
        {
          const auto* preCached = dynamic_cast<const crg::core::PreCachedRegistrationKernel<2, 2>*>(kernel);
          ASSERT_NE(preCached, nullptr);
          // The kernel type alone does not prove that the field was read; this asks whether the
          // transform is already there.
          EXPECT_TRUE(preCached->transformExists());
        }
      }
      {
        // An inverting kernel still follows the preference.
        const auto registration = reader->read(fieldInverting3D);
        const auto* concrete = dynamic_cast<const crg::core::Registration<3, 3>*>(registration.GetPointer());
        ASSERT_NE(concrete, nullptr);
        EXPECT_NE((dynamic_cast<const crg::core::PreCachedRegistrationKernel<3, 3>*>(concrete->getDirectMapping())),
                  nullptr);
        const auto* inverse =
          dynamic_cast<const crg::core::InvertingRegistrationKernel<3, 3>*>(concrete->getInverseMapping());
        ASSERT_NE(inverse, nullptr);
        // The loader for inverting kernels was not removed. With lazy preferred the inverse has
        // not been computed yet and this is false; with eager preferred it is true straight after
        // the read.
        EXPECT_EQ(inverse->transformExists(), !lazy);
      }
    }
  }
} // namespace
