#ifndef CRG_SERVICE_STACK_TPP
#define CRG_SERVICE_STACK_TPP

#include "crgServiceStack.h"

#include <algorithm>

namespace crg
{
  namespace core
  {
    namespace services
    {
      template <class TProviderBase, class TLoadPolicy, class TThreadingPolicy>
      ServiceStack<TProviderBase, TLoadPolicy, TThreadingPolicy>::ServiceStack()
      {
        this->setLoadInterface(this);
      }

      template <class TProviderBase, class TLoadPolicy, class TThreadingPolicy>
      ServiceStack<TProviderBase, TLoadPolicy, TThreadingPolicy>::~ServiceStack()
      {
        LockGuard guard(*this);
        clearInternal();
      }

      template <class TProviderBase, class TLoadPolicy, class TThreadingPolicy>
      typename ServiceStack<TProviderBase, TLoadPolicy, TThreadingPolicy>::Pointer
      ServiceStack<TProviderBase, TLoadPolicy, TThreadingPolicy>::New(bool fillStack)
      {
        Pointer stack = new Self;
        stack->UnRegister();
        if (fillStack)
        {
          stack->clear();
          stack->loadByPolicy();
        }
        return stack;
      }

      template <class TProviderBase, class TLoadPolicy, class TThreadingPolicy>
      ::itk::LightObject::Pointer
      ServiceStack<TProviderBase, TLoadPolicy, TThreadingPolicy>::CreateAnother() const
      {
        ::itk::LightObject::Pointer another = Self::New(false).GetPointer();
        return another;
      }

      template <class TProviderBase, class TLoadPolicy, class TThreadingPolicy>
      bool ServiceStack<TProviderBase, TLoadPolicy, TThreadingPolicy>::addProviderByPolicy(
        ProviderBaseType* provider)
      {
        return registerProviderInternal(provider);
      }

      template <class TProviderBase, class TLoadPolicy, class TThreadingPolicy>
      bool ServiceStack<TProviderBase, TLoadPolicy, TThreadingPolicy>::registerProviderInternal(
        ProviderBaseType* provider)
      {
        // A null provider could never answer a request; refuse it.
        if (provider == nullptr ||
            std::find(_providerStack.begin(), _providerStack.end(), provider) != _providerStack.end())
        {
          return false;
        }
        _providerStack.reserve(_providerStack.size() + 1);
        provider->Register();
        _providerStack.push_back(provider);
        return true;
      }

      template <class TProviderBase, class TLoadPolicy, class TThreadingPolicy>
      bool ServiceStack<TProviderBase, TLoadPolicy, TThreadingPolicy>::removeProviderByPolicy(
        ProviderBaseType* provider)
      {
        const auto pos = std::find(_providerStack.begin(), _providerStack.end(), provider);
        if (pos == _providerStack.end())
        {
          return false;
        }
        _providerStack.erase(pos);
        provider->UnRegister();
        return true;
      }

      template <class TProviderBase, class TLoadPolicy, class TThreadingPolicy>
      bool ServiceStack<TProviderBase, TLoadPolicy, TThreadingPolicy>::unregisterProvider(
        const std::string& providerName)
      {
        LockGuard guard(*this);
        auto lastMatch = _providerStack.end();
        for (auto pos = _providerStack.begin(); pos != _providerStack.end(); ++pos)
        {
          if ((*pos)->getProviderName() == providerName)
          {
            lastMatch = pos;
          }
        }
        if (lastMatch == _providerStack.end())
        {
          return false;
        }
        ProviderBaseType* provider = *lastMatch;
        _providerStack.erase(lastMatch);
        provider->UnRegister();
        return true;
      }

      template <class TProviderBase, class TLoadPolicy, class TThreadingPolicy>
      void ServiceStack<TProviderBase, TLoadPolicy, TThreadingPolicy>::clear()
      {
        LockGuard guard(*this);
        clearInternal();
      }

      template <class TProviderBase, class TLoadPolicy, class TThreadingPolicy>
      void ServiceStack<TProviderBase, TLoadPolicy, TThreadingPolicy>::clearInternal()
      {
        while (!_providerStack.empty())
        {
          ProviderBaseType* provider = _providerStack.back();
          _providerStack.pop_back();
          provider->UnRegister();
        }
      }

      template <class TProviderBase, class TLoadPolicy, class TThreadingPolicy>
      void ServiceStack<TProviderBase, TLoadPolicy, TThreadingPolicy>::loadByPolicy()
      {
        LockGuard guard(*this);
        this->doLoading();
      }

      template <class TProviderBase, class TLoadPolicy, class TThreadingPolicy>
      typename ServiceStack<TProviderBase, TLoadPolicy, TThreadingPolicy>::ProviderBasePointer
      ServiceStack<TProviderBase, TLoadPolicy, TThreadingPolicy>::findProvider(const RequestType& request) const
      {
        LockGuard guard(*this);
        for (auto pos = _providerStack.rbegin(); pos != _providerStack.rend(); ++pos)
        {
          if ((*pos)->canHandleRequest(request))
          {
            return ProviderBasePointer(*pos);
          }
        }
        return ProviderBasePointer();
      }

      template <class TProviderBase, class TLoadPolicy, class TThreadingPolicy>
      typename ServiceStack<TProviderBase, TLoadPolicy, TThreadingPolicy>::ProviderVectorType::size_type
      ServiceStack<TProviderBase, TLoadPolicy, TThreadingPolicy>::getProviderCount() const
      {
        LockGuard guard(*this);
        return _providerStack.size();
      }

      template <class TProviderBase, class TLoadPolicy, class TThreadingPolicy>
      void ServiceStack<TProviderBase, TLoadPolicy, TThreadingPolicy>::PrintSelf(std::ostream& os,
                                                                                 itk::Indent indent) const
      {
        Superclass::PrintSelf(os, indent);
        os << indent << "Provider count: " << _providerStack.size() << std::endl;
        os << indent << "Stack content (in descending priority): " << std::endl;
        for (auto pos = _providerStack.rbegin(); pos != _providerStack.rend(); ++pos)
        {
          os << indent.GetNextIndent() << (*pos)->getProviderName() << std::endl;
        }
      }
    } // namespace services
  } // namespace core
} // namespace crg

#endif
