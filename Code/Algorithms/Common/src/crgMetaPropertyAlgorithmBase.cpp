/*
 * Gives access to algorithm settings by name, with values wrapped as meta properties. The infos
 * supplied by compileInfos decide which names exist, their types and whether they can be read or
 * written. setProperty does not touch the algorithm itself: it checks the value and stores a copy
 * in the cache, and configureAlgorithmByMetaProperties later hands the cached values to
 * doSetProperty. Until then getProperty answers from the cache, so a caller sees what was set even
 * though the algorithm does not use it yet.
 */
#include "crgMetaPropertyAlgorithmBase.h"

#include "crgExceptionObject.h"
#include "crgLogbook.h"

namespace crg
{
  namespace algorithm
  {
    namespace
    {
      /** ITK keeps InternalClone protected; a member pointer formed through a derived class reaches
       * it with virtual dispatch, so every meta property copies itself its own way. */
      struct CloneAccess : ::itk::LightObject
      {
        // CloneAccess must not declare an InternalClone of its own. As it merely inherits the
        // method, the expression is a pointer to a member of LightObject and can be applied to any
        // LightObject without a cast.
        static ::itk::LightObject::Pointer clone(const ::itk::LightObject& object)
        {
          return (object.*(&CloneAccess::InternalClone))();
        }
      };

      ::crg::core::MetaPropertyBase::Pointer cloneProperty(const ::crg::core::MetaPropertyBase& property)
      {
        ::itk::LightObject::Pointer copy = CloneAccess::clone(property);
        ::crg::core::MetaPropertyBase::Pointer result = dynamic_cast<::crg::core::MetaPropertyBase*>(copy.GetPointer());
        // The cast yields null both when no copy was made and when the copy is not a meta
        // property.
        if (result.IsNull())
        {
          crgGenericDefaultExceptionMacro(<< "Error while setting property. Property value cannot be copied. value type: "
                                          << property.getMetaPropertyTypeName());
        }
        return result;
      }
    } // namespace

    MetaPropertyAlgorithmBase::MetaPropertyAlgorithmBase() = default;

    MetaPropertyAlgorithmBase::~MetaPropertyAlgorithmBase() = default;

    // Null entries are skipped, and the first match wins if a name occurs twice. The returned
    // smart pointer keeps the info alive after the local list is gone.
    MetaPropertyInfo::ConstPointer MetaPropertyAlgorithmBase::getPropertyInfo(const MetaPropertyNameType& name) const
    {
      const MetaPropertyVectorType infos = this->getPropertyInfos();
      for (const auto& info : infos)
      {
        if (info && info->getName() == name)
        {
          return info;
        }
      }
      return nullptr;
    }

    // The list is compiled anew on each call, so nothing has to be refreshed when compileInfos
    // gives a different answer later.
    MetaPropertyAlgorithmBase::MetaPropertyVectorType MetaPropertyAlgorithmBase::getPropertyInfos() const
    {
      MetaPropertyVectorType infos;
      this->compileInfos(infos);
      return infos;
    }

    MetaPropertyAlgorithmBase::MetaPropertyPointer
    MetaPropertyAlgorithmBase::getProperty(const MetaPropertyNameType& name) const
    {
      // Readability is checked before the cache, so a write-only property gives null even right
      // after it was set.
      const MetaPropertyInfo::ConstPointer info = this->getPropertyInfo(name);
      if (info.IsNull() || !info->isReadable())
      {
        return nullptr;
      }

      const auto pos = _propertyCache.find(name);
      if (pos != _propertyCache.end())
      {
        crgLogbookDebugAddrMacro(<< "Get property from cache. Property: " << name);
        return pos->second;
      }

      crgLogbookDebugAddrMacro(<< "Get property from internal instance. Property: " << name);
      return this->doGetProperty(name);
    }

