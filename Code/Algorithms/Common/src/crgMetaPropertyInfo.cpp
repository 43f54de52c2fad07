/*
 * Describes one property of an algorithm by name, value type and access rights. The values are
 * fixed at construction and there are no setters; MetaPropertyAlgorithmBase checks requests
 * against them.
 */
#include "crgMetaPropertyInfo.h"

namespace crg
{
  namespace algorithm
  {
    const char* MetaPropertyInfo::GetNameOfClass() const
    {
      return "MetaPropertyInfo";
    }

    MetaPropertyInfo::Pointer MetaPropertyInfo::New(const std::string& name, const std::type_info& typeInfo,
                                                    bool isReadable, bool isWritable)
    {
      Pointer result = new Self(name, typeInfo, isReadable, isWritable);
      // A new LightObject starts with a reference count of 1 and the smart pointer raises it to 2;
      // this call brings it back to 1, so the object is deleted with its last smart pointer.
      result->UnRegister();
      return result;
    }

    MetaPropertyInfo::MetaPropertyInfo(const std::string& name, const std::type_info& typeInfo, bool isReadable,
                                       bool isWritable)
      : _name(name), _typeInfo(typeInfo), _isReadable(isReadable), _isWritable(isWritable)
    {
    }

    MetaPropertyInfo::~MetaPropertyInfo() = default;

    const std::string& MetaPropertyInfo::getName() const
    {
      return _name;
    }

    // The reference stays valid, as type_info objects live until the program ends.
    const std::type_info& MetaPropertyInfo::getTypeInfo() const
    {
      return _typeInfo;
    }

    // The text depends on the compiler and suits messages; compare getTypeInfo instead.
    const char* MetaPropertyInfo::getTypeName() const
    {
      return _typeInfo.name();
    }

    bool MetaPropertyInfo::isReadable() const
    {
      return _isReadable;
    }

    bool MetaPropertyInfo::isWritable() const
    {
      return _isWritable;
    }

    ::itk::LightObject::Pointer MetaPropertyInfo::CreateAnother() const
    {
      // Passes on all four values, since an info cannot be built without them.
      return New(_name, _typeInfo, _isReadable, _isWritable).GetPointer();
    }

    void MetaPropertyInfo::PrintSelf(std::ostream& os, ::itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "Name:     " << _name << std::endl;
      os << indent << "Type:     " << _typeInfo.name() << std::endl;
      os << indent << "Readable: " << _isReadable << std::endl;
      os << indent << "Writable: " << _isWritable << std::endl;
    }
  } // namespace algorithm
} // namespace crg
