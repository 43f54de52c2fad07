#ifndef CRG_META_PROPERTY_INFO_H
#define CRG_META_PROPERTY_INFO_H

#include <itkLightObject.h>

#include <string>
#include <typeinfo>

namespace crg
{
  namespace algorithm
  {
    /** Description of one algorithm parameter: name (case-sensitive), value type, readable and
     * writable. Immutable after New(). */
    class MetaPropertyInfo : public ::itk::LightObject
    {
    public:
      using Self = MetaPropertyInfo;
      using Superclass = ::itk::LightObject;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      const char* GetNameOfClass() const override;

      static Pointer New(const std::string& name, const std::type_info& typeInfo, bool isReadable,
                         bool isWritable);

      const std::string& getName() const;
      const std::type_info& getTypeInfo() const;
      /** The type's name() text as the run time reports it. */
      const char* getTypeName() const;
      bool isReadable() const;
      bool isWritable() const;

      /** A new description with equal name, type and flags. */
      ::itk::LightObject::Pointer CreateAnother() const override;

      MetaPropertyInfo(const Self&) = delete;
      Self& operator=(const Self&) = delete;

    protected:
      MetaPropertyInfo(const std::string& name, const std::type_info& typeInfo, bool isReadable, bool isWritable);
      ~MetaPropertyInfo() override;

      void PrintSelf(std::ostream& os, ::itk::Indent indent) const override;

    private:
      const std::string _name;
      const std::type_info& _typeInfo;
      const bool _isReadable;
      const bool _isWritable;
    };
  } // namespace algorithm
} // namespace crg

#endif
