/*
 * Wraps a single value of type T as a property, so that code holding a BaseProperty can compare,
 * assign, clone and print it without knowing T. The traits supply the class name for each T, which
 * feeds both the name and the hierarchy queries. Changes made through SetValue are reported with
 * Modified(), while New, the copy constructor and Assign write the member directly.
 */
#ifndef VREXGENERICPROPERTY_H
#define VREXGENERICPROPERTY_H

#include "vrexBaseProperty.h"
#include "vrexPoint.h"
#include "vrexVector.h"

#include <locale>
#include <sstream>

namespace vrex
{
// Class names of the generic property instances.
template <class T>
struct GenericPropertyTraits
{
  // Used for every T without a specialisation below, so two such types report the same class name.
  static const char* Name() { return "GenericProperty"; }
};
template <>
struct GenericPropertyTraits<bool>
{
  static const char* Name() { return "BoolProperty"; }
};
template <>
struct GenericPropertyTraits<int>
{
  static const char* Name() { return "IntProperty"; }
};
template <>
struct GenericPropertyTraits<unsigned int>
{
  static const char* Name() { return "UIntProperty"; }
};
template <>
struct GenericPropertyTraits<float>
{
  static const char* Name() { return "FloatProperty"; }
};
template <>
struct GenericPropertyTraits<double>
{
  static const char* Name() { return "DoubleProperty"; }
};
template <>
struct GenericPropertyTraits<Vector3D>
{
  static const char* Name() { return "Vector3DProperty"; }
};
template <>
struct GenericPropertyTraits<Point3D>
{
  static const char* Name() { return "Point3dProperty"; }
};

// A property holding one value of type T (copyable, operator==, operator<<).
// SetValue calls Modified() only when the value changes. The text form is
// written with operator<< in the "C" locale.
template <class T>
class VREXCORE_EXPORT GenericProperty : public BaseProperty
{
public:
  using Self = GenericProperty;
  using Superclass = BaseProperty;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  using ValueType = T;

  static const char* GetStaticNameOfClass() { return GenericPropertyTraits<T>::Name(); }
  const char* GetNameOfClass() const override { return GenericPropertyTraits<T>::Name(); }
  static std::vector<std::string> GetStaticClassHierarchy()
  {
    std::vector<std::string> hierarchy = BaseProperty::GetStaticClassHierarchy();
    // The own name goes in front, so the list runs from the most derived class to its bases.
    hierarchy.insert(hierarchy.begin(), GetStaticNameOfClass());
    return hierarchy;
  }
  std::vector<std::string> GetClassHierarchy() const override { return GetStaticClassHierarchy(); }

  vrexNewMacro(Self);
  static Pointer New(const T& value)
  {
    Pointer property = New();
    property->m_Value = value;
    return property;
  }
  vrexCloneMacro(Self);

  virtual void SetValue(const T& value)
  {
    // Needs only operator== from T. A floating-point NaN never equals itself, so setting NaN again
    // still counts as a change, whereas setting -0.0 over 0.0 does not.
    if (!(value == m_Value))
    {
      m_Value = value;
      this->Modified();
    }
  }
  virtual T GetValue() const { return m_Value; }

  std::string GetValueAsString() const override
  {
    std::ostringstream stream;
    // Keeps the text independent of the global locale: 1234.5 gives "1234.5", never a decimal
    // comma or digit grouping. Default stream precision applies, so the double 0.1234567 gives
    // "0.123457".
    stream.imbue(std::locale::classic());
    stream << m_Value;
    return stream.str();
  }

protected:
  GenericProperty()
    : m_Value()
  {
  }
  GenericProperty(const GenericProperty& other)
    : BaseProperty(other)
    , m_Value(other.m_Value)
  {
  }
  ~GenericProperty() override = default;

  bool IsEqual(const BaseProperty& other) const override
  {
    // The cast is unchecked: other must really be a GenericProperty of the same T.
    return m_Value == static_cast<const Self&>(other).m_Value;
  }
  // Has the same precondition as IsEqual and does not call Modified() itself.
  void Assign(const BaseProperty& other) override { m_Value = static_cast<const Self&>(other).m_Value; }

  T m_Value;
};

using BoolProperty = GenericProperty<bool>;
using IntProperty = GenericProperty<int>;
using UIntProperty = GenericProperty<unsigned int>;
using FloatProperty = GenericProperty<float>;
using DoubleProperty = GenericProperty<double>;
using Vector3DProperty = GenericProperty<Vector3D>;
using Point3dProperty = GenericProperty<Point3D>;
using Point3DProperty = Point3dProperty;

// Instantiated once, in libVrexCore.
extern template class GenericProperty<bool>;
// These declarations suppress implicit instantiation in including code, so each one needs a
// matching explicit instantiation in the library.
extern template class GenericProperty<int>;
extern template class GenericProperty<unsigned int>;
extern template class GenericProperty<float>;
extern template class GenericProperty<double>;
extern template class GenericProperty<Vector3D>;
extern template class GenericProperty<Point3D>;
} // namespace vrex

#endif
