// A library that uses the test stack without defining it, loaded at run time
// by the provider-stack test.
#include "crgTestServiceStack.h"

using crg::testing::TestRequest;
using crg::testing::TestStaticServiceStack;

extern "C"
{
  /** Name of the provider that answers the number, or "" when none does. */
  const char* crgTestUserLookup(int value)
  {
    static thread_local std::string name;
    TestRequest request;
    request.value = value;
    const auto provider = TestStaticServiceStack::getProvider(request);
    name = provider.IsNotNull() ? provider->getProviderName() : std::string();
    return name.c_str();
  }

  bool crgTestUserUnregister(const char* name)
  {
    return TestStaticServiceStack::unregisterProvider(name);
  }

  const void* crgTestUserStackAddress()
  {
    return TestStaticServiceStack::getStack().GetPointer();
  }
}
