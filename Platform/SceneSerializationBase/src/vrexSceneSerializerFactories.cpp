// The built-in serialisers, and the core's enumeration property classes, are
// offered through ITK's object factory while this library is loaded, so that
// scene writing finds the serialisers by class name and scene loading
// recreates the enumerations as instances of their own class.
#include "vrexClassByNameFactory.h"
#include "vrexImageSerializer.h"
#include "vrexPointSetSerializer.h"

#include <vrexRenderingModeProperty.h>
#include <vrexVtkResliceInterpolationProperty.h>

namespace vrex
{
namespace
{
class BuiltInSerializerRegistration
{
public:
  BuiltInSerializerRegistration()
    : m_Factory(ClassByNameFactory::New("Built-in scene serialisers and core property classes"))
  {
    m_Factory->AddClass<ImageSerializer>();
    m_Factory->AddClass<PointSetSerializer>();
    m_Factory->AddClass<RenderingModeProperty>();
    m_Factory->AddClass<VtkResliceInterpolationProperty>();
    itk::ObjectFactoryBase::RegisterFactory(m_Factory, itk::ObjectFactoryEnums::InsertionPosition::INSERT_AT_BACK, 0);
  }
  ~BuiltInSerializerRegistration() { itk::ObjectFactoryBase::UnRegisterFactory(m_Factory); }

private:
  ClassByNameFactory::Pointer m_Factory;
};

const BuiltInSerializerRegistration builtInSerializerRegistration;
} // namespace
} // namespace vrex
