/*
 * Defines the framework's exceptions; the ITK-based one replaces a null file by an empty string
 * and a null location by "unknown".
 */
#include "vrexException.h"

#include "vrexAccessByItkException.h"

namespace vrex
{
Exception::Exception(const char* file, unsigned int line, const char* location, const std::string& description)
  : itk::ExceptionObject(file ? file : "", line, description.c_str(), location ? location : "unknown")
{
}

Exception::~Exception() noexcept = default;

// Gives the description alone, without file and line.
const char* Exception::what() const noexcept
{
  return this->GetDescription();
}

AccessByItkException::AccessByItkException(const std::string& message)
  : std::runtime_error(message)
{
}

AccessByItkException::~AccessByItkException() noexcept = default;
} // namespace vrex
