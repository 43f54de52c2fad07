/*
 * Tests the provider stack, first as separate objects and then as one static instance per process.
 * Providers accepting number ranges make it visible which one a look-up reaches: the last
 * registered is asked first, and the first to accept wins. Reference counts show who still holds a
 * provider. The static stack keeps its changes from one test to the next, so the order of those
 * tests matters.
 */
#include "crgTestServiceStack.h"

#include "crgFastLockedThreadingStaticPolicy.h"
#include "crgLogbookTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

using crg::core::Logbook;
using crg::core::services::FastLockedThreadingStaticPolicy;
using crg::testing::TestProvider;
using crg::testing::TestRequest;

namespace
{
  TestRequest request(int value)
  {
    TestRequest r;
    r.value = value;
    return r;
  }

  /** A provider with a given name that accepts numbers in [low, high] and
   * throws for negative numbers. */
  class RangeProvider : public crg::testing::TestProviderBase
  {
  public:
    using Self = RangeProvider;
    using Pointer = itk::SmartPointer<Self>;
    itkTypeMacro(RangeProvider, ServiceProvider);

    static Pointer New(const std::string& name, int low, int high)
    {
      Pointer provider = new Self(name, low, high);
      // A new ITK object starts with a count of one and the smart pointer adds another. Dropping
      // the first leaves the returned pointer as sole owner; otherwise the object would never be
      // freed and the count checks would be off by one.
      provider->UnRegister();
      return provider;
    }
    static Pointer New()
    {
      // Accepts the number 0 only. The load policy gets its third provider from this form.
      return New("default", 0, 0);
    }

    bool canHandleRequest(const TestRequest& r) const override
    {
      if (r.value < 0)
      {
        // Lets a test raise an exception in the middle of a look-up, while the stack's locks are
        // held.
        throw std::runtime_error("negative request");
      }
      return r.value >= _low && r.value <= _high;
    }
    std::string getProviderName() const override
    {
      return _name;
    }
    std::string getDescription() const override
    {
      return "range provider";
    }

  protected:
    RangeProvider(const std::string& name, int low, int high) : _name(name), _low(low), _high(high) {}

  private:
    std::string _name;
    int _low;
    int _high;
  };

  /** Registers A (0..100), then B (50..60), then tries A again (refused and
   * warned about), then a default provider through addNewProvider. */
  class RangeLoadPolicy : public crg::core::services::GenericStaticLoadPolicyBase<crg::testing::TestProviderBase>
  {
  public:
    void doLoading() override
    {
      ++runs;
      auto a = RangeProvider::New("A", 0, 100);
      addProvider(a);
      addProvider(RangeProvider::New("B", 50, 60));
      addProvider(a);
      addNewProvider<RangeProvider>();
    }
    // Shared by all instances, so tests compare it with an earlier reading and not with a fixed
    // number.
    static std::atomic<int> runs;

  protected:
    RangeLoadPolicy() = default;
    ~RangeLoadPolicy() = default;
  };
  std::atomic<int> RangeLoadPolicy::runs{ 0 };

  using RangeStack = crg::core::services::ServiceStack<crg::testing::TestProviderBase, RangeLoadPolicy>;
  using RangeStaticStack = crg::core::services::StaticServiceStack<RangeStack>;

  std::string nameOf(const RangeStack::ProviderBasePointer& provider)
  {
    return provider.IsNotNull() ? provider->getProviderName() : std::string("(none)");
  }

  // Takes the mutex for a moment and gives it back, so the state is unchanged afterwards. The
  // calling thread must not hold the mutex itself.
  bool staticMutexIsFree()
  {
    if (!FastLockedThreadingStaticPolicy::_mutex.try_lock())
    {
      return false;
    }
    FastLockedThreadingStaticPolicy::_mutex.unlock();
    return true;
  }
} // namespace

crgDeclareStaticServiceStackMacro(RangeStaticStack)
crgDefineStaticServiceStackMacro(RangeStaticStack)

TEST(ServiceStack, NewStacksEmptyOrFilled)
{
  auto empty = RangeStack::New(false);
  EXPECT_STREQ("ServiceProvider", empty->GetNameOfClass());
  EXPECT_EQ(0u, empty->getProviderCount());
  std::ostringstream print;
  empty->Print(print);
  EXPECT_NE(std::string::npos, print.str().find("Provider count: 0\n")) << print.str();

  // Other tests fill stacks too, so only the difference counts.
  const int before = RangeLoadPolicy::runs;
  auto filled = RangeStack::New(true);
  EXPECT_EQ(before + 1, RangeLoadPolicy::runs);
  EXPECT_EQ(3u, filled->getProviderCount()) << "A, B and the default; the second A is refused";
  std::ostringstream content;
  filled->Print(content);
  EXPECT_NE(std::string::npos, content.str().find("Provider count: 3\n"));
  EXPECT_NE(std::string::npos,
            content.str().find("Stack content (in descending priority): \n    default\n    B\n    A\n"))
    << content.str();

  // The copy made through the ITK interface starts empty and takes over neither the providers nor
  // the load policy's run.
  const itk::LightObject::Pointer another = filled->CreateAnother();
  EXPECT_EQ(0u, dynamic_cast<RangeStack*>(another.GetPointer())->getProviderCount());
}

