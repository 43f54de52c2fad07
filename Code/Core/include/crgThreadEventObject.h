#ifndef CRG_THREAD_EVENT_OBJECT_H
#define CRG_THREAD_EVENT_OBJECT_H

#include "crgEventObject.h"

namespace crg
{
  namespace core
  {
    /** A framework event bound to a thread number. An observer attached with
     * thread number -1 receives the thread events of every thread, one attached
     * with another number only those of that thread.
     */
    class ThreadEventObject : public EventObject
    {
    public:
      using Self = ThreadEventObject;
      using Superclass = EventObject;

      explicit ThreadEventObject(int threadID = -1, void* pData = nullptr, const std::string& comment = "");
      ThreadEventObject(const Self& s);
      ~ThreadEventObject() override;

      int getThreadID() const { return _threadID; }

      itk::EventObject* MakeObject() const override;
      void Print(std::ostream& os) const override;
      const char* GetEventName() const override;
      bool CheckEvent(const itk::EventObject* e) const override;

      Self& operator=(const Self&) = delete;

    private:
      int _threadID;
    };
  } // namespace core
} // namespace crg

#endif
