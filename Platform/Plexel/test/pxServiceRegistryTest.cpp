/*
 * Checks service registration, look-up, properties and events through the program's own module
 * context. The services are local objects registered by address, so each test unregisters them
 * before they go out of scope. Later tests rely on this too, since their expected counts assume
 * that no Shape service is left over. Listeners capture local variables and are likewise removed
 * before their test ends.
 */
#include "pxGetModuleContext.h"
#include "pxModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace
{
struct Shape
{
  virtual ~Shape() = default;
  virtual int Corners() const = 0;
};
struct Named
{
  virtual ~Named() = default;
  virtual std::string Name() const = 0;
};
// Two polymorphic bases give the object two different base addresses, which the test with two
// interfaces needs.
struct Square : Shape, Named
{
  int Corners() const override { return 4; }
  std::string Name() const override { return "square"; }
};
struct Triangle : Shape
{
  int Corners() const override { return 3; }
};
} // namespace

// The id given here is the text that a service later carries in its OBJECTCLASS property.
PX_DECLARE_SERVICE_INTERFACE(Shape, "org.vrex.test.Shape")
PX_DECLARE_SERVICE_INTERFACE(Named, "org.vrex.test.Named")

namespace
{
px::ServiceProperties Props(int ranking, const std::string& kind)
{
  px::ServiceProperties p;
  p[px::SERVICE_RANKING] = ranking;
  p["kind"] = kind;
  return p;
}

TEST(pxServiceRegistry, OrderIsRankingThenRegistration)
{
  auto* context = px::GetModuleContext();
  Triangle a, b, c, d;
  struct Case
  {
    Triangle* service;
    int ranking;
  };
  // Rankings 0, 10, 0 and -3 must come back as b, a, c, d: highest first, with a before c because
  // it was registered earlier.
  const Case cases[] = { { &a, 0 }, { &b, 10 }, { &c, 0 }, { &d, -3 } };
  std::vector<px::ServiceRegistration<Shape>> registrations;
  for (const auto& x : cases)
    registrations.push_back(context->RegisterService<Shape>(x.service, Props(x.ranking, "triangle")));

  auto references = context->GetServiceReferences<Shape>();
  ASSERT_EQ(4u, references.size());
  const Shape* expected[] = { &b, &a, &c, &d };
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(expected[i], context->GetService(references[i])) << i;
  // The single look-up gives the head of the same order.
  EXPECT_EQ(&b, context->GetService(context->GetServiceReference<Shape>()));
  // Ids grow with registration, so a has a lower one than c.
  EXPECT_LT(references[1].GetServiceId(), references[2].GetServiceId());
  EXPECT_EQ(context->GetModule(), references[0].GetModule());

  // Properties every service carries.
  auto classes = px::any_cast<std::vector<std::string>>(references[0].GetProperty(px::OBJECTCLASS));
  EXPECT_EQ(std::vector<std::string>{ "org.vrex.test.Shape" }, classes);
  // The id is stored as long; a cast to int would throw, since Any matches types exactly.
  EXPECT_EQ(references[0].GetServiceId(), px::any_cast<long>(references[0].GetProperty(px::SERVICE_ID)));

  for (auto& r : registrations)
    r.Unregister();
  EXPECT_TRUE(context->GetServiceReferences<Shape>().empty());
  EXPECT_FALSE(context->GetServiceReference<Shape>());
}

TEST(pxServiceRegistry, FilterByProperty)
{
  auto* context = px::GetModuleContext();
  Triangle t;
  Square s;
  auto r1 = context->RegisterService<Shape>(&t, Props(0, "triangle"));
  auto r2 = context->RegisterService<Shape>(static_cast<Shape*>(&s), Props(0, "square"));
  struct Case
  {
    const char* key;
    px::Any value;
    std::size_t count;
  };
  // An empty key switches the filter off. The literal "triangle" matches because Any holds it as
  // std::string, the type Props stores.
  const Case cases[] = {
    { "", px::Any(), 2 },
    { "kind", std::string("square"), 1 },
    { "kind", "triangle", 1 },
    { "kind", std::string("circle"), 0 },
    { "kind", 4, 0 }, // same text, other type never matches
    { "kind", px::Any(), 2 }, // key present, any value
    { "colour", px::Any(), 0 },
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.count, context->GetServiceReferences<Shape>(c.key, c.value).size()) << c.key << " " << c.value;
  r1.Unregister();
  r2.Unregister();
}

TEST(pxServiceRegistry, OneObjectUnderTwoInterfaces)
{
  auto* context = px::GetModuleContext();
  Square square;
  px::InterfaceMap map;
  // The cast to the interface must come before the address enters the map, which knows the
  // interface only by its id and cannot adjust the pointer later.
  map[px::ServiceInterfaceId<Shape>()] = static_cast<Shape*>(&square);
  map[px::ServiceInterfaceId<Named>()] = static_cast<Named*>(&square);
  auto registration = context->RegisterService(map);
  // Each interface sees its own (adjusted) address.
  auto shape = context->GetServiceReference<Shape>();
  auto named = context->GetServiceReference<Named>();
  ASSERT_TRUE(shape);
  ASSERT_TRUE(named);
  EXPECT_EQ(4, context->GetService(shape)->Corners());
  EXPECT_EQ("square", context->GetService(named)->Name());
  // Both references belong to one service and share its id, yet they compare unequal because the
  // interface is part of a reference.
  EXPECT_EQ(shape.GetServiceId(), named.GetServiceId());
  EXPECT_NE(static_cast<const px::ServiceReferenceU&>(shape), static_cast<const px::ServiceReferenceU&>(named));
  // A reference of another interface does not convert.
  EXPECT_FALSE(px::ServiceReference<Shape>(named));
  // One call withdraws the service under both interfaces.
  registration.Unregister();
  EXPECT_FALSE(shape);
  EXPECT_FALSE(named);
}

TEST(pxServiceRegistry, EventsAndProperties)
{
  auto* context = px::GetModuleContext();
  std::vector<std::pair<px::ServiceEvent::Type, std::string>> events;
  // The text is taken during the event, because the properties can no longer be read through a
  // reference once the service is gone.
  const long token = context->AddServiceListener([&events](const px::ServiceEvent& e) {
    events.emplace_back(e.GetType(), e.GetServiceReference().GetProperty("kind").ToString());
  });
  Triangle t;
  auto registration = context->RegisterService<Shape>(&t, Props(0, "a"));
  // Replaces kind "a" with "b" and ranking 0 with 7, but the service id set by the registry
  // survives.
  registration.SetProperties(Props(7, "b"));
  auto reference = registration.GetReference();
  EXPECT_EQ(7, reference.GetRanking());
  EXPECT_TRUE(reference.GetProperty(px::SERVICE_ID).Type() == typeid(long)); // kept
  registration.Unregister();
  registration.Unregister(); // second call does nothing
  registration.SetProperties(Props(1, "c")); // nor does this
  context->RemoveServiceListener(token);
  context->RegisterService<Shape>(&t).Unregister(); // not heard any more

  const std::vector<std::pair<px::ServiceEvent::Type, std::string>> expected = {
    { px::ServiceEvent::REGISTERED, "a" }, { px::ServiceEvent::MODIFIED, "b" }, { px::ServiceEvent::UNREGISTERING, "b" }
  };
  EXPECT_EQ(expected, events);
  // A reference may outlive its service: it then gives empty values instead of failing.
  EXPECT_TRUE(reference.GetProperty("kind").Empty());
  EXPECT_TRUE(reference.GetPropertyKeys().empty());
}

TEST(pxServiceRegistry, ListenerMayUseTheRegistry)
{
  // Listeners run outside the registry lock: they may query and unregister.
  auto* context = px::GetModuleContext();
  Triangle t;
  std::size_t seen = 0;
  px::ServiceRegistrationU own;
  const long token = context->AddServiceListener([&](const px::ServiceEvent& e) {
    if (e.GetType() == px::ServiceEvent::REGISTERED)
    {
      // The service is already in the registry when REGISTERED is sent, so the look-up counts it
      // and seen becomes 1.
      seen = context->GetServiceReferences<Shape>().size();
      own = px::ServiceRegistrationU(); // no-op handle
    }
    // The service must still be obtainable here, so that its users can finish with it before it
    // leaves.
    if (e.GetType() == px::ServiceEvent::UNREGISTERING)
      EXPECT_NE(nullptr, context->GetService(px::ServiceReference<Shape>(e.GetServiceReference())));
  });
  auto r = context->RegisterService<Shape>(&t);
  EXPECT_EQ(1u, seen);
  r.Unregister();
  context->RemoveServiceListener(token);
}

TEST(pxServiceRegistry, BadRegistrationsAreRefused)
{
  auto* context = px::GetModuleContext();
  // Refused in turn: a null service, an empty list of interface ids, an empty interface id and an
  // empty listener.
  EXPECT_THROW(context->RegisterService<Shape>(nullptr), std::invalid_argument);
  EXPECT_THROW(context->RegisterService(std::vector<std::string>{}, &context), std::invalid_argument);
  EXPECT_THROW(context->RegisterService(px::InterfaceMap{ { "", &context } }), std::invalid_argument);
  EXPECT_THROW(context->AddServiceListener(nullptr), std::invalid_argument);
  // A refused registration leaves nothing behind.
  EXPECT_TRUE(context->GetServiceReferences<Shape>().empty());
}

// One thread keeps looking services up while this one registers and withdraws fifty at a time.
TEST(pxServiceRegistry, ConcurrentRegistrationAndLookup)
{
  auto* context = px::GetModuleContext();
  std::atomic<bool> stop{ false };
  std::atomic<long> lookups{ 0 };
  std::thread reader([&] {
    while (!stop)
    {
      // The list is a snapshot: a service may be withdrawn before GetService is reached, which
      // then returns null.
      for (const auto& ref : context->GetServiceReferences<Shape>())
        if (Shape* s = context->GetService(ref))
        {
          EXPECT_EQ(3, s->Corners());
          context->UngetService(ref);
        }
      ++lookups;
    }
  });
  // Waits for one complete pass of the reader, so that it is surely running when registrations
  // begin.
  while (lookups == 0)
    std::this_thread::yield();
  // These objects are destroyed only after the join below, so a pointer the reader already holds
  // stays usable even when its service has just been withdrawn.
  std::vector<Triangle> triangles(50);
  // Runs at least 20 rounds, and longer if the reader has not yet made 20 passes.
  for (int round = 0; round < 20 || lookups < 20; ++round)
  {
    std::vector<px::ServiceRegistration<Shape>> regs;
    for (auto& t : triangles)
      regs.push_back(context->RegisterService<Shape>(&t));
    for (auto& r : regs)
      r.Unregister();
  }
  // Must precede the join, as the reader loops until it sees this flag.
  stop = true;
  reader.join();
  EXPECT_GT(lookups.load(), 0);
  EXPECT_TRUE(context->GetServiceReferences<Shape>().empty());
}
} // namespace
