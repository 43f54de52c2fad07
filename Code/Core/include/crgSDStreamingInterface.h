#ifndef CRG_SD_STREAMING_INTERFACE_H
#define CRG_SD_STREAMING_INTERFACE_H

#include "crgSDElement.h"

namespace crg
{
  namespace structuredData
  {
    /** Mix-in base of objects that store themselves as element trees.
     * Derived classes implement the two internal operations; callers use
     * the two public ones. */
    class StreamingInterface
    {
    protected:
      virtual Element::Pointer streamToSDInternal() const = 0;
      virtual void streamFromSDInternal(const Element* element) = 0;

    public:
      virtual ~StreamingInterface();

      /** The object's structured-data form, as made by streamToSDInternal. */
      Element::Pointer streamToStructuredData() const;

      /** Restores the object from the element; null is refused. */
      void streamFromStructuredData(const Element* element);

    protected:
      StreamingInterface() = default;
      StreamingInterface(const StreamingInterface&) = default;
      StreamingInterface& operator=(const StreamingInterface&) = default;
    };

  } // namespace structuredData
} // namespace crg

#endif
