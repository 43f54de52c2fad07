/*
 * Implements the type-erased value's copying, comparison and text forms. An Any owns at most one
 * holder; copies clone it, and type, text and equality questions go to it, while an Any without a
 * holder is answered here. Text made through a stream uses the classic locale, so the program's
 * global locale cannot change it.
 */
#include "pxAny.h"

#include <cxxabi.h>

#include <cstdlib>
#include <locale>
#include <sstream>

namespace px
{
namespace detail
{
namespace
{
std::ostringstream MakeStream()
{
  std::ostringstream os;
  os.imbue(std::locale::classic());
  return os;
}

// Six significant digits are kept, so 1234567.0 becomes "1.23457e+06".
template <class T>
std::string FloatingToString(T value)
{
  std::ostringstream os = MakeStream();
  os << value; // default notation, precision 6
  return os.str();
}
} // namespace

std::string ToString(const std::string& value)
{
  return value;
}

std::string ToString(bool value)
{
  return value ? "1" : "0";
}

std::string ToString(float value)
{
  return FloatingToString(value);
}

std::string ToString(double value)
{
  return FloatingToString(value);
}

std::string ToString(const Any& value)
{
  return value.ToString();
}

std::string TypeName(const std::type_info& type)
{
  // With a null buffer __cxa_demangle allocates the result by malloc, hence std::free. On failure
  // the mangled name is used.
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : type.name();
  std::free(demangled);
  return name;
}

std::string StreamToString(const void* value, void (*write)(std::ostream&, const void*))
{
  std::ostringstream os = MakeStream();
  write(os, value);
  return os.str();
}
} // namespace detail

BadAnyCastException::~BadAnyCastException() = default;

const char* BadAnyCastException::what() const noexcept
{
  return "Failed to convert between Any types";
}

Any::Placeholder::~Placeholder() = default;

Any::Any(const char* text)
  : m_Content(new Holder<std::string>(std::string(text ? text : "")))
{
}

Any::Any(const Any& other)
  : m_Content(other.m_Content ? other.m_Content->Clone() : nullptr)
{
}

Any& Any::operator=(const Any& other)
{
  // The copy is made first, so a throwing Clone leaves this object unchanged.
  Any(other).Swap(*this);
  return *this;
}

Any::~Any() = default;

const std::type_info& Any::Type() const noexcept
{
  return m_Content ? m_Content->Type() : typeid(void);
}

std::string Any::ToString() const
{
  return m_Content ? m_Content->ToString() : std::string();
}

bool Any::operator==(const Any& other) const
{
  if (!m_Content || !other.m_Content)
    return !m_Content && !other.m_Content;
  // Types must match exactly: an int 1 differs from a long 1.
  if (m_Content->Type() != other.m_Content->Type())
    return false;
  return m_Content->IsEqual(*other.m_Content);
}

} // namespace px
