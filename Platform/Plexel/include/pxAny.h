#ifndef PXANY_H
#define PXANY_H

#include "pxPlexelExports.h"

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace px
{

class Any;

namespace detail
{
// Text forms of the value holder. Fixed forms: a std::string unchanged, a
// bool as "1"/"0", integers in decimal, float and double in the default
// stream notation (6 significant digits), a list as "[" + items joined by ","
// + "]"; other streamable types go through operator<<, the rest print their
// (demangled) type name.
PLEXEL_EXPORT std::string ToString(const std::string& value);
PLEXEL_EXPORT std::string ToString(bool value);
PLEXEL_EXPORT std::string ToString(float value);
PLEXEL_EXPORT std::string ToString(double value);
PLEXEL_EXPORT std::string ToString(const Any& value);
PLEXEL_EXPORT std::string TypeName(const std::type_info& type);

template <class T, class = void>
struct IsStreamable : std::false_type
{
};
template <class T>
struct IsStreamable<T, std::void_t<decltype(std::declval<std::ostream&>() << std::declval<const T&>())>>
  : std::true_type
{
};

template <class T, class = void>
struct IsEqualityComparable : std::false_type
{
};
template <class T>
struct IsEqualityComparable<T, std::void_t<decltype(std::declval<const T&>() == std::declval<const T&>())>>
  : std::true_type
{
};

PLEXEL_EXPORT std::string StreamToString(const void* value, void (*write)(std::ostream&, const void*));

template <class T>
std::string ToString(const T& value);

template <class T>
std::string ToString(const std::vector<T>& values)
{
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i)
  {
    if (i > 0)
      text += ",";
    text += detail::ToString(values[i]);
  }
  text += "]";
  return text;
}

template <class T>
std::string ToString(const T& value)
{
  if constexpr (IsStreamable<T>::value)
  {
    // The stream is set up in the .cpp ("C" locale), so texts do not depend
    // on the process's global locale.
    return StreamToString(&value, [](std::ostream& os, const void* p) { os << *static_cast<const T*>(p); });
  }
  else
  {
    return TypeName(typeid(T));
  }
}
} // namespace detail

// Thrown by any_cast<T>(const Any&) when the held value is not a T.
class PLEXEL_EXPORT BadAnyCastException : public std::bad_cast
{
public:
  BadAnyCastException() = default;
  ~BadAnyCastException() override;
  const char* what() const noexcept override;
};

// Copyable holder that is empty or holds one value of any copyable type.
// A string literal or other const char* is stored as std::string, so
// Any("x") and Any(std::string("x")) hold the same type.
// Not synchronised: an Any is used by one thread at a time.
class PLEXEL_EXPORT Any
{
public:
  Any() noexcept = default;

  template <class T,
            class D = std::decay_t<T>,
            class = std::enable_if_t<!std::is_same_v<D, Any> && !std::is_same_v<D, const char*> &&
                                     !std::is_same_v<D, char*>>>
  Any(T&& value)
    : m_Content(new Holder<D>(std::forward<T>(value)))
  {
  }

  Any(const char* text);

  Any(const Any& other);
  Any(Any&& other) noexcept = default;
  Any& operator=(const Any& other);
  Any& operator=(Any&& other) noexcept = default;
  ~Any();

  template <class T,
            class D = std::decay_t<T>,
            class = std::enable_if_t<!std::is_same_v<D, Any>>>
  Any& operator=(T&& value)
  {
    Any(std::forward<T>(value)).Swap(*this);
    return *this;
  }

  Any& Swap(Any& other) noexcept
  {
    std::swap(m_Content, other.m_Content);
    return *this;
  }

  bool Empty() const noexcept { return !m_Content; }

  // The held type; typeid(void) when empty.
  const std::type_info& Type() const noexcept;

  // Text form of the held value (see detail::ToString); "" when empty.
  std::string ToString() const;

  // True when both are empty, or both hold the same type and (for types with
  // operator==) equal values. Values of types without operator== compare by
  // their text forms.
  bool operator==(const Any& other) const;
  bool operator!=(const Any& other) const { return !(*this == other); }

private:
  struct PLEXEL_EXPORT Placeholder
  {
    virtual ~Placeholder();
    virtual const std::type_info& Type() const noexcept = 0;
    virtual Placeholder* Clone() const = 0;
    virtual std::string ToString() const = 0;
    virtual bool IsEqual(const Placeholder& other) const = 0;
  };

  template <class T>
  struct Holder final : Placeholder
  {
    template <class U>
    explicit Holder(U&& value)
      : m_Held(std::forward<U>(value))
    {
    }
    const std::type_info& Type() const noexcept override { return typeid(T); }
    Placeholder* Clone() const override { return new Holder(m_Held); }
    std::string ToString() const override { return detail::ToString(m_Held); }
    bool IsEqual(const Placeholder& other) const override
    {
      // Same type is checked by the caller.
      const T& rhs = static_cast<const Holder&>(other).m_Held;
      if constexpr (detail::IsEqualityComparable<T>::value)
        return static_cast<bool>(m_Held == rhs);
      else
        return ToString() == other.ToString();
    }
    T m_Held;
  };

  template <class T>
  friend T* any_cast(Any* operand) noexcept;
  template <class T>
  friend const T* any_cast(const Any* operand) noexcept;

  std::unique_ptr<Placeholder> m_Content;
};

// Pointer forms: null when operand is null, empty, or holds another type.
template <class T>
T* any_cast(Any* operand) noexcept
{
  using D = std::remove_cv_t<T>;
  if (operand && operand->m_Content && operand->Type() == typeid(D))
    return &static_cast<Any::Holder<D>*>(operand->m_Content.get())->m_Held;
  return nullptr;
}

template <class T>
const T* any_cast(const Any* operand) noexcept
{
  return any_cast<T>(const_cast<Any*>(operand));
}

// Value forms: throw BadAnyCastException on a type mismatch or when empty.
template <class T>
T any_cast(const Any& operand)
{
  using D = std::remove_cv_t<std::remove_reference_t<T>>;
  const D* result = any_cast<D>(&operand);
  if (!result)
    throw BadAnyCastException();
  return static_cast<T>(*result);
}

template <class T>
T any_cast(Any& operand)
{
  using D = std::remove_cv_t<std::remove_reference_t<T>>;
  D* result = any_cast<D>(&operand);
  if (!result)
    throw BadAnyCastException();
  return static_cast<T>(*result);
}

inline std::ostream& operator<<(std::ostream& os, const Any& any)
{
  return os << any.ToString();
}

using ServiceProperties = std::map<std::string, Any>;

} // namespace px

#endif
