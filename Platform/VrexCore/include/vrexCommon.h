#ifndef VREXCOMMON_H
#define VREXCOMMON_H

#include <itkLightObject.h>
#include <itkObjectFactory.h>
#include <itkSmartPointer.h>

#include "vrexCoreExports.h"

#include <atomic>
#include <string>
#include <type_traits>
#include <vector>

namespace vrex
{
namespace detail
{
template <class T, class = void>
struct HasStaticClassHierarchy : std::false_type
{
};
template <class T>
struct HasStaticClassHierarchy<T, std::void_t<decltype(T::GetStaticClassHierarchy())>> : std::true_type
{
};

// Class names of Super and its toolkit bases (empty for a non-toolkit base
// such as itk::Object).
template <class Super>
std::vector<std::string> ClassHierarchyOf()
{
  if constexpr (HasStaticClassHierarchy<Super>::value)
    return Super::GetStaticClassHierarchy();
  else
    return {};
}

// One step of vrexThreadSafeUnRegisterMacro: true when the caller must
// delete the object now.
VREXCORE_EXPORT bool ReleaseReference(const itk::LightObject* object, std::atomic<int>& count) noexcept;
} // namespace detail
} // namespace vrex

// Object-model typedefs and class names of a toolkit class (an itk::Object):
// Self, Superclass, Pointer, ConstPointer, GetNameOfClass(),
// GetStaticNameOfClass() and the virtual GetClassHierarchy() (own name
// first, then the toolkit bases). Place it in a public section.
#define vrexClassMacro(className, SuperClassName)                                                                      \
  using Self = className;                                                                                              \
  using Superclass = SuperClassName;                                                                                   \
  using Pointer = itk::SmartPointer<Self>;                                                                             \
  using ConstPointer = itk::SmartPointer<const Self>;                                                                  \
  static const char* GetStaticNameOfClass() { return #className; }                                                     \
  const char* GetNameOfClass() const override { return #className; }                                                   \
  static std::vector<std::string> GetStaticClassHierarchy()                                                            \
  {                                                                                                                    \
    std::vector<std::string> hierarchy = vrex::detail::ClassHierarchyOf<SuperClassName>();                             \
    hierarchy.insert(hierarchy.begin(), #className);                                                                   \
    return hierarchy;                                                                                                  \
  }                                                                                                                    \
  virtual std::vector<std::string> GetClassHierarchy() const { return Self::GetStaticClassHierarchy(); }

// New() that asks ITK's object factory for an override first, and
// CreateAnother(). Unlike itkNewMacro it defines no Clone(): Clone() comes
// from vrexCloneMacro in this class or the nearest base that uses it (a
// class with itkNewMacro would get a Clone() that answers null when the
// cloning base copies as its own class).
#define vrexNewMacro(className)                                                                                        \
  itkSimpleNewMacro(className);                                                                                        \
  itkCreateAnotherMacro(className)

// New(arg) for classes without a default constructor (no factory look-up).
#define vrexNewMacro1Param(className, type)                                                                            \
  static Pointer New(type _arg)                                                                                        \
  {                                                                                                                    \
    Pointer smartPtr = new className(_arg);                                                                            \
    smartPtr->UnRegister();                                                                                            \
    return smartPtr;                                                                                                   \
  }

#define vrexNewMacro2Param(className, typea, typeb)                                                                    \
  static Pointer New(typea _arga, typeb _argb)                                                                         \
  {                                                                                                                    \
    Pointer smartPtr = new className(_arga, _argb);                                                                    \
    smartPtr->UnRegister();                                                                                            \
    return smartPtr;                                                                                                   \
  }

// Clone(): a deep copy made by the (protected) copy constructor. Subclasses
// that do not repeat the macro clone as this class. Place it in a public
// section.
#define vrexCloneMacro(className)                                                                                      \
  Pointer Clone() const                                                                                                \
  {                                                                                                                    \
    itk::LightObject::Pointer copy = this->InternalClone();                                                            \
    return Pointer(static_cast<className*>(copy.GetPointer()));                                                        \
  }                                                                                                                    \
  itk::LightObject::Pointer InternalClone() const override                                                             \
  {                                                                                                                    \
    itk::LightObject::Pointer copy = new className(*this);                                                             \
    copy->UnRegister();                                                                                                \
    return copy;                                                                                                       \
  }

// ITK decides "last reference" in UnRegister with a check and a separate
// decrement, so two threads that drop the last two references at once can
// delete the object without sending DeleteEvent, and vrex::WeakPointer would
// keep a dangling pointer. This UnRegister decides it atomically and sends
// DeleteEvent (with the count still 1, so a WeakPointer::Lock in another
// thread may still take a reference and keep the object alive) before it
// deletes. Toolkit classes that are observed by weak pointers use it.
#define vrexThreadSafeUnRegisterMacro()                                                                                \
  void UnRegister() const noexcept override                                                                            \
  {                                                                                                                    \
    if (vrex::detail::ReleaseReference(this, this->m_ReferenceCount))                                                  \
      delete this;                                                                                                     \
  }

#endif
