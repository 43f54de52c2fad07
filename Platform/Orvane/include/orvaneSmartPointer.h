/*
 * Manages object lifetime through the count inside orvane::Object: constructors call Register, the
 * destructor calls UnRegister, and the assignments build a temporary and swap with it. The
 * comparisons at the end reduce both sides to their Object address, so that equality and ordering
 * agree across pointer types.
 */
#ifndef ORVANESMARTPOINTER_H
#define ORVANESMARTPOINTER_H

#include <cstddef>
#include <functional>

namespace orvane
{
  class Object;

  // Intrusive reference to an orvane::Object (T may be const). Holding one
  // keeps the object alive; the last one deletes it. Comparisons are by
  // object identity, also between pointers of different (related) types.
  template <class T>
  class SmartPointer
  {
  public:
    using ObjectType = T;

    SmartPointer() noexcept = default;
    SmartPointer(std::nullptr_t) noexcept {}
    // A new object goes from count 0 to 1 here. Because the count lives in the object, wrapping
    // the same raw pointer twice still gives one shared count.
    SmartPointer(T* object) : m_Pointer(object) { Register(); }
    SmartPointer(const SmartPointer& other) : m_Pointer(other.m_Pointer) { Register(); }
    // Takes over the reference without touching the count; the source is left null, so its
    // destructor drops nothing.
    SmartPointer(SmartPointer&& other) noexcept : m_Pointer(other.m_Pointer) { other.m_Pointer = nullptr; }
    template <class U>
    SmartPointer(const SmartPointer<U>& other) : m_Pointer(other.GetPointer())
    {
      Register();
    }
    ~SmartPointer() { UnRegister(); }

    SmartPointer& operator=(const SmartPointer& other)
    {
      // The temporary registers the new object before its destructor releases the old one.
      // Self-assignment of a sole reference therefore counts 1, 2, 1 and never reaches zero.
      SmartPointer(other).Swap(*this);
      return *this;
    }
    SmartPointer& operator=(SmartPointer&& other) noexcept
    {
      SmartPointer(std::move(other)).Swap(*this);
      return *this;
    }
    SmartPointer& operator=(T* object)
    {
      // Assigning nullptr also lands here: the temporary is null, and after the swap its
      // destructor releases the object held before.
      SmartPointer(object).Swap(*this);
      return *this;
    }

    T* GetPointer() const noexcept { return m_Pointer; }
    T* operator->() const noexcept { return m_Pointer; }
    T& operator*() const noexcept { return *m_Pointer; }
    bool IsNull() const noexcept { return m_Pointer == nullptr; }
    bool IsNotNull() const noexcept { return m_Pointer != nullptr; }
    explicit operator bool() const noexcept { return m_Pointer != nullptr; }

    // dynamic_cast to another type of the same object; null when it is none.
    template <class U>
    SmartPointer<U> Cast() const
    {
      // The result registers its own reference, so it stays valid after this pointer is gone.
      return SmartPointer<U>(dynamic_cast<U*>(m_Pointer));
    }

    void Swap(SmartPointer& other) noexcept
    {
      T* p = m_Pointer;
      m_Pointer = other.m_Pointer;
      other.m_Pointer = p;
    }

  private:
    void Register() const
    {
      if (m_Pointer)
        m_Pointer->Register();
    }
    void UnRegister()
    {
      if (m_Pointer)
        m_Pointer->UnRegister();
      m_Pointer = nullptr;
    }

    // Changes of the object's count are atomic, but this field is a plain pointer: threads that
    // share one SmartPointer need a lock of their own when one of them assigns it.
    T* m_Pointer = nullptr;
  };

  namespace detail
  {
    template <class T>
    const void* identity(T* p)
    {
      // Object is a (virtual) base of every reference-counted type, so its
      // address identifies the object whatever the pointer's type.
      return p ? static_cast<const Object*>(p) : nullptr;
    }
  }

  template <class T, class U>
  bool operator==(const SmartPointer<T>& a, const SmartPointer<U>& b)
  {
    return detail::identity(a.GetPointer()) == detail::identity(b.GetPointer());
  }
  template <class T, class U>
  bool operator!=(const SmartPointer<T>& a, const SmartPointer<U>& b)
  {
    return !(a == b);
  }
  template <class T, class U>
  bool operator==(const SmartPointer<T>& a, U* b)
  {
    return detail::identity(a.GetPointer()) == detail::identity(b);
  }
  template <class T, class U>
  bool operator!=(const SmartPointer<T>& a, U* b)
  {
    return !(a == b);
  }
  template <class T>
  bool operator==(const SmartPointer<T>& a, std::nullptr_t)
  {
    return a.IsNull();
  }
  template <class T>
  bool operator!=(const SmartPointer<T>& a, std::nullptr_t)
  {
    return a.IsNotNull();
  }
  template <class T, class U>
  bool operator<(const SmartPointer<T>& a, const SmartPointer<U>& b)
  {
    // std::less gives a total order even for addresses of unrelated objects, which the built-in <
    // does not promise; ordered containers depend on that.
    return std::less<const void*>()(detail::identity(a.GetPointer()), detail::identity(b.GetPointer()));
  }
}

#endif
