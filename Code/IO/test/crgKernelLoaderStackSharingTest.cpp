// The kernel-loader stack is one instance per process: a module loaded at run
// time (as algorithm libraries and toolkit modules are) sees and changes the
// very stack that libCRGIO and its host use.

#include "crgKernelLoaderStack.h"
#include "crgLazyFileFieldKernelLoader.h"
#include "crgRegistrationFileReader.h"
#include "crgRegistrationFileTestSupport.h"

#include "crgLazyRegistrationKernel.h"
#include "crgPreCachedRegistrationKernel.h"
#include "crgRegistration.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace
{
  using namespace crg::io;

  /** The test module, opened once per process and never closed. */
  class TestModule
  {
  public:
    // The function-local static opens the module on the first call and hands out the same object
    // afterwards. As the handle is never closed, function pointers taken from it stay valid until
    // the process ends.
    static TestModule& instance()
    {
      static TestModule module;
      return module;
    }

    // Looks up an exported function by its plain name. The symbol carries no type information, so
    // TFunction has to match the signature in the module exactly; a mismatch is noticed neither by
    // the compiler nor by dlsym().
    template <class TFunction>
    TFunction* function(const char* name) const
    {
      void* symbol = dlsym(_handle, name);
      EXPECT_NE(symbol, nullptr) << name;
      return reinterpret_cast<TFunction*>(symbol);
    }

    bool isOpen() const
    {
      return _handle != nullptr;
    }

  private:
    TestModule()
    {
      const std::string path =
        std::string(CRG_LIBRARY_DIR) + "/crgKernelLoaderStackTestModule" + CRG_SHARED_LIBRARY_SUFFIX;
      // RTLD_NOW resolves the module's undefined functions at once, so a missing one fails here
      // and not in the middle of a test. RTLD_LOCAL keeps the module's own symbols from serving
      // libraries loaded later.
      _handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      // A failure in the constructor is recorded but does not stop the test, so each test asks
      // isOpen() before it uses the module.
      EXPECT_NE(_handle, nullptr) << dlerror();
    }

    void* _handle = nullptr;
  };

  // Names the library or program whose mapped memory contains the address. The result is empty
  // when the address belongs to no loaded object.
  std::string libraryOf(const void* address)
  {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
    {
      return {};
    }
    return info.dli_fname;
  }

  const std::string lazyFieldElement =
    "<Kernel ID='direct' InputDimensions='3' OutputDimensions='3'><KernelType>ExpandedFieldKernel</KernelType></Kernel>";

  TEST(KernelLoaderStackSharing, TheModuleUsesTheSingletonOfLibCRGIO)
  {
    const TestModule& module = TestModule::instance();
    ASSERT_TRUE(module.isOpen());
    // This is the address of the static member itself, not of the stack it points to. Equal
    // addresses mean one shared variable, even while no stack has been created yet.
    const void* hostStorage = &StaticKernelLoaderStack::_spConcreteStack;
    const void* moduleStorage = module.function<const void*()>("crgTestModuleStackStorage")();
    EXPECT_EQ(moduleStorage, hostStorage);
    // The module has no copy of its own: the storage it uses lies outside it.
    const std::string library = libraryOf(moduleStorage);
    // An empty name would pass the search below as well, so it is ruled out first.
    EXPECT_FALSE(library.empty());
    EXPECT_EQ(library.find("crgKernelLoaderStackTestModule"), std::string::npos) << library;
  }

  TEST(KernelLoaderStackSharing, AStackCreatedInTheModuleIsTheHostsStack)
  {
    const TestModule& module = TestModule::instance();
    ASSERT_TRUE(module.isOpen());
    // The module is asked before the host: if no stack exists yet, it is created by the call from
    // the module, and the host then has to find that same object.
    const void* moduleStack = module.function<const void*()>("crgTestModuleStack")();
    EXPECT_EQ(moduleStack, StaticKernelLoaderStack::getStack().GetPointer());
  }

  TEST(KernelLoaderStackSharing, LoadersRemovedInTheModuleAreGoneForTheHostAndLaterReadsAreEager)
  {
    const TestModule& module = TestModule::instance();
    ASSERT_TRUE(module.isOpen());
    const std::string directory = crg::testing::testWorkingDirectory();
    crg::io::testing::writeFixtureFields(directory);
    const std::string file = crg::io::testing::copyFixture("registrations/field3D.crgr", directory);

    auto* lookUp = module.function<const char*(const char*, bool)>("crgTestModuleLookUp");
    auto* remove = module.function<bool(const char*)>("crgTestModuleRemoveLoader");
    auto* readsLazily = module.function<int(const char*)>("crgTestModuleReadsDirectKernelLazily");

    // The count is remembered instead of fixed, so the check below tests just the two removals.
    const auto before = StaticKernelLoaderStack::getStack()->getProviderCount();
    EXPECT_EQ(std::string(lookUp(lazyFieldElement.c_str(), true)), "LazyFileFieldKernelLoader<3,3>");
    EXPECT_EQ(readsLazily(file.c_str()), 1);

    EXPECT_TRUE(remove(LazyFileFieldKernelLoader<2, 2>::getStaticProviderName().c_str()));
    EXPECT_TRUE(remove(LazyFileFieldKernelLoader<3, 3>::getStaticProviderName().c_str()));
    // The loader is already gone, so a second removal under the same name reports false.
    EXPECT_FALSE(remove("LazyFileFieldKernelLoader<3,3>"));

    // The host sees the removal ...
    EXPECT_EQ(StaticKernelLoaderStack::getStack()->getProviderCount(), before - 2);
    // Still asks for lazy loading. The lazy loader would have taken this request before; now the
    // search goes on to the eager field loader.
    const RegistrationKernelLoadRequest request(
      crg::io::testing::parseElement(lazyFieldElement), true, nullptr);
    EXPECT_EQ(StaticKernelLoaderStack::getProvider(request)->getProviderName(), "FieldKernelLoader<3,3>");

    // ... and so do all later reads, in the host and in the module.
    const auto registration = RegistrationFileReader::New()->read(file);
    const auto* concrete = dynamic_cast<const crg::core::Registration<3, 3>*>(registration.GetPointer());
    ASSERT_NE(concrete, nullptr);
    EXPECT_NE((dynamic_cast<const crg::core::PreCachedRegistrationKernel<3, 3>*>(concrete->getDirectMapping())),
              nullptr);
    EXPECT_EQ(readsLazily(file.c_str()), 0);
    EXPECT_EQ(std::string(lookUp(lazyFieldElement.c_str(), true)), "FieldKernelLoader<3,3>");
  }
} // namespace
