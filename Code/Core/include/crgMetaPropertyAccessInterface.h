#ifndef CRG_META_PROPERTY_ACCESS_INTERFACE_H
#define CRG_META_PROPERTY_ACCESS_INTERFACE_H

namespace crg
{
  namespace core
  {
    /** Typed access to the value of a meta property. */
    template <typename TValue>
    class MetaPropertyAccessInterface
    {
    public:
      using ValueType = TValue;

      virtual const ValueType& getValue() const = 0;
      virtual void setValue(const ValueType& value) = 0;

      virtual ~MetaPropertyAccessInterface() = default;
    };
  } // namespace core
} // namespace crg

#endif
