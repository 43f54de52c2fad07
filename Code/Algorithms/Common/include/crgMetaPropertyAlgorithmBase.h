#ifndef CRG_META_PROPERTY_ALGORITHM_BASE_H
#define CRG_META_PROPERTY_ALGORITHM_BASE_H

#include "crgMetaPropertyAlgorithmInterface.h"

#include <itkTimeStamp.h>

#include <map>

namespace crg
{
  namespace algorithm
  {
    /** Common part of the parameter facet: type-checked reads and writes by name or description
     * and a cache that holds written values (private copies) until the algorithm applies them with
     * configureAlgorithmByMetaProperties, which it does while preparing each determination; the
     * cache stays, so the values are applied again every time. No locks: callers must not write
     * parameters while the algorithm applies its cache. */
    class MetaPropertyAlgorithmBase : public facet::MetaPropertyAlgorithmInterface
    {
    public:
      using MTimeType = ::itk::ModifiedTimeType;

      MetaPropertyInfo::ConstPointer getPropertyInfo(const MetaPropertyNameType& name) const override;
      /** Compiled anew on every call. */
      MetaPropertyVectorType getPropertyInfos() const override;

      /** Null for a name without a readable description; the cached value (shared, not a copy)
       * when one was written; otherwise the algorithm's current value. */
      MetaPropertyPointer getProperty(const MetaPropertyNameType& name) const override;
      /** As by name, with a check that the value type equals the description's type. */
      MetaPropertyPointer getProperty(const MetaPropertyInfo* pInfo) const override;

      /** Caches a copy of the value; false for an unknown or read-only name. Throws for a null value
       * and for a value of another type than the description's. */
      bool setProperty(const MetaPropertyNameType& name, const ::crg::core::MetaPropertyBase* pProperty) override;
      bool setProperty(const MetaPropertyInfo* pInfo, const ::crg::core::MetaPropertyBase* pProperty) override;

      /** Removes every cached value; reads go to the algorithm again. */
      void resetMetaPropertyCache();

      /** Rises with every successful write and every cache reset. */
      MTimeType GetMTime() const;

      ~MetaPropertyAlgorithmBase() override;

    protected:
      MetaPropertyAlgorithmBase();

      /** Hands every cached value, in ascending name order, to doSetProperty. */
      void configureAlgorithmByMetaProperties() override;

    private:
      using CacheMapType = std::map<MetaPropertyNameType, MetaPropertyPointer>;

      CacheMapType _propertyCache;
      ::itk::TimeStamp _propertyTime;
    };
  } // namespace algorithm
} // namespace crg

#endif
