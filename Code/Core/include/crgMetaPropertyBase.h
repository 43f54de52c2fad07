#ifndef CRG_META_PROPERTY_BASE_H
#define CRG_META_PROPERTY_BASE_H

#include "itkLightObject.h"

#include <typeinfo>

namespace crg
{
  namespace core
  {
    /** A reference-counted, type-erased holder of one value that knows the
     * run-time type of what it holds. */
    class MetaPropertyBase : public itk::LightObject
    {
    public:
      using Self = MetaPropertyBase;
      using Superclass = itk::LightObject;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(MetaPropertyBase, itk::LightObject);

      /** The platform's run-time name of the held type. */
      virtual const char* getMetaPropertyTypeName() const = 0;
      virtual const std::type_info& getMetaPropertyTypeInfo() const = 0;

      MetaPropertyBase(const Self&) = delete;
      Self& operator=(const Self&) = delete;

    protected:
      MetaPropertyBase() = default;
      ~MetaPropertyBase() override = default;

      void PrintSelf(std::ostream& os, itk::Indent indent) const override;
    };
  } // namespace core
} // namespace crg

#endif
