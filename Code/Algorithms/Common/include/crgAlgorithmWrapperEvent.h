#ifndef CRG_ALGORITHM_WRAPPER_EVENT_H
#define CRG_ALGORITHM_WRAPPER_EVENT_H

#include "crgAlgorithmEvents.h"

#include <memory>

namespace itk
{
  class Object;
}

namespace crg
{
  namespace events
  {
    /** Forwards an event of an algorithm component (optimizer, metric, ...). Owns a copy of the
     * wrapped event. An observer attached with a wrapper of event X receives exactly the wrapper
     * events whose wrapped event matches X. */
    class AlgorithmWrapperEvent : public AlgorithmEvent
    {
    public:
      using Self = AlgorithmWrapperEvent;
      using Superclass = AlgorithmEvent;

      /** Wraps a copy of wrappedEvent (made by its MakeObject); caller is the component that sent
       * it (not owned). The data pointer is null. */
      AlgorithmWrapperEvent(const ::itk::EventObject& wrappedEvent, ::itk::Object* wrappedCaller = nullptr,
                            const std::string& comment = "");
      AlgorithmWrapperEvent(const Self& s);
      ~AlgorithmWrapperEvent() override;

      /** Still owned by the wrapper. */
      const ::itk::EventObject* getWrappedEvent() const;
      ::itk::Object* getWrappedCaller() const;

      /** "AlgorithmWrapperEvent<" + the wrapped event's name + ">". */
      const char* GetEventName() const override;
      bool CheckEvent(const ::itk::EventObject* e) const override;
      ::itk::EventObject* MakeObject() const override;
      void Print(std::ostream& os) const override;

      Self& operator=(const Self&) = delete;

    private:
      ::itk::Object* _pWrappedCaller;
      std::unique_ptr<::itk::EventObject> _spWrappedEvent;
      std::string _eventName;
    };
  } // namespace events
} // namespace crg

#endif
