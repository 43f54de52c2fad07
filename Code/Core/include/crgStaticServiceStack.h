#ifndef CRG_STATIC_SERVICE_STACK_H
#define CRG_STATIC_SERVICE_STACK_H

#include "crgDefaultSLStaticPolicy.h"
#include "crgServiceStack.h"
#include "crgFastLockedThreadingStaticPolicy.h"
#include "crgFastMutexLockSentinel.h"

#include <string>

namespace crg
{
  namespace core
  {
    namespace services
    {
      /** The process-wide instance of one provider stack type, created and
       * filled on first use.
       *
       * There must be exactly one singleton per stack type in the process, even
       * when several shared libraries use the stack. Therefore the template
       * has no generic definition of its storage: the header that names a
       * stack type declares its instance with crgDeclareStaticServiceStackMacro,
       * and exactly one shared library defines it with
       * crgDefineStaticServiceStackMacro. A library that uses the stack without
       * linking the defining library fails to link instead of getting a copy
       * of its own.
       *
       * The singleton outlives every library loaded and unloaded at run time,
       * so the objects it holds (the stack and the providers its load policy
       * creates) must not belong to such a library: the defining library also
       * holds explicit instances of the stack class, its load policy and the
       * providers, and the headers declare them extern, so that no user
       * compiles its own copy of their code and vtables.
       *
       * Thread rule: every operation holds the one process-wide static mutex
       * of the threading policy for its whole duration (creation and first
       * filling included) and the stack's own mutex while the providers are
       * asked; load policies and canHandleRequest must therefore not call a
       * static stack operation. */
      template <class TConcreteStack, class TStaticLoadPolicy = DefaultSLStaticPolicy<TConcreteStack>,
                class TStaticThreadingPolicy = FastLockedThreadingStaticPolicy>
      class StaticServiceStack
      {
      public:
        using ConcreteStackType = TConcreteStack;
        using ConcreteStackPointer = typename TConcreteStack::Pointer;
        using ProviderBaseType = typename TConcreteStack::ProviderBaseType;
        using ProviderBasePointer = typename TConcreteStack::ProviderBasePointer;
        using RequestType = typename TConcreteStack::RequestType;
        using StaticLoadPolicyType = TStaticLoadPolicy;
        using StaticThreadingPolicyType = TStaticThreadingPolicy;

        /** The last registered provider that accepts the request, or null.
         * The result is a counted reference, so it stays valid even if the
         * provider is removed from the stack meanwhile. */
        static ProviderBasePointer getProvider(const RequestType& request)
        {
          FastMutexLockSentinel sentinel;
          StaticThreadingPolicyType::activateSentinel(sentinel);
          ensureStack();
          return _spConcreteStack->findProvider(request);
        }

        /** Removes the last registered provider of that name from the
         * process-wide stack (creating and filling it first if needed). */
        static bool unregisterProvider(const std::string& providerName)
        {
          FastMutexLockSentinel sentinel;
          StaticThreadingPolicyType::activateSentinel(sentinel);
          ensureStack();
          return _spConcreteStack->unregisterProvider(providerName);
        }

        /** Creates and fills the singleton if it does not exist yet; callers
         * hold the static mutex. The stack is published only once filled. */
        static void ensureStack()
        {
          if (_spConcreteStack.IsNull())
          {
            ConcreteStackPointer stack = StaticLoadPolicyType::createStack();
            _spConcreteStack = stack;
          }
        }

        /** The process-wide stack (created and filled if needed), for
         * diagnostics such as printing its content. */
        static ConcreteStackPointer getStack()
        {
          FastMutexLockSentinel sentinel;
          StaticThreadingPolicyType::activateSentinel(sentinel);
          ensureStack();
          return _spConcreteStack;
        }

        /** The singleton's storage; defined once per stack type, see above. */
        static ConcreteStackPointer _spConcreteStack;

      private:
        StaticServiceStack() = delete;
      };
    } // namespace services
  } // namespace core
} // namespace crg

/** Keeps the singleton symbol visible across shared libraries even in a
 * library built with hidden visibility. */
#if defined(__GNUC__) || defined(__clang__)
#define CRG_STATIC_SERVICE_STACK_VISIBILITY __attribute__((visibility("default")))
#else
#define CRG_STATIC_SERVICE_STACK_VISIBILITY
#endif

/** Declares the process-wide instance of a static stack type. Put it at global
 * namespace scope in the header that names the stack type (a typedef of a
 * StaticServiceStack instance). */
#define crgDeclareStaticServiceStackMacro(StaticStackType)                                               \
  template <>                                                                                             \
  CRG_STATIC_SERVICE_STACK_VISIBILITY StaticStackType::ConcreteStackPointer                               \
    StaticStackType::_spConcreteStack;

/** Defines the process-wide instance of a static stack type. Put it at global
 * namespace scope in one source file of exactly one shared library. */
#define crgDefineStaticServiceStackMacro(StaticStackType)                                                \
  template <>                                                                                             \
  CRG_STATIC_SERVICE_STACK_VISIBILITY StaticStackType::ConcreteStackPointer                               \
    StaticStackType::_spConcreteStack = nullptr;

#endif
