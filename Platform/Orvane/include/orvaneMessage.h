#ifndef ORVANEMESSAGE_H
#define ORVANEMESSAGE_H

#include <Poco/Mutex.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace orvane
{
  // A listener of a Message1<A>: calls one member function of one object.
  template <typename A>
  class MessageAbstractDelegate1
  {
  public:
    virtual ~MessageAbstractDelegate1() = default;
    virtual void Execute(A argument) const = 0;
    virtual bool operator==(const MessageAbstractDelegate1* other) const = 0;
    virtual MessageAbstractDelegate1* Clone() const = 0;
  };

  template <class R, typename A>
  class MessageDelegate1 : public MessageAbstractDelegate1<A>
  {
  public:
    using Method = void (R::*)(A);

    MessageDelegate1(R* object, Method method) : m_Object(object), m_Method(method) {}

    void Execute(A argument) const override { (m_Object->*m_Method)(argument); }
    bool operator==(const MessageAbstractDelegate1<A>* other) const override
    {
      const auto* same = dynamic_cast<const MessageDelegate1*>(other);
      return same != nullptr && same->m_Object == m_Object && same->m_Method == m_Method;
    }
    MessageAbstractDelegate1<A>* Clone() const override { return new MessageDelegate1(*this); }

  private:
    R* m_Object;
    Method m_Method;
  };

  // A message with one argument and a list of listeners, guarded by a
  // Poco::FastMutex: listeners may be added and removed from any thread, also
  // from inside a Send. Send calls the listeners outside the lock on a copy of
  // the list; a listener removed while a Send runs is not called by it any
  // more. Adding a listener equal to one already there does nothing.
  template <typename A>
  class Message1
  {
  public:
    using AbstractDelegate = MessageAbstractDelegate1<A>;

    Message1() = default;
    Message1(const Message1&) = delete;
    Message1& operator=(const Message1&) = delete;

    void AddListener(const AbstractDelegate& delegate)
    {
      Poco::FastMutex::ScopedLock lock(m_Mutex);
      for (const auto& entry : m_Listeners)
      {
        if (*entry->delegate == &delegate)
          return;
      }
      auto entry = std::make_shared<Entry>();
      entry->delegate.reset(delegate.Clone());
      m_Listeners.push_back(std::move(entry));
    }

    void RemoveListener(const AbstractDelegate& delegate)
    {
      Poco::FastMutex::ScopedLock lock(m_Mutex);
      for (auto it = m_Listeners.begin(); it != m_Listeners.end(); ++it)
      {
        if (*(*it)->delegate == &delegate)
        {
          (*it)->active = false;
          m_Listeners.erase(it);
          return;
        }
      }
    }

    Message1& operator+=(const AbstractDelegate& delegate)
    {
      AddListener(delegate);
      return *this;
    }
    Message1& operator-=(const AbstractDelegate& delegate)
    {
      RemoveListener(delegate);
      return *this;
    }

    void Send(A argument) const
    {
      std::vector<std::shared_ptr<Entry>> listeners;
      {
        Poco::FastMutex::ScopedLock lock(m_Mutex);
        listeners = m_Listeners;
      }
      for (const auto& entry : listeners)
      {
        if (entry->active)
          entry->delegate->Execute(argument);
      }
    }
    void operator()(A argument) const { Send(argument); }

    std::size_t GetListenerCount() const
    {
      Poco::FastMutex::ScopedLock lock(m_Mutex);
      return m_Listeners.size();
    }

  private:
    struct Entry
    {
      std::unique_ptr<AbstractDelegate> delegate;
      std::atomic<bool> active{true};
    };

    mutable Poco::FastMutex m_Mutex;
    std::vector<std::shared_ptr<Entry>> m_Listeners;
  };
}

#endif
