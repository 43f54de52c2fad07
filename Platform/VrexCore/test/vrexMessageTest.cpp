/*
 * Exercises message objects that call a list of delegates with zero, one or two arguments.
 * Listeners are added and removed by delegate equality: object plus member function for member
 * delegates, identity for function delegates. The tests also change the list from inside a running
 * send and send from several threads at once.
 */
#include "vrexMessage.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
struct Receiver
{
  std::vector<int> received;
  std::vector<std::pair<int, std::string>> pairs;
  int calls = 0;
  void OnValue(int v) { received.push_back(v); }
  // Records the negated value, so one vector shows which of the two members was called.
  void OnOther(int v) { received.push_back(-v); }
  void OnPair(int a, std::string b) { pairs.emplace_back(a, b); }
  void OnNothing() { ++calls; }
};

TEST(vrexMessage, DuplicatesAreIgnoredAndRemovalWorks)
{
  vrex::Message1<int> message;
  Receiver r1, r2;
  message.AddListener(vrex::MessageDelegate1<Receiver, int>(&r1, &Receiver::OnValue));
  message.AddListener(vrex::MessageDelegate1<Receiver, int>(&r1, &Receiver::OnValue)); // duplicate
  message += vrex::MessageDelegate1<Receiver, int>(&r1, &Receiver::OnOther);         // other member
  message += vrex::MessageDelegate1<Receiver, int>(&r2, &Receiver::OnValue);         // other object
  // Four additions leave three listeners, since only the second repeats both the object and the
  // member of an earlier one.
  EXPECT_EQ(3u, message.GetNumberOfListeners());
  message.Send(4);
  // The vector also fixes the order: listeners are called in the order they were added.
  EXPECT_EQ((std::vector<int>{ 4, -4 }), r1.received);
  EXPECT_EQ((std::vector<int>{ 4 }), r2.received);

  message.RemoveListener(vrex::MessageDelegate1<Receiver, int>(&r1, &Receiver::OnOther));
  message -= vrex::MessageDelegate1<Receiver, int>(&r2, &Receiver::OnValue);
  message(5);
  EXPECT_EQ((std::vector<int>{ 4, -4, 5 }), r1.received);
  EXPECT_EQ((std::vector<int>{ 4 }), r2.received);
}

TEST(vrexMessage, ZeroAndTwoArguments)
{
  vrex::Message<> nothing;
  vrex::Message2<int, std::string> two;
  Receiver r;
  nothing += vrex::MessageDelegate<Receiver>(&r, &Receiver::OnNothing);
  two += vrex::MessageDelegate2<Receiver, int, std::string>(&r, &Receiver::OnPair);
  nothing.Send();
  nothing();
  two.Send(1, "a");
  EXPECT_EQ(2, r.calls);
  ASSERT_EQ(1u, r.pairs.size());
  EXPECT_EQ("a", r.pairs[0].second);
}

TEST(vrexMessage, FunctionDelegatesCompareByIdentity)
{
  vrex::Message1<int> message;
  int sum = 0;
  vrex::MessageFunctionDelegate1<int> add([&sum](int v) { sum += v; });
  message += add;
  message += add; // a copy of the same delegate: ignored
  // The same body in a newly built delegate counts as another listener. The first send therefore
  // adds 2, and after add is removed the second adds 1, giving 3.
  message += vrex::MessageFunctionDelegate1<int>([&sum](int v) { sum += v; });
  message.Send(1);
  EXPECT_EQ(2, sum);
  message -= add;
  message.Send(1);
  EXPECT_EQ(3, sum);
}

TEST(vrexMessage, ListenersMayChangeTheListDuringSend)
{
  vrex::Message1<int> message;
  std::vector<std::string> calls;
  vrex::MessageFunctionDelegate1<int> second([&](int) { calls.push_back("second"); });
  vrex::MessageFunctionDelegate1<int> first([&](int) {
    calls.push_back("first");
    message -= second; // removed during this send: not called any more
  });
  vrex::Message1<int> other;
  vrex::MessageFunctionDelegate1<int> adder([&](int) {
    // Adds to the list that is being sent. Only the final count of two is checked, not whether the
    // late listener already runs in this send.
    other += vrex::MessageFunctionDelegate1<int>([&](int) { calls.push_back("late"); });
  });
  message += first;
  message += second;
  message.Send(0);
  EXPECT_EQ((std::vector<std::string>{ "first" }), calls);

  other += adder;
  other.Send(0); // adding inside Send does not deadlock
  EXPECT_EQ(2u, other.GetNumberOfListeners());
}

TEST(vrexMessage, SendFromSeveralThreads)
{
  vrex::Message1<int> message;
  // Atomic because the listener runs in the four sending threads at once; 4 times 1000 sends of 1
  // must give 4000.
  std::atomic<int> total{ 0 };
  message += vrex::MessageFunctionDelegate1<int>([&](int v) { total += v; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i)
        message.Send(1);
    });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(4000, total.load());
}
} // namespace
