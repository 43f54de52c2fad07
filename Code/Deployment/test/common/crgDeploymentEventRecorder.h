#ifndef CRG_DEPLOYMENT_EVENT_RECORDER_H
#define CRG_DEPLOYMENT_EVENT_RECORDER_H

#include <functional>
#include <string>
#include <vector>

#include <itkCommand.h>


namespace crg
{
  namespace deployment
  {
    namespace testing
    {
      /** Observer that records every framework event it receives: the event
       * name, the comment and the data pointer. An optional reaction runs
       * after recording (to let an observer throw). */
      class EventRecorder : public itk::Command
      {
      public:
        using Self = EventRecorder;
        using Pointer = itk::SmartPointer<Self>;
        itkNewMacro(Self);

        struct Record
        {
          std::string name;
          std::string comment;
          void* data;
        };

        void Execute(itk::Object* caller, const itk::EventObject& event) override;
        void Execute(const itk::Object* caller, const itk::EventObject& event) override;

        std::vector<Record> records;
        std::function<void(const Record&)> reaction;

        /** Comments of the recorded events of one name, sorted. */
        std::vector<std::string> sortedComments(const std::string& eventName) const;

      protected:
        EventRecorder() = default;
      };
    }
  }
}

#endif
