/*
 * Sets up a small service stack for tests, in which a number is the request and providers are
 * picked by whether they accept it. The load policy fills the stack with two providers, and a
 * counter shows how often that happened. The static wrapper gives libraries that include this
 * header access to the same stack.
 */
#ifndef CRG_TEST_SERVICE_STACK_H
#define CRG_TEST_SERVICE_STACK_H

#include "crgGenericStaticLoadPolicyBase.h"
#include "crgServiceProvider.h"
#include "crgServiceStack.h"
#include "crgStaticServiceStack.h"

#include "itkObjectFactory.h"

#include <string>

namespace crg
{
  namespace testing
  {
    /** A request of the test provider kind: a number. */
    struct TestRequest
    {
      int value = 0;
    };

    using TestProviderBase = core::services::ServiceProvider<TestRequest>;

    /** Accepts even numbers ("even") or numbers above ten ("large"). */
    class TestProvider : public TestProviderBase
    {
    public:
      using Self = TestProvider;
      using Superclass = TestProviderBase;
      using Pointer = itk::SmartPointer<Self>;
      itkTypeMacro(TestProvider, ServiceProvider);

      static Pointer New(const std::string& name)
      {
        Pointer provider = new Self(name);
        // The raw new starts with a count of one and the smart pointer adds a second; dropping one
        // leaves the pointer as sole owner, otherwise the provider would leak.
        provider->UnRegister();
        return provider;
      }

      bool canHandleRequest(const TestRequest& request) const override
      {
        // Any name but "even" gets the above-ten rule. 4 suits only "even", 12 suits both, 7
        // neither.
        return _name == "even" ? request.value % 2 == 0 : request.value > 10;
      }
      std::string getProviderName() const override
      {
        return _name;
      }
      std::string getDescription() const override
      {
        return "test provider " + _name;
      }

    protected:
      explicit TestProvider(const std::string& name) : _name(name) {}

    private:
      std::string _name;
    };

    /** Registers "even", then "large" (asked first). Counts its runs. */
    class TestLoadPolicy : public core::services::GenericStaticLoadPolicyBase<TestProviderBase>
    {
    public:
      void doLoading() override;

    protected:
      TestLoadPolicy() = default;
      ~TestLoadPolicy() = default;
    };

    /** Number of TestLoadPolicy::doLoading runs in the process. */
    int testLoadPolicyRuns();

    using TestServiceStack = core::services::ServiceStack<TestProviderBase, TestLoadPolicy>;
    using TestStaticServiceStack = core::services::StaticServiceStack<TestServiceStack>;
  } // namespace testing
} // namespace crg

// Only declares; one source file must invoke the matching define macro.
crgDeclareStaticServiceStackMacro(crg::testing::TestStaticServiceStack)

#endif
