#ifndef VREXCLASSBYNAMEFACTORY_H
#define VREXCLASSBYNAMEFACTORY_H

#include "vrexSceneSerializationBaseExports.h"

#include <itkCreateObjectFunction.h>
#include <itkObjectFactoryBase.h>

#include <string>

namespace vrex
{
// An object of the class registered under the name with ITK's object
// factories, or null. ITK's CreateInstance hands its object out with a
// reference the caller gives back (itkNewMacro's New does so); the smart
// pointer returned holds the caller's only one.
inline itk::LightObject::Pointer CreateInstanceByClassName(const std::string& name)
{
  itk::LightObject::Pointer instance = itk::ObjectFactoryBase::CreateInstance(name.c_str());
  if (instance)
    instance->UnRegister();
  return instance;
}

// An ITK object factory that makes classes creatable by their own class
// name, so that scene loading can recreate, for example, enumeration
// properties as instances of their class. Register it with
// itk::ObjectFactoryBase::RegisterFactory and unregister it when the library
// that defines the classes goes away.
//
// The classes' New() may itself ask the object factory (vrexNewMacro): the
// creation function answers null while it is already creating, so New()
// falls back to constructing the class directly instead of recursing.
class VREXSCENESERIALIZATIONBASE_EXPORT ClassByNameFactory : public itk::ObjectFactoryBase
{
public:
  using Self = ClassByNameFactory;
  using Superclass = itk::ObjectFactoryBase;
  using Pointer = itk::SmartPointer<Self>;
  itkTypeMacro(ClassByNameFactory, itk::ObjectFactoryBase);
  static Pointer New(const std::string& description);

  const char* GetITKSourceVersion() const override;
  const char* GetDescription() const override;

  // TClass needs GetStaticNameOfClass() and New().
  template <class TClass>
  void AddClass()
  {
    RegisterOverride(TClass::GetStaticNameOfClass(), TClass::GetStaticNameOfClass(), m_Description.c_str(), true,
                     GuardedCreateFunction<TClass>::New());
  }

protected:
  explicit ClassByNameFactory(const std::string& description);
  ~ClassByNameFactory() override;

private:
  // True while this thread is inside a creation function of this kind.
  static bool& Creating();

  template <class TClass>
  class GuardedCreateFunction : public itk::CreateObjectFunctionBase
  {
  public:
    using Self = GuardedCreateFunction;
    using Pointer = itk::SmartPointer<Self>;
    itkFactorylessNewMacro(Self);

    itk::LightObject::Pointer CreateObject() override
    {
      bool& creating = Creating();
      if (creating)
        return nullptr;
      creating = true;
      struct Reset
      {
        bool& flag;
        ~Reset() { flag = false; }
      } reset{ creating };
      return TClass::New().GetPointer();
    }
  };

  std::string m_Description;
};
} // namespace vrex

#endif
