#ifndef CRG_OBSERVER_SENTINEL_H
#define CRG_OBSERVER_SENTINEL_H

#include "itkCommand.h"
#include "itkObject.h"

namespace crg
{
  namespace core
  {
    /** Ties an observer registration to its own lifetime: New() attaches the
     * command to the object, destruction removes it again.
     */
    class ObserverSentinel : public itk::Object
    {
    public:
      using Self = ObserverSentinel;
      using Superclass = itk::Object;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(ObserverSentinel, itk::Object);

      /** The observed object must not be null. */
      static Pointer New(itk::Object* pObservedObject, const itk::EventObject& event, itk::Command* command);

      unsigned long getObserverTage() const { return _observerTag; }

      /** Raises: a sentinel cannot be made without object, event and command. */
      itk::LightObject::Pointer CreateAnother() const override;

      ObserverSentinel(const Self&) = delete;
      Self& operator=(const Self&) = delete;

    protected:
      ObserverSentinel(itk::Object* pObservedObject, const itk::EventObject& event, itk::Command* command);
      ~ObserverSentinel() override;

    private:
      itk::Object::Pointer _spObservedObject;
      unsigned long _observerTag;
    };
  } // namespace core
} // namespace crg

#endif
