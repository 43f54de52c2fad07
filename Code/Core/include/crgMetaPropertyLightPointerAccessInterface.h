#ifndef CRG_META_PROPERTY_LIGHT_POINTER_ACCESS_INTERFACE_H
#define CRG_META_PROPERTY_LIGHT_POINTER_ACCESS_INTERFACE_H

#include "itkLightObject.h"

namespace crg
{
  namespace core
  {
    /** Untyped access to a pointer-valued meta property, for readers that do
     * not know the property's exact type. */
    class MetaPropertyLightPointerAccessInterface
    {
    public:
      /** Each returns true when it filled the reference. */
      virtual bool getUntypedValue(itk::LightObject*& pValue) const = 0;
      virtual bool getUntypedValue(const itk::LightObject*& pValue) const = 0;

      virtual ~MetaPropertyLightPointerAccessInterface() = default;
    };
  } // namespace core
} // namespace crg

#endif
