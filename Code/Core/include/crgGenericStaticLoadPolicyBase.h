#ifndef CRG_GENERIC_STATIC_LOAD_POLICY_BASE_H
#define CRG_GENERIC_STATIC_LOAD_POLICY_BASE_H

#include "crgLogbook.h"
#include "crgServiceRepositoryPolicyLoadInterface.h"

namespace crg
{
  namespace core
  {
    namespace services
    {
      /** Base of every load policy: it fills the provider stack it is a base of
       * when the stack is first used. A concrete policy implements doLoading
       * and hands its built-in providers, in a fixed order, to
       * addNewProvider (the one handed in last is asked first).
       * Thread rule: doLoading runs with the stack's locks held and must not
       * call any static stack operation. */
      template <class TProviderBase>
      class GenericStaticLoadPolicyBase
      {
      public:
        using ProviderBaseType = TProviderBase;
        using LoadInterfaceType = ServiceRepositoryPolicyLoadInterface<TProviderBase>;

        /** Registers the built-in providers with the stack. */
        virtual void doLoading() = 0;

      protected:
        GenericStaticLoadPolicyBase() = default;
        // Not virtual: policies are only destroyed as part of their stack.
        ~GenericStaticLoadPolicyBase() = default;
        GenericStaticLoadPolicyBase(const GenericStaticLoadPolicyBase&) = delete;
        GenericStaticLoadPolicyBase& operator=(const GenericStaticLoadPolicyBase&) = delete;

        /** Set by the stack's constructor. */
        void setLoadInterface(LoadInterfaceType* loadInterface)
        {
          _pLoadInterface = loadInterface;
        }

        /** Creates a provider of the given class and hands it to the stack. A
         * provider the stack already holds is reported as a warning and
         * skipped; the stack keeps the only reference. */
        template <class TProvider>
        bool addNewProvider()
        {
          typename TProvider::Pointer provider = TProvider::New();
          return addProvider(provider.GetPointer());
        }

        /** Hands an existing provider to the stack, warning when the stack
         * already holds it. */
        bool addProvider(ProviderBaseType* provider)
        {
          return addProvider(provider, provider->GetNameOfClass());
        }

        /** As above, with the name the warning gives the provider. */
        bool addProvider(ProviderBaseType* provider, const char* reportedName)
        {
          const bool added = _pLoadInterface->addProviderByPolicy(provider);
          if (!added)
          {
            crgLogbookWarningAddrMacro(<< reportedName
                                       << " was not added because it was already on the service stack!");
          }
          return added;
        }

        LoadInterfaceType* _pLoadInterface = nullptr;
      };
    } // namespace services
  } // namespace core
} // namespace crg

#endif