TEST(ServiceStack, DuplicateProviderIsWarnedAboutAndSkipped)
{
  Logbook::swapImplementations(nullptr);
  Logbook::setDefaultLogFileName("stack.log");
  auto capture = crg::testing::CapturingLogOutput::New();
  Logbook::addAdditionalLogOutput(capture);
  auto stack = RangeStack::New(true);
  // Flushed before the entries are read, so that a warning still on its way is not missed.
  Logbook::flush();
  unsigned int warnings = 0;
  for (const auto& entry : capture->entries())
  {
    if (entry.attributes.at("priorityLevel") == "WARNING")
    {
      ++warnings;
      EXPECT_NE(std::string::npos, entry.text.find(", sig unkown\n (& ")) << entry.text;
      EXPECT_NE(std::string::npos,
                entry.text.find("): RangeProvider was not added because it was already on the service stack!\n"))
        << entry.text;
    }
  }
  // The load policy offers A twice, so one filled stack must give exactly one warning.
  EXPECT_EQ(1u, warnings);
  Logbook::swapImplementations(nullptr);
}

TEST(ServiceStack, LookUpAsksTheLastRegisteredFirst)
{
  auto stack = RangeStack::New(true);
  // 55 lies in 0 to 100 as well as in 50 to 60, so the order decides. 70 suits only A, 0 suits A
  // and the later default provider, and 1000 suits none and gives a null pointer.
  EXPECT_EQ("B", nameOf(stack->findProvider(request(55)))) << "A and B accept; B came later";
  EXPECT_EQ("A", nameOf(stack->findProvider(request(70))));
  EXPECT_EQ("default", nameOf(stack->findProvider(request(0))));
  EXPECT_EQ("(none)", nameOf(stack->findProvider(request(1000))));
}

TEST(ServiceStack, RegistrationComparesObjectsNotNames)
{
  auto stack = RangeStack::New(false);
  auto first = RangeProvider::New("same", 0, 10);
  auto second = RangeProvider::New("same", 0, 10);
  EXPECT_TRUE(stack->addProviderByPolicy(first));
  EXPECT_FALSE(stack->addProviderByPolicy(first));
  EXPECT_TRUE(stack->addProviderByPolicy(second));
  EXPECT_FALSE(stack->addProviderByPolicy(nullptr));
  EXPECT_EQ(2u, stack->getProviderCount());
  // One reference is the local variable, the other the stack; the refused second registration must
  // not add a third.
  EXPECT_EQ(2, first->GetReferenceCount()) << "held once by the stack";

  // Both providers have this name, and one call removes just one of them, the most recently
  // registered.
  EXPECT_TRUE(stack->unregisterProvider("same"));
  EXPECT_EQ(first.GetPointer(), stack->findProvider(request(5)).GetPointer()) << "the later one went first";
  EXPECT_EQ(1, second->GetReferenceCount());
  EXPECT_TRUE(stack->unregisterProvider("same"));
  EXPECT_FALSE(stack->unregisterProvider("same"));
  EXPECT_FALSE(stack->unregisterProvider("Same")) << "exact names";
  EXPECT_EQ(0u, stack->getProviderCount());

  // A provider that was removed may be registered again, as the duplicate check looks only at what
  // is on the stack now.
  EXPECT_TRUE(stack->addProviderByPolicy(first));
  EXPECT_TRUE(stack->removeProviderByPolicy(first));
  EXPECT_FALSE(stack->removeProviderByPolicy(first));
  EXPECT_EQ(1, first->GetReferenceCount());
}

TEST(ServiceStack, ReleasesItsProvidersWhenDestroyedOrCleared)
{
  auto provider = RangeProvider::New("kept", 0, 1);
  {
    // The inner scope destroys the stack, which has to give up its reference without a call to
    // clear.
    auto stack = RangeStack::New(false);
    stack->addProviderByPolicy(provider);
    EXPECT_EQ(2, provider->GetReferenceCount());
  }
  EXPECT_EQ(1, provider->GetReferenceCount());
  auto stack = RangeStack::New(false);
  stack->addProviderByPolicy(provider);
  stack->clear();
  EXPECT_EQ(1, provider->GetReferenceCount());
  EXPECT_EQ(0u, stack->getProviderCount());
}

