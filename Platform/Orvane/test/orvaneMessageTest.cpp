/*
 * Exercises message delivery: what a send does when a listener removes listeners halfway through,
 * how a duplicate registration is treated, and whether two threads can send while a third adds and
 * removes a listener. Listeners record what reached them and the tests check those records.
 * Delegates are built afresh for adding and for removing, so removal relies on two delegates for
 * the same object and method comparing equal.
 */
#include "orvaneMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
  // Declared ahead because Delegate names Listener, while Listener's own members use both aliases.
  struct Listener;
  using Message = orvane::Message1<int>;
  using Delegate = orvane::MessageDelegate1<Listener, int>;

  // Records what it got; on a chosen value removes listeners (itself or
  // others) from the message.
  struct Listener
  {
    Message* message = nullptr;
    std::vector<Listener*> removeOnCall;
    std::vector<int> received;

    void OnValue(int value)
    {
      received.push_back(value);
      for (Listener* listener : removeOnCall)
        message->RemoveListener(Delegate(listener, &Listener::OnValue));
    }
  };
}

TEST(orvaneMessage, ListenersRemovedDuringSendAreNotCalledByIt)
{
  struct Case
  {
    const char* what;
    std::vector<int> removes; // indices removed by listener 1 when it is called
    std::vector<size_t> expectedCalls; // per listener, after two sends
  };
  // Listeners are called in the order they were added. With "removes the previous one", the first
  // send reaches 0, then 1, which removes 0, then 2; the second reaches only 1 and 2, giving {1,
  // 2, 2}.
  const Case cases[] = {
    {"removes itself", {1}, {2, 1, 2}},
    {"removes the next one", {2}, {2, 2, 0}},
    {"removes the previous one", {0}, {1, 2, 2}},
    {"removes everybody", {0, 1, 2}, {1, 1, 0}},
  };
  for (const Case& c : cases)
  {
    Message message;
    Listener listeners[3];
    for (auto& listener : listeners)
    {
      listener.message = &message;
      message.AddListener(Delegate(&listener, &Listener::OnValue));
    }
    for (int index : c.removes)
      listeners[1].removeOnCall.push_back(&listeners[index]);
    message.Send(1);
    // The second send then removes nobody and just shows who is still registered.
    listeners[1].removeOnCall.clear();
    message.Send(2);
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(listeners[i].received.size(), c.expectedCalls[i]) << c.what << ", listener " << i;
  }
}

TEST(orvaneMessage, DuplicateListenersAreAddedOnce)
{
  Message message;
  Listener listener;
  listener.message = &message;
  message += Delegate(&listener, &Listener::OnValue);
  message += Delegate(&listener, &Listener::OnValue);
  EXPECT_EQ(message.GetListenerCount(), 1u);
  message(7);
  EXPECT_EQ(listener.received, std::vector<int>{7});
  message -= Delegate(&listener, &Listener::OnValue);
  EXPECT_EQ(message.GetListenerCount(), 0u);
  message(8);
  EXPECT_EQ(listener.received.size(), 1u);
}

TEST(orvaneMessage, SendsFromSeveralThreadsWhileListenersComeAndGo)
{
  struct Counter
  {
    std::atomic<int> sum{0};
    void Add(int v) { sum += v; }
  };
  using CounterDelegate = orvane::MessageDelegate1<Counter, int>;
  Message message;
  Counter stable;
  message.AddListener(CounterDelegate(&stable, &Counter::Add));
  std::atomic<bool> done{false};
  std::thread churn(
    [&]
    {
      Counter transient;
      while (!done)
      {
        message.AddListener(CounterDelegate(&transient, &Counter::Add));
        message.RemoveListener(CounterDelegate(&transient, &Counter::Add));
      }
    });
  std::vector<std::thread> senders;
  for (int t = 0; t < 2; ++t)
    senders.emplace_back(
      [&]
      {
        for (int i = 0; i < 5000; ++i)
          message.Send(1);
      });
  for (auto& sender : senders)
    sender.join();
  // Set only after the senders have joined, so transient, which lives on the churn thread's stack,
  // outlives any send that might still be calling it.
  done = true;
  churn.join();
  // Stable was added before the threads started, so it gets all 2 * 5000 sends of 1.
  EXPECT_EQ(stable.sum, 10000);
  EXPECT_EQ(message.GetListenerCount(), 1u);
}
