#ifndef VREXWEAKPOINTER_H
#define VREXWEAKPOINTER_H

#include <itkCommand.h>
#include <itkEventObject.h>
#include <itkSmartPointer.h>

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

namespace vrex
{
// Non-owning reference to an itk::Object that clears itself when the object
// is deleted (it observes itk::DeleteEvent).
//
// Thread rule: Lock() and IsExpired() are safe while another thread releases
// the object, for classes that use vrexThreadSafeUnRegisterMacro (the
// toolkit's observed classes do): DeleteEvent is sent before the last
// reference is dropped, so a Lock() that wins the race holds a valid
// reference and the object lives on until that reference goes away. (Plain
// itk::Object may skip DeleteEvent when two threads drop its last two
// references at once.) Copying, assigning and destroying a WeakPointer must
// not race with the object's deletion.
template <class T>
class WeakPointer
{
public:
  using DeleteEventCallbackType = std::function<void()>;

  WeakPointer() noexcept = default;
  WeakPointer(T* object) { Attach(object); }
  WeakPointer(const itk::SmartPointer<T>& object) { Attach(object.GetPointer()); }
  WeakPointer(const WeakPointer& other) { Attach(other.Lock().GetPointer()); }
  WeakPointer(WeakPointer&& other) { MoveFrom(other); }
  ~WeakPointer() { Detach(); }

  WeakPointer& operator=(const WeakPointer& other)
  {
    if (this != &other)
    {
      auto strong = other.Lock();
      Detach();
      Attach(strong.GetPointer());
    }
    return *this;
  }
  WeakPointer& operator=(WeakPointer&& other)
  {
    if (this != &other)
    {
      Detach();
      MoveFrom(other);
    }
    return *this;
  }
  WeakPointer& operator=(T* object)
  {
    Detach();
    Attach(object);
    return *this;
  }
  WeakPointer& operator=(const itk::SmartPointer<T>& object) { return *this = object.GetPointer(); }
  WeakPointer& operator=(std::nullptr_t)
  {
    Detach();
    return *this;
  }

  // A strong reference, or null when the object is gone.
  itk::SmartPointer<T> Lock() const
  {
    if (!m_State)
      return nullptr;
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return itk::SmartPointer<T>(m_State->object);
  }

  bool IsExpired() const
  {
    if (!m_State)
      return true;
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->object == nullptr;
  }

  explicit operator bool() const { return !IsExpired(); }

  // Called (in the deleting thread) after the pointer has cleared.
  void SetDeleteEventCallback(const DeleteEventCallbackType& callback)
  {
    if (!m_State)
      m_State = std::make_shared<State>();
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->callback = callback;
  }

  bool operator==(const WeakPointer& other) const { return Lock() == other.Lock(); }
  bool operator!=(const WeakPointer& other) const { return !(*this == other); }
  bool operator==(const T* object) const { return Lock().GetPointer() == object; }
  bool operator!=(const T* object) const { return !(*this == object); }

private:
  using NonConstT = std::remove_const_t<T>;

  struct State
  {
    std::mutex mutex;
    T* object = nullptr;
    unsigned long tag = 0;
    DeleteEventCallbackType callback;
  };

  void Attach(T* object)
  {
    DeleteEventCallbackType callback;
    if (m_State)
    {
      std::lock_guard<std::mutex> lock(m_State->mutex);
      callback = m_State->callback;
    }
    m_State = std::make_shared<State>();
    m_State->callback = callback;
    if (!object)
      return;
    m_State->object = object;
    std::weak_ptr<State> weakState = m_State;
    auto onDelete = itk::FunctionCommand::New();
    onDelete->SetCallback([weakState](const itk::EventObject&) {
      if (auto state = weakState.lock())
      {
        DeleteEventCallbackType cb;
        {
          std::lock_guard<std::mutex> lock(state->mutex);
          state->object = nullptr;
          cb = state->callback;
        }
        if (cb)
          cb();
      }
    });
    m_State->tag = object->AddObserver(itk::DeleteEvent(), onDelete);
  }

  void Detach()
  {
    if (!m_State)
      return;
    T* object = nullptr;
    {
      std::lock_guard<std::mutex> lock(m_State->mutex);
      object = m_State->object;
      m_State->object = nullptr;
    }
    if (object)
      const_cast<NonConstT*>(object)->RemoveObserver(m_State->tag);
    DeleteEventCallbackType callback = m_State->callback;
    m_State = std::make_shared<State>();
    m_State->callback = callback;
  }

  void MoveFrom(WeakPointer& other)
  {
    m_State = std::move(other.m_State);
    other.m_State.reset();
  }

  std::shared_ptr<State> m_State;
};
} // namespace vrex

#endif