TEST(StaticServiceStack, FilledOnceOnFirstUse)
{
  const int before = RangeLoadPolicy::runs;
  EXPECT_EQ("B", nameOf(RangeStaticStack::getProvider(request(52))));
  const int afterFirst = RangeLoadPolicy::runs;
  // An earlier test may already have used the static stack, in which case nothing is loaded here;
  // hence at most one run, not exactly one.
  EXPECT_LE(afterFirst - before, 1);
  for (int i = 0; i < 10; ++i)
  {
    RangeStaticStack::getProvider(request(i));
  }
  EXPECT_EQ(afterFirst, RangeLoadPolicy::runs.load());
  EXPECT_EQ("(none)", nameOf(RangeStaticStack::getProvider(request(500))));
  EXPECT_TRUE(staticMutexIsFree());
}

TEST(StaticServiceStack, ProviderStaysAliveWhenRemovedWhileInUse)
{
  auto inUse = RangeStaticStack::getProvider(request(52));
  // Needs B to be still registered. The removal below is permanent for this process, so tests
  // expecting B from the static stack have to run before this one.
  ASSERT_EQ("B", nameOf(inUse));
  EXPECT_TRUE(RangeStaticStack::unregisterProvider("B"));
  EXPECT_EQ("A", nameOf(RangeStaticStack::getProvider(request(52)))) << "removed for the rest of the process";
  EXPECT_EQ("B", inUse->getProviderName()) << "the counted reference keeps it";
  // The stack has released its reference, so this variable is the last owner.
  EXPECT_EQ(1, inUse->GetReferenceCount());
}

TEST(StaticServiceStack, ExceptionsLeaveBothMutexesFree)
{
  // The default provider, registered last, is asked first and throws on the negative number.
  EXPECT_THROW(RangeStaticStack::getProvider(request(-1)), std::runtime_error);
  EXPECT_TRUE(staticMutexIsFree());
  // A mutex left locked by the exception would make this look-up hang.
  EXPECT_EQ("A", nameOf(RangeStaticStack::getProvider(request(70)))) << "the stack's own mutex is free as well";
}

TEST(StaticServiceStack, ConcurrentLookUps)
{
  std::atomic<int> wrong{ 0 };
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
  {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i)
      {
        // 70 lies outside B's range, so the answer is A whether or not B has been removed by an
        // earlier test.
        if (nameOf(RangeStaticStack::getProvider(request(70))) != "A")
        {
          // Threads only count mismatches; the verdict is given once in the main thread after the
          // joins.
          ++wrong;
        }
      }
    });
  }
  for (auto& thread : threads)
  {
    thread.join();
  }
  EXPECT_EQ(0, wrong);
}

// The stack instance is defined in one shared library (the host) and used
// from this executable and from a library opened at run time with local
// symbol binding: both see the same stack, and removals are visible to both.
TEST(StaticServiceStack, OneInstancePerProcessAcrossLibraries)
{
  using crg::testing::TestStaticServiceStack;
  void* library = dlopen(CRG_TEST_SERVICE_STACK_USER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, library) << dlerror();
  using LookupFunction = const char* (*)(int);
  using UnregisterFunction = bool (*)(const char*);
  using AddressFunction = const void* (*)();
  // dlsym returns an untyped address, so the signatures named here must match the library's
  // functions exactly; the compiler cannot check them.
  auto lookup = reinterpret_cast<LookupFunction>(dlsym(library, "crgTestUserLookup"));
  auto unregister = reinterpret_cast<UnregisterFunction>(dlsym(library, "crgTestUserUnregister"));
  auto address = reinterpret_cast<AddressFunction>(dlsym(library, "crgTestUserStackAddress"));
  ASSERT_NE(nullptr, lookup);
  ASSERT_NE(nullptr, unregister);
  ASSERT_NE(nullptr, address);

  // Equal addresses prove a single shared instance, where equal answers could also come from two
  // identical stacks.
  EXPECT_EQ(TestStaticServiceStack::getStack().GetPointer(), address());
  EXPECT_STREQ("large", lookup(12));
  EXPECT_EQ("large", TestStaticServiceStack::getProvider(request(12))->getProviderName());

  // "large" goes first for 12; once it is removed, "even" answers for 12 and nobody for 13.
  EXPECT_TRUE(unregister("large"));
  EXPECT_EQ("even", TestStaticServiceStack::getProvider(request(12))->getProviderName())
    << "the removal in the library is visible here";
  EXPECT_TRUE(TestStaticServiceStack::getProvider(request(13)).IsNull());

  EXPECT_TRUE(TestStaticServiceStack::unregisterProvider("even"));
  EXPECT_STREQ("", lookup(12)) << "and the removal here is visible in the library";
  // Still one run after both removals, so taking providers away does not trigger another load.
  EXPECT_EQ(1, crg::testing::testLoadPolicyRuns()) << "one stack, filled once";
  // Closed last because the function pointers lead into the library.
  dlclose(library);
}
