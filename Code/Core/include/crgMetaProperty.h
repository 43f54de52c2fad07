/*
 * Wraps one copyable value in a reference-counted ITK object, to be handled through the
 * type-erased base or read and changed through the typed access interface. New copies the value
 * in, and cloning goes through New too, so a clone changes independently; if the value is a
 * pointer, both still share its target.
 */
#ifndef CRG_META_PROPERTY_H
#define CRG_META_PROPERTY_H

#include "crgMetaPropertyAccessInterface.h"
#include "crgMetaPropertyBase.h"

#include "itkObjectFactory.h"

#include <ostream>
#include <type_traits>
#include <utility>

namespace crg
{
  namespace core
  {
    namespace detail
    {
      template <typename T, typename = void>
      struct IsStreamable : std::false_type
      {
      };
      // Chosen only when writing a const T to a stream compiles; otherwise substitution drops it
      // and the primary template answers false.
      template <typename T>
      struct IsStreamable<T, std::void_t<decltype(std::declval<std::ostream&>() << std::declval<const T&>())>>
        : std::true_type
      {
      };
    } // namespace detail

    /** Meta property holding one value of TValue by value. */
    template <typename TValue>
    class MetaProperty : public MetaPropertyBase, public MetaPropertyAccessInterface<TValue>
    {
    public:
      using Self = MetaProperty<TValue>;
      using Superclass = MetaPropertyBase;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;
      using ValueType = TValue;

      itkTypeMacro(MetaProperty, MetaPropertyBase);

      static Pointer New(const ValueType& value)
      {
        Pointer property = new Self(value);
        // The new object starts with a count of 1 and the smart pointer raises it to 2; without
        // this release the property would never be freed.
        property->UnRegister();
        return property;
      }

      const ValueType& getValue() const override { return _value; }
      void setValue(const ValueType& value) override { _value = value; }

      const char* getMetaPropertyTypeName() const override { return typeid(ValueType).name(); }
      const std::type_info& getMetaPropertyTypeInfo() const override { return typeid(ValueType); }

      // Carries the current value over, since there is no default constructor.
      itk::LightObject::Pointer CreateAnother() const override { return New(_value).GetPointer(); }

      MetaProperty(const Self&) = delete;
      Self& operator=(const Self&) = delete;

    protected:
      explicit MetaProperty(const ValueType& value) : _value(value) {}
      ~MetaProperty() override = default;

      itk::LightObject::Pointer InternalClone() const override { return New(_value).GetPointer(); }

      void PrintSelf(std::ostream& os, itk::Indent indent) const override
      {
        os << indent << "MetaProperty [" << this->getMetaPropertyTypeName() << "]: " << std::endl;
        // Needs to be decided at compile time: a plain if would still compile the output below for
        // types without a stream operator.
        if constexpr (detail::IsStreamable<ValueType>::value)
        {
          os << indent.GetNextIndent() << _value << std::endl;
        }
        else
        {
          os << indent.GetNextIndent() << "[UNKNOWN_PRINT_CHARACTERISTICS]" << std::endl;
        }
      }

    private:
      ValueType _value;
    };
  } // namespace core
} // namespace crg

#endif
