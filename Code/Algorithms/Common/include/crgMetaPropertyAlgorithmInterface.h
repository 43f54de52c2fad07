#ifndef CRG_META_PROPERTY_ALGORITHM_INTERFACE_H
#define CRG_META_PROPERTY_ALGORITHM_INTERFACE_H

#include "crgMetaPropertyBase.h"
#include "crgMetaPropertyInfo.h"

#include <string>
#include <vector>

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Facet through which a generic settings UI lists, reads and writes an algorithm's
       * parameters as named, typed meta properties. Stateless. */
      class MetaPropertyAlgorithmInterface
      {
      public:
        using MetaPropertyPointer = ::crg::core::MetaPropertyBase::Pointer;
        using MetaPropertyNameType = std::string;
        using MetaPropertyVectorType = std::vector<MetaPropertyInfo::ConstPointer>;

        /** The description with that name, or null. */
        virtual MetaPropertyInfo::ConstPointer getPropertyInfo(const MetaPropertyNameType& name) const = 0;
        /** All descriptions. */
        virtual MetaPropertyVectorType getPropertyInfos() const = 0;
        virtual MetaPropertyPointer getProperty(const MetaPropertyNameType& name) const = 0;
        virtual MetaPropertyPointer getProperty(const MetaPropertyInfo* pInfo) const = 0;
        virtual bool setProperty(const MetaPropertyNameType& name, const ::crg::core::MetaPropertyBase* pProperty) = 0;
        virtual bool setProperty(const MetaPropertyInfo* pInfo, const ::crg::core::MetaPropertyBase* pProperty) = 0;

        virtual ~MetaPropertyAlgorithmInterface() = default;

      protected:
        /** Fills infos with one description per parameter. */
        virtual void compileInfos(MetaPropertyVectorType& infos) const = 0;
        /** Applies the written values to the algorithm. */
        virtual void configureAlgorithmByMetaProperties() = 0;
        /** Reads the parameter's current value from the algorithm's components as a new property. */
        virtual MetaPropertyPointer doGetProperty(const MetaPropertyNameType& name) const = 0;
        /** Writes the value into the algorithm's components. */
        virtual void doSetProperty(const MetaPropertyNameType& name, const ::crg::core::MetaPropertyBase* pProperty) = 0;

        MetaPropertyAlgorithmInterface() = default;
        MetaPropertyAlgorithmInterface(const MetaPropertyAlgorithmInterface&) = delete;
        MetaPropertyAlgorithmInterface& operator=(const MetaPropertyAlgorithmInterface&) = delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
