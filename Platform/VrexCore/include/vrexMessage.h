#ifndef VREXMESSAGE_H
#define VREXMESSAGE_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vrex
{
// Listener lists with synchronous delivery in the sending thread.
//
// A delegate is added at most once (delegates are equal when they call the
// same member of the same object, or are copies of the same function
// delegate). Send copies the listener list under the message's mutex and
// calls the listeners outside it; a listener removed during a Send is not
// called any more by that Send.

template <class... Args>
class MessageAbstractDelegateN
{
public:
  virtual ~MessageAbstractDelegateN() = default;
  virtual void Execute(Args... args) const = 0;
  virtual bool operator==(const MessageAbstractDelegateN& other) const = 0;
  virtual MessageAbstractDelegateN* Clone() const = 0;
};

// Calls (object->*method)(args...).
template <class T, class... Args>
class MessageMemberDelegate : public MessageAbstractDelegateN<Args...>
{
public:
  using Method = void (T::*)(Args...);
  MessageMemberDelegate(T* object, Method method)
    : m_Object(object)
    , m_Method(method)
  {
  }
  void Execute(Args... args) const override { (m_Object->*m_Method)(args...); }
  bool operator==(const MessageAbstractDelegateN<Args...>& other) const override
  {
    const auto* o = dynamic_cast<const MessageMemberDelegate*>(&other);
    return o && o->m_Object == m_Object && o->m_Method == m_Method;
  }
  MessageAbstractDelegateN<Args...>* Clone() const override { return new MessageMemberDelegate(*this); }

private:
  T* m_Object;
  Method m_Method;
};

// Calls a std::function; copies of one delegate are equal, two delegates
// built separately are not.
template <class... Args>
class MessageFunctionDelegateN : public MessageAbstractDelegateN<Args...>
{
public:
  explicit MessageFunctionDelegateN(std::function<void(Args...)> function)
    : m_Function(std::move(function))
    , m_Id(NextId())
  {
  }
  void Execute(Args... args) const override
  {
    if (m_Function)
      m_Function(args...);
  }
  bool operator==(const MessageAbstractDelegateN<Args...>& other) const override
  {
    const auto* o = dynamic_cast<const MessageFunctionDelegateN*>(&other);
    return o && o->m_Id == m_Id;
  }
  MessageAbstractDelegateN<Args...>* Clone() const override { return new MessageFunctionDelegateN(*this); }

private:
  static unsigned long NextId()
  {
    static std::atomic<unsigned long> counter{ 0 };
    return ++counter;
  }
  std::function<void(Args...)> m_Function;
  unsigned long m_Id;
};

template <class... Args>
class MessageBase
{
public:
  using AbstractDelegate = MessageAbstractDelegateN<Args...>;

  MessageBase() = default;
  MessageBase(const MessageBase&) = delete;
  MessageBase& operator=(const MessageBase&) = delete;

  void AddListener(const AbstractDelegate& delegate)
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const auto& entry : m_Listeners)
      if (*entry->delegate == delegate)
        return;
    auto entry = std::make_shared<Entry>();
    entry->delegate.reset(delegate.Clone());
    m_Listeners.push_back(entry);
  }
  void operator+=(const AbstractDelegate& delegate) { AddListener(delegate); }

  void RemoveListener(const AbstractDelegate& delegate)
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (auto it = m_Listeners.begin(); it != m_Listeners.end(); ++it)
      if (*(*it)->delegate == delegate)
      {
        (*it)->active = false;
        m_Listeners.erase(it);
        return;
      }
  }
  void operator-=(const AbstractDelegate& delegate) { RemoveListener(delegate); }

  void Send(Args... args) const
  {
    std::vector<std::shared_ptr<Entry>> listeners;
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      listeners = m_Listeners;
    }
    for (const auto& entry : listeners)
      if (entry->active)
        entry->delegate->Execute(args...);
  }
  void operator()(Args... args) const { Send(args...); }

  bool HasListeners() const
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return !m_Listeners.empty();
  }
  std::size_t GetNumberOfListeners() const
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Listeners.size();
  }

private:
  struct Entry
  {
    std::unique_ptr<AbstractDelegate> delegate;
    std::atomic<bool> active{ true };
  };
  mutable std::mutex m_Mutex;
  std::vector<std::shared_ptr<Entry>> m_Listeners;
};

// Messages with no, one and two arguments: Message<>, Message1<A>,
// Message2<A, B>.
template <class Unused = void>
using Message = MessageBase<>;
template <class A>
using Message1 = MessageBase<A>;
template <class A, class B>
using Message2 = MessageBase<A, B>;

// Delegate types.
using MessageAbstractDelegate = MessageAbstractDelegateN<>;
template <class A>
using MessageAbstractDelegate1 = MessageAbstractDelegateN<A>;
template <class A, class B>
using MessageAbstractDelegate2 = MessageAbstractDelegateN<A, B>;

template <class T>
using MessageDelegate = MessageMemberDelegate<T>;
template <class T, class A>
using MessageDelegate1 = MessageMemberDelegate<T, A>;
template <class T, class A, class B>
using MessageDelegate2 = MessageMemberDelegate<T, A, B>;

using MessageFunctionDelegate = MessageFunctionDelegateN<>;
template <class A>
using MessageFunctionDelegate1 = MessageFunctionDelegateN<A>;
template <class A, class B>
using MessageFunctionDelegate2 = MessageFunctionDelegateN<A, B>;
} // namespace vrex

#endif
