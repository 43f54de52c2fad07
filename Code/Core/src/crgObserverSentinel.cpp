/*
 * Ties an observer registration to the lifetime of a sentinel object: construction adds the
 * command and destruction removes it again by its tag.
 */
#include "crgObserverSentinel.h"

#include "crgExceptionObject.h"

namespace crg
{
  namespace core
  {
    ObserverSentinel::Pointer ObserverSentinel::New(itk::Object* pObservedObject, const itk::EventObject& event,
                                                    itk::Command* command)
    {
      if (pObservedObject == nullptr)
      {
        crgGenericDefaultExceptionMacro(<< "Cannot create ObserverSentinel without observed object.");
      }
      Pointer sentinel = new Self(pObservedObject, event, command);
      // The object starts with a reference count of one and the smart pointer adds another;
      // dropping the first leaves the returned pointer as sole owner.
      sentinel->UnRegister();
      return sentinel;
    }

    // The observed object must not be null, which New() checks beforehand.
    ObserverSentinel::ObserverSentinel(itk::Object* pObservedObject, const itk::EventObject& event,
                                       itk::Command* command)
      : _spObservedObject(pObservedObject), _observerTag(pObservedObject->AddObserver(event, command))
    {
    }

    ObserverSentinel::~ObserverSentinel()
    {
      _spObservedObject->RemoveObserver(_observerTag);
    }

    itk::LightObject::Pointer ObserverSentinel::CreateAnother() const
    {
      crgDefaultExceptionMacro(<< "CreateAnother not implemented for ObserverSentinel");
    }
  } // namespace core
} // namespace crg
