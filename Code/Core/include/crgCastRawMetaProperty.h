#ifndef CRG_CAST_RAW_META_PROPERTY_H
#define CRG_CAST_RAW_META_PROPERTY_H

#include "crgMetaPropertyBase.h"
#include "crgMetaPropertyLightPointerAccessInterface.h"

namespace crg
{
  namespace core
  {
    /** Reads a pointer-valued meta property whose exact type is open, through
     * the light-pointer interface, and casts the object to TTargetClass.
     * TRawPointer is itk::LightObject* or const itk::LightObject*. A null
     * pointer yields a null target and true; a failed cast false and the target
     * unchanged.
     */
    template <typename TTargetValue, typename TRawPointer, typename TTargetClass>
    bool castRawMetaProperty(const MetaPropertyBase* pProperty, TTargetValue& target)
    {
      if (pProperty == nullptr)
      {
        return false;
      }
      const auto* access = dynamic_cast<const MetaPropertyLightPointerAccessInterface*>(pProperty);
      if (access == nullptr)
      {
        return false;
      }
      TRawPointer pRaw = nullptr;
      if (!access->getUntypedValue(pRaw))
      {
        return false;
      }
      if (pRaw == nullptr)
      {
        target = nullptr;
        return true;
      }
      auto* pCast = dynamic_cast<TTargetClass*>(pRaw);
      if (pCast == nullptr)
      {
        return false;
      }
      target = pCast;
      return true;
    }
  } // namespace core
} // namespace crg

#endif
