/*
 * Gives streamable objects their public entry points to and from an Element tree; each forwards to
 * an internal counterpart, and the reading direction throws on a null element before its
 * counterpart runs.
 */
#include "crgSDStreamingInterface.h"

#include "crgExceptionObject.h"

namespace crg
{
  namespace structuredData
  {
    StreamingInterface::~StreamingInterface() = default;

    Element::Pointer StreamingInterface::streamToStructuredData() const
    {
      return this->streamToSDInternal();
    }

    void StreamingInterface::streamFromStructuredData(const Element* element)
    {
      if (!element)
      {
        crgGenericDefaultExceptionMacro(
          << "Error. Cannot stream from StructuredData element. Passed element pointer is NULL.");
      }
      this->streamFromSDInternal(element);
    }

  } // namespace structuredData
} // namespace crg
