/*
 * Checks how framework events pass through ITK's observer mechanism and how two helpers around ITK
 * objects behave. The routing test sends one fixed list of events to a subject observed under
 * different event types and compares the number of calls. The others cover copying and printing of
 * events, ObserverSentinel, whose lifetime bounds an observation, and ModificationTimeValidator,
 * whose time moves with the object it watches. CountingCommand serves as the probe wherever calls
 * have to be counted.
 */
#include "crgEventObject.h"
#include "crgExceptionObject.h"
#include "crgModificationTimeValidator.h"
#include "crgObserverSentinel.h"
#include "crgTaskBatchEvent.h"
#include "crgThreadEventObject.h"

#include "itkCommand.h"

#include <gtest/gtest.h>

#include <memory>

using namespace crg::core;

namespace
{
  /** Counts the events it receives and remembers the last one's comment. */
  class CountingCommand : public itk::Command
  {
  public:
    using Self = CountingCommand;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);

    void Execute(itk::Object*, const itk::EventObject& event) override
    {
      ++count;
      // An event of another family, such as itk::ModifiedEvent, is counted but leaves lastComment
      // as it was.
      if (const auto* e = dynamic_cast<const EventObject*>(&event))
      {
        lastComment = e->getComment();
      }
    }
    // ITK takes this overload when the event is invoked on a const object. The cast only selects
    // the overload above, which ignores its caller, so that counting stays in one place.
    void Execute(const itk::Object* caller, const itk::EventObject& event) override
    {
      Execute(const_cast<itk::Object*>(caller), event);
    }

    int count = 0;
    std::string lastComment;
  };

  // Differs from its base in nothing but its type, to show that an observer of the base class also
  // receives subclasses.
  class DerivedBatchEvent : public crg::events::TaskBatchEvent
  {
  public:
    using crg::events::TaskBatchEvent::TaskBatchEvent;
  };
} // namespace

TEST(EventObject, ObserverRouting)
{
  struct RoutingCase
  {
    const char* name;
    // Held by pointer to the base class, since storing the events by value would slice off the
    // type that routing depends on.
    std::shared_ptr<itk::EventObject> observed;
    int expectedCalls;
  };
  int data = 0;
  // Events sent, in this order, to every observer below.
  std::vector<std::shared_ptr<itk::EventObject>> sent = {
    std::make_shared<EventObject>(&data, "plain"),
    std::make_shared<ThreadEventObject>(3, nullptr, "thread 3"),
    std::make_shared<ThreadEventObject>(4, nullptr, "thread 4"),
    std::make_shared<crg::events::TaskBatchEvent>(nullptr, "batch"),
    std::make_shared<DerivedBatchEvent>(nullptr, "derived batch"),
    std::make_shared<itk::ModifiedEvent>(),
  };
  // Of the six events sent, five belong to the EventObject family and only AnyEvent also matches
  // the ModifiedEvent. Thread ID -1 stands for every thread and gets both thread events, 3 gets
  // its own one, and 7 gets none. TaskBatchEvent gets itself and its subclass.
  const std::vector<RoutingCase> cases = {
    { "EventObject", std::make_shared<EventObject>(), 5 },
    { "ThreadEventObject(-1)", std::make_shared<ThreadEventObject>(-1), 2 },
    { "ThreadEventObject(3)", std::make_shared<ThreadEventObject>(3), 1 },
    { "ThreadEventObject(7)", std::make_shared<ThreadEventObject>(7), 0 },
    { "TaskBatchEvent", std::make_shared<crg::events::TaskBatchEvent>(), 2 },
    { "AnyEvent", std::make_shared<itk::AnyEvent>(), 6 },
  };
  for (const RoutingCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    // Each case has its own subject and command, so the count starts at 0 and no other observer
    // takes part.
    itk::Object::Pointer subject = itk::Object::New();
    CountingCommand::Pointer command = CountingCommand::New();
    // ITK stores its own copy of the observed event and asks that copy whether an incoming event
    // matches. The observed side thus decides, through its type and, for thread events, its ID.
    subject->AddObserver(*c.observed, command);
    for (const auto& event : sent)
    {
      subject->InvokeEvent(*event);
    }
    EXPECT_EQ(c.expectedCalls, command->count);
  }
}

