#ifndef CRG_META_PROPERTY_VALUE_ACCESS_H
#define CRG_META_PROPERTY_VALUE_ACCESS_H

#include "crgMetaProperty.h"
#include "crgMetaPropertyAccessInterface.h"
#include "crgMetaPropertyBase.h"

namespace crg
{
  namespace algorithm
  {
    /** Reads the value of a meta property that holds exactly TValue. Returns false and leaves value
     * untouched for a null property or one of another value type. */
    template <typename TValue>
    bool readMetaPropertyValue(const ::crg::core::MetaPropertyBase* pProperty, TValue& value)
    {
      const auto* pAccess = dynamic_cast<const ::crg::core::MetaPropertyAccessInterface<TValue>*>(pProperty);
      if (pAccess == nullptr)
      {
        return false;
      }
      value = pAccess->getValue();
      return true;
    }

    /** A new meta property holding a copy of value, as the generic pointer type. */
    template <typename TValue>
    ::crg::core::MetaPropertyBase::Pointer makeMetaProperty(const TValue& value)
    {
      return ::crg::core::MetaProperty<TValue>::New(value).GetPointer();
    }
  } // namespace algorithm
} // namespace crg

#endif
