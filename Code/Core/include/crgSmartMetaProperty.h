/*
 * Wraps a pointer to an ITK object as a property that is read and set by its exact pointer type,
 * or read as a plain itk::LightObject pointer. A smart pointer member keeps the object alive while
 * a raw copy of the same address serves the getters; the constructor and setValue write both
 * together. Cloning makes a new property around the same object, so setValue on one copy leaves
 * the others unchanged.
 */
#ifndef CRG_SMART_META_PROPERTY_H
#define CRG_SMART_META_PROPERTY_H

#include "crgMetaPropertyAccessInterface.h"
#include "crgMetaPropertyBase.h"
#include "crgMetaPropertyLightPointerAccessInterface.h"

#include <type_traits>

namespace crg
{
  namespace core
  {
    /** Meta property holding a counted reference to an ITK light object; its
     * value type is the raw pointer type. Copies share the object.
     */
    template <typename TClass>
    class SmartMetaProperty : public MetaPropertyBase,
                              public MetaPropertyAccessInterface<TClass*>,
                              public MetaPropertyLightPointerAccessInterface
    {
    public:
      using Self = SmartMetaProperty<TClass>;
      using Superclass = MetaPropertyBase;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;
      using ValueType = TClass*;

      itkTypeMacro(SmartMetaProperty, MetaPropertyBase);

      static Pointer New(TClass* pValue)
      {
        // The new object starts with a count of 1 and this smart pointer raises it to 2;
        // UnRegister brings it back to 1, without which the property would never be deleted.
        Pointer property = new Self(pValue);
        property->UnRegister();
        return property;
      }

      /** The held raw pointer (possibly null). */
      const ValueType& getValue() const override { return _pRaw; }
      void setValue(const ValueType& pValue) override
      {
        // Releases the old object, which is destroyed here if this was its last reference.
        _spValue = pValue;
        _pRaw = pValue;
      }

      bool getUntypedValue(itk::LightObject*& pValue) const override
      {
        // Dropping const lets a property of a const class fill the non-const parameter; a null
        // pointer also counts as success.
        pValue = const_cast<std::remove_const_t<TClass>*>(_pRaw);
        return true;
      }
      bool getUntypedValue(const itk::LightObject*& pValue) const override
      {
        pValue = _pRaw;
        return true;
      }

      // Names the declared pointer type, not the held object's dynamic class, so null works too.
      const char* getMetaPropertyTypeName() const override { return typeid(ValueType).name(); }
      const std::type_info& getMetaPropertyTypeInfo() const override { return typeid(ValueType); }

      itk::LightObject::Pointer CreateAnother() const override { return New(_pRaw).GetPointer(); }

      SmartMetaProperty(const Self&) = delete;
      Self& operator=(const Self&) = delete;

    protected:
      explicit SmartMetaProperty(TClass* pValue) : _spValue(pValue), _pRaw(pValue) {}
      ~SmartMetaProperty() override = default;

      itk::LightObject::Pointer InternalClone() const override { return New(_pRaw).GetPointer(); }

      void PrintSelf(std::ostream& os, itk::Indent indent) const override
      {
        os << indent << "SmartMetaProperty [" << this->getMetaPropertyTypeName() << "]: " << std::endl;
        if (_spValue.IsNotNull())
        {
          _spValue->Print(os, indent.GetNextIndent());
        }
        else
        {
          os << indent.GetNextIndent() << "(null)";
        }
        os << std::endl;
      }

    private:
      itk::SmartPointer<TClass> _spValue;
      // Mirrors _spValue, so that getValue can hand out a reference.
      TClass* _pRaw;
    };
  } // namespace core
} // namespace crg

#endif