    MetaPropertyAlgorithmBase::MetaPropertyPointer
    MetaPropertyAlgorithmBase::getProperty(const MetaPropertyInfo* pInfo) const
    {
      if (!pInfo)
      {
        crgGenericDefaultExceptionMacro(<< "Error while getting property. Passed property info is NULL.");
      }

      // A null value skips the type check and is returned as it is, so an unknown or unreadable
      // property gives null while a type conflict throws.
      MetaPropertyPointer value = this->getProperty(pInfo->getName());
      if (value.IsNotNull() && value->getMetaPropertyTypeInfo() != pInfo->getTypeInfo())
      {
        crgGenericDefaultExceptionMacro(<< "Error while getting property. Property value type differs from "
                                           "specified type in the property info. value type: "
                                        << value->getMetaPropertyTypeName() << "; info type: "
                                        << pInfo->getTypeName());
      }
      return value;
    }

    bool MetaPropertyAlgorithmBase::setProperty(const MetaPropertyNameType& name,
                                                const ::crg::core::MetaPropertyBase* pProperty)
    {
      if (!pProperty)
      {
        crgGenericDefaultExceptionMacro(
          << "Error while setting property. Passed property pointer is NULL. Property name: " << name);
      }

      const MetaPropertyInfo::ConstPointer info = this->getPropertyInfo(name);
      if (info.IsNull())
      {
        return false;
      }

      // The type is checked before the write permission: a value of the wrong type for a read-only
      // property throws, whereas one of the right type returns false.
      if (pProperty->getMetaPropertyTypeInfo() != info->getTypeInfo())
      {
        crgGenericDefaultExceptionMacro(<< "Error while setting property. Property value type differs from type "
                                           "specified by the algorithm. value type: "
                                        << pProperty->getMetaPropertyTypeName() << "; internal type: "
                                        << info->getTypeName());
      }

      if (!info->isWritable())
      {
        return false;
      }

      // A copy is stored so that later changes to the caller's object do not reach the cached
      // value.
      _propertyCache[name] = cloneProperty(*pProperty);
      _propertyTime.Modified();
      return true;
    }

    bool MetaPropertyAlgorithmBase::setProperty(const MetaPropertyInfo* pInfo,
                                                const ::crg::core::MetaPropertyBase* pProperty)
    {
      if (!pInfo)
      {
        crgGenericDefaultExceptionMacro(<< "Error while setting property. Passed property info is NULL.");
      }
      if (!pProperty)
      {
        crgGenericDefaultExceptionMacro(
          << "Error while setting property. Passed property pointer is NULL. Property name: " << pInfo->getName());
      }
      // Compares with the info passed in; the call by name below compares again with the
      // algorithm's own info. Both are needed, since the caller's info may stem from elsewhere.
      if (pProperty->getMetaPropertyTypeInfo() != pInfo->getTypeInfo())
      {
        crgGenericDefaultExceptionMacro(<< "Error while setting property. Property value type differs from "
                                           "specified type in the property info. value type: "
                                        << pProperty->getMetaPropertyTypeName() << "; info type: "
                                        << pInfo->getTypeName());
      }
      return this->setProperty(pInfo->getName(), pProperty);
    }

    // The cache is kept afterwards, so a further call applies the same values again.
    void MetaPropertyAlgorithmBase::configureAlgorithmByMetaProperties()
    {
      for (const auto& entry : _propertyCache)
      {
        crgLogbookDebugAddrMacro(<< "Set property: " << entry.first);
        this->doSetProperty(entry.first, entry.second);
      }
    }

    // Values already handed to doSetProperty are not taken back; getProperty just goes to
    // doGetProperty again.
    void MetaPropertyAlgorithmBase::resetMetaPropertyCache()
    {
      _propertyCache.clear();
      _propertyTime.Modified();
    }

    // The time moves on with each accepted setProperty and each cache reset; a rejected value
    // leaves it unchanged.
    MetaPropertyAlgorithmBase::MTimeType MetaPropertyAlgorithmBase::GetMTime() const
    {
      return _propertyTime.GetMTime();
    }
  } // namespace algorithm
} // namespace crg
