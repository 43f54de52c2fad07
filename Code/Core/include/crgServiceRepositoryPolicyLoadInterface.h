#ifndef CRG_SERVICE_REPOSITORY_POLICY_LOAD_INTERFACE_H
#define CRG_SERVICE_REPOSITORY_POLICY_LOAD_INTERFACE_H

namespace crg
{
  namespace core
  {
    namespace services
    {
      /** The only door through which a load policy touches its stack. */
      template <class TProviderBase>
      class ServiceRepositoryPolicyLoadInterface
      {
      public:
        using ProviderBaseType = TProviderBase;

        /** Adds the provider with the highest priority; false when this very
         * object is already held. */
        virtual bool addProviderByPolicy(ProviderBaseType* provider) = 0;

        /** Removes this provider object; false when it is not held. */
        virtual bool removeProviderByPolicy(ProviderBaseType* provider) = 0;

        virtual ~ServiceRepositoryPolicyLoadInterface() = default;

      protected:
        ServiceRepositoryPolicyLoadInterface() = default;
        ServiceRepositoryPolicyLoadInterface(const ServiceRepositoryPolicyLoadInterface&) = default;
        ServiceRepositoryPolicyLoadInterface& operator=(const ServiceRepositoryPolicyLoadInterface&) = default;
      };
    } // namespace services
  } // namespace core
} // namespace crg

#endif
