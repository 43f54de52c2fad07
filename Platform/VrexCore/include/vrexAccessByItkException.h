#ifndef VREXACCESSBYITKEXCEPTION_H
#define VREXACCESSBYITKEXCEPTION_H

#include "vrexCoreExports.h"

#include <stdexcept>
#include <string>

namespace vrex
{
// Thrown when an image cannot be accessed as an ITK image of one of the
// requested pixel types or dimensions. Not logged.
class VREXCORE_EXPORT AccessByItkException : public std::runtime_error
{
public:
  explicit AccessByItkException(const std::string& message);
  ~AccessByItkException() noexcept override;
};
} // namespace vrex

#endif
