#ifndef CRG_SERVICE_STACK_H
#define CRG_SERVICE_STACK_H

#include "crgFastLockedThreadingPolicy.h"
#include "crgServiceRepositoryPolicyLoadInterface.h"

#include "itkObject.h"

#include <string>
#include <vector>

namespace crg
{
  namespace core
  {
    namespace services
    {
      /** A registry of interchangeable providers of one kind. A request is
       * answered by the last registered provider that accepts it. The stack
       * holds one reference on each provider; its load policy fills it.
       * Thread rule: look-ups, clear, unregisterProvider and loadByPolicy take
       * the stack's own mutex (from the threading policy); the *Internal and
       * *ByPolicy operations take none and run where that mutex is held. */
      template <class TProviderBase, class TLoadPolicy, class TThreadingPolicy = FastLockedThreadingPolicy>
      class ServiceStack : public itk::Object,
                           public TLoadPolicy,
                           public TThreadingPolicy,
                           public ServiceRepositoryPolicyLoadInterface<TProviderBase>
      {
      public:
        using Self = ServiceStack<TProviderBase, TLoadPolicy, TThreadingPolicy>;
        using Superclass = itk::Object;
        using Pointer = itk::SmartPointer<Self>;
        using ConstPointer = itk::SmartPointer<const Self>;

        using ProviderBaseType = TProviderBase;
        using ProviderBasePointer = itk::SmartPointer<ProviderBaseType>;
        using RequestType = typename TProviderBase::RequestType;
        using LoadPolicyType = TLoadPolicy;
        using ThreadingPolicyType = TThreadingPolicy;
        using ProviderVectorType = std::vector<ProviderBaseType*>;

        itkTypeMacro(ServiceProvider, itk::Object);

        /** Creates a stack directly (no object-factory look-up); with
         * fillStack the load policy fills it at once. */
        static Pointer New(bool fillStack = false);

        /** A new empty stack (New(false)). */
        ::itk::LightObject::Pointer CreateAnother() const override;

        bool addProviderByPolicy(ProviderBaseType* provider) override;
        bool removeProviderByPolicy(ProviderBaseType* provider) override;

        /** Appends the provider with the highest priority and takes a
         * reference; false when this very object is already held. No lock. */
        bool registerProviderInternal(ProviderBaseType* provider);

        /** Removes the last registered provider whose getProviderName equals
         * the name; false when none has it. Takes the stack's mutex. */
        bool unregisterProvider(const std::string& providerName);

        /** Drops every provider. Takes the stack's mutex. */
        void clear();

        /** Runs the load policy's doLoading under the stack's mutex. */
        void loadByPolicy();

        /** The last registered provider that accepts the request, as a counted
         * reference, or null. Takes the stack's mutex. */
        ProviderBasePointer findProvider(const RequestType& request) const;

        /** Number of providers held. Takes the stack's mutex. */
        typename ProviderVectorType::size_type getProviderCount() const;

        ServiceStack(const Self&) = delete;
        void operator=(const Self&) = delete;

      protected:
        ServiceStack();
        ~ServiceStack() override;

        void PrintSelf(std::ostream& os, itk::Indent indent) const override;

        /** Drops all providers, last registered first. No lock. */
        void clearInternal();

        ProviderVectorType _providerStack;

      private:
        /** Holds the stack's own mutex for a scope, also on exceptions. */
        class LockGuard
        {
        public:
          explicit LockGuard(const Self& stack) : _stack(stack)
          {
            _stack.lock();
          }
          ~LockGuard()
          {
            _stack.unlock();
          }
          LockGuard(const LockGuard&) = delete;
          LockGuard& operator=(const LockGuard&) = delete;

        private:
          const Self& _stack;
        };
      };
    } // namespace services
  } // namespace core
} // namespace crg

#ifndef ITK_MANUAL_INSTANTIATION
#include "crgServiceStack.tpp"
#endif

#endif
