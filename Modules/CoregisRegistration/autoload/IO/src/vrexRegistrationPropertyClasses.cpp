// The registration module's enumeration properties are made creatable by
// class name while this module is loaded, so that a loaded scene gives them
// back as instances of their own class (the display reads them only so).
#include <vrexClassByNameFactory.h>
#include <vrexRegEvalStyleProperty.h>
#include <vrexRegEvalWipeStyleProperty.h>
#include <vrexRegVisColorStyleProperty.h>
#include <vrexRegVisDirectionProperty.h>
#include <vrexRegVisStyleProperty.h>

namespace vrex
{
  namespace
  {
    class RegistrationPropertyClassRegistration
    {
    public:
      RegistrationPropertyClassRegistration()
        : m_Factory(ClassByNameFactory::New("Enumeration properties of the registration module"))
      {
        m_Factory->AddClass<RegVisStyleProperty>();
        m_Factory->AddClass<RegVisDirectionProperty>();
        m_Factory->AddClass<RegVisColorStyleProperty>();
        m_Factory->AddClass<RegEvalStyleProperty>();
        m_Factory->AddClass<RegEvalWipeStyleProperty>();
        // At the front, so that the serialiser factory of this module stays
        // the last of ITK's list whatever the order of static initialisation.
        itk::ObjectFactoryBase::RegisterFactory(m_Factory, itk::ObjectFactoryEnums::InsertionPosition::INSERT_AT_FRONT,
                                                0);
      }
      ~RegistrationPropertyClassRegistration() { itk::ObjectFactoryBase::UnRegisterFactory(m_Factory); }

    private:
      ClassByNameFactory::Pointer m_Factory;
    };

    const RegistrationPropertyClassRegistration propertyClassRegistration;
  } // namespace
} // namespace vrex
