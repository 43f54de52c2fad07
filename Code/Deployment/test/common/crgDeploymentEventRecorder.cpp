/*
 * Records observed events so that tests can look up their names, comments and data pointers
 * afterwards.
 */
#include "crgDeploymentEventRecorder.h"

#include <algorithm>

#include "crgEventObject.h"

namespace crg
{
  namespace deployment
  {
    namespace testing
    {
      void EventRecorder::Execute(itk::Object* caller, const itk::EventObject& event)
      {
        Execute(static_cast<const itk::Object*>(caller), event);
      }

      void EventRecorder::Execute(const itk::Object*, const itk::EventObject& event)
      {
        // Events from outside the framework are recorded too, with an empty comment and null data.
        const auto* frameworkEvent = dynamic_cast<const crg::core::EventObject*>(&event);
        Record record{event.GetEventName(), frameworkEvent ? frameworkEvent->getComment() : std::string(),
                      frameworkEvent ? frameworkEvent->getData() : nullptr};
        records.push_back(record);
        if (reaction)
        {
          // The reaction gets the local copy, which stays valid even if nested events make the
          // vector reallocate.
          reaction(record);
        }
      }

      std::vector<std::string> EventRecorder::sortedComments(const std::string& eventName) const
      {
        std::vector<std::string> comments;
        for (const auto& record : records)
        {
          if (record.name == eventName)
          {
            comments.push_back(record.comment);
          }
        }
        // Sorting frees comparisons from the order in which the events arrived.
        std::sort(comments.begin(), comments.end());
        return comments;
      }
    }
  }
}