TEST(EventObject, NamesCopiesAndPrint)
{
  int data = 0;
  const EventObject event(&data, "abc");
  EXPECT_STREQ("crg::EventObject", event.GetEventName());
  // MakeObject hands over a new object that the caller has to delete.
  std::unique_ptr<itk::EventObject> copy(event.MakeObject());
  const auto* typedCopy = dynamic_cast<const EventObject*>(copy.get());
  ASSERT_NE(nullptr, typedCopy);
  EXPECT_EQ("abc", typedCopy->getComment());
  // The copy carries the same address; the data behind it is not duplicated.
  EXPECT_EQ(&data, typedCopy->getData());

  std::ostringstream printed;
  event.Print(printed);
  // The notation of an address depends on the standard library, so the expected text is produced
  // by a stream too.
  std::ostringstream pointer;
  pointer << static_cast<void*>(&data);
  EXPECT_NE(std::string::npos, printed.str().find("Comment: abc\n"));
  EXPECT_NE(std::string::npos, printed.str().find("Data pointer: " + pointer.str() + "\n"));

  const ThreadEventObject threadEvent(5, &data, "t");
  EXPECT_STREQ("crg::ThreadEventObject", threadEvent.GetEventName());
  std::unique_ptr<itk::EventObject> threadCopy(threadEvent.MakeObject());
  const auto* typedThreadCopy = dynamic_cast<const ThreadEventObject*>(threadCopy.get());
  ASSERT_NE(nullptr, typedThreadCopy);
  EXPECT_EQ(5, typedThreadCopy->getThreadID());
  EXPECT_EQ("t", typedThreadCopy->getComment());
  std::ostringstream threadPrinted;
  threadEvent.Print(threadPrinted);
  EXPECT_NE(std::string::npos, threadPrinted.str().find("Thread ID: 5\n"));

  const crg::events::TaskBatchEvent batch(nullptr, "Mapped frame #2");
  EXPECT_STREQ("TaskBatchEvent", batch.GetEventName());
  std::unique_ptr<itk::EventObject> batchCopy(batch.MakeObject());
  ASSERT_NE(nullptr, dynamic_cast<crg::events::TaskBatchEvent*>(batchCopy.get()));
  // The comment is read through the base class to show that the copy kept the part inherited from
  // EventObject.
  EXPECT_EQ("Mapped frame #2", dynamic_cast<EventObject*>(batchCopy.get())->getComment());
}

TEST(ObserverSentinel, ObservesExactlyAsLongAsItLives)
{
  itk::Object::Pointer subject = itk::Object::New();
  CountingCommand::Pointer command = CountingCommand::New();
  ObserverSentinel::Pointer sentinel = ObserverSentinel::New(subject, EventObject(), command);
  EXPECT_TRUE(subject->HasObserver(EventObject()));
  // The event is a temporary, which is enough because InvokeEvent runs the command before it
  // returns.
  subject->InvokeEvent(EventObject(nullptr, "one"));
  EXPECT_EQ(1, command->count);
  EXPECT_EQ("one", command->lastComment);

  // The tag is the one the subject knows.
  EXPECT_EQ(command.GetPointer(), subject->GetCommand(sentinel->getObserverTage()));

  // This was the only reference, so the sentinel is destroyed here and has to take its observer
  // off the subject. The second event therefore leaves the count at 1.
  sentinel = nullptr;
  EXPECT_FALSE(subject->HasObserver(EventObject()));
  subject->InvokeEvent(EventObject(nullptr, "two"));
  EXPECT_EQ(1, command->count);
}

TEST(ObserverSentinel, CreateAnotherRaises)
{
  itk::Object::Pointer subject = itk::Object::New();
  ObserverSentinel::Pointer sentinel = ObserverSentinel::New(subject, EventObject(), CountingCommand::New());
  try
  {
    sentinel->CreateAnother();
    FAIL() << "no exception";
  }
  catch (const ExceptionObject& e)
  {
    const std::string description = e.GetDescription();
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix. The object's address follows and changes from run to run, which is why only the text
    // on both sides of it is compared.
    EXPECT_EQ(0u, description.rfind("Exception: ObserverSentinel(", 0));
    EXPECT_NE(std::string::npos, description.find("): CreateAnother not implemented for ObserverSentinel"));
  }
}

TEST(ModificationTimeValidator, FollowsTheWatchedObject)
{
  // With nothing to watch the time is 0, which lies below the time of any watched object.
  ModificationTimeValidator unwatched;
  EXPECT_EQ(0u, unwatched.getMTime());

  itk::Object::Pointer first = itk::Object::New();
  ModificationTimeValidator validator(first);
  const auto t0 = validator.getMTime();
  EXPECT_GT(t0, 0u);
  EXPECT_EQ(t0, validator.getMTime());

  // Two changes between two reads advance the validator once.
  first->Modified();
  first->Modified();
  const auto t1 = validator.getMTime();
  EXPECT_GT(t1, t0);
  // ITK draws modification times from one global counter. Creating and modifying this object moves
  // that counter on, and the validator must not follow it.
  itk::Object::Pointer unrelated = itk::Object::New();
  unrelated->Modified();
  EXPECT_EQ(t1, validator.getMTime());

  // The same object again changes nothing.
  validator.setWatchedObject(first);
  EXPECT_EQ(t1, validator.getMTime());

  itk::Object::Pointer second = itk::Object::New();
  // Changing the watched object counts as a change in itself; Modified is not called on either
  // object in between.
  validator.setWatchedObject(second);
  const auto t2 = validator.getMTime();
  EXPECT_GT(t2, t1);

  // Null advances once and stops the following.
  validator.setWatchedObject(nullptr);
  const auto t3 = validator.getMTime();
  EXPECT_GT(t3, t2);
  second->Modified();
  EXPECT_EQ(t3, validator.getMTime());
}
