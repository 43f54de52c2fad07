/*
 * Checks that generated UIDs have a fixed form and do not repeat within one generator, across
 * threads or across processes. The large checks turn the hex text into 128-bit numbers and sort
 * them; the process check runs a helper program twice and compares its output as text. The last
 * test covers objects that carry such a UID and what copying and assigning do to it.
 */
#include "vrexIdentifiable.h"
#include "vrexUIDGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <set>
#include <thread>

namespace
{
using UID128 = unsigned __int128;

// Shifts in four bits per digit, so 32 digits exactly fill the value; "1f" gives 1 * 16 + 15 = 31.
// Expects lowercase hex without a prefix.
UID128 Parse(const std::string& hex)
{
  UID128 value = 0;
  for (char c : hex)
    value = (value << 4) | static_cast<unsigned>(std::isdigit(c) ? c - '0' : c - 'a' + 10);
  return value;
}

// Returns one entry per printed line. If the pipe cannot be opened the list is empty, which the
// callers notice by the count.
std::vector<std::string> RunPrinter(int count)
{
  const std::string command = std::string(CRG_TEST_BINARY_DIR) + "/bin/vrexUIDPrinter " + std::to_string(count);
  std::vector<std::string> lines;
  if (std::FILE* pipe = ::popen(command.c_str(), "r"))
  {
    char buffer[128];
    while (std::fgets(buffer, sizeof(buffer), pipe))
    {
      std::string line = buffer;
      // fgets keeps the line break, which would otherwise become part of the UID.
      if (!line.empty() && line.back() == '\n')
        line.pop_back();
      lines.push_back(line);
    }
    ::pclose(pipe);
  }
  return lines;
}

TEST(vrexUIDGenerator, FormIsPrefixAnd32HexDigits)
{
  const struct
  {
    const char* prefix;
  } cases[] = { { "" }, { "UID_" }, { "org.vrex." } };
  for (const auto& c : cases)
  {
    vrex::UIDGenerator generator(c.prefix);
    const std::string uid = generator.GetUID();
    ASSERT_EQ(std::string(c.prefix).size() + 32, uid.size()) << uid;
    EXPECT_EQ(0u, uid.find(c.prefix));
    EXPECT_TRUE(std::regex_match(uid.substr(std::string(c.prefix).size()), std::regex("[0-9a-f]{32}"))) << uid;
  }
  // A null prefix behaves like an empty one.
  EXPECT_EQ(32u, vrex::UIDGenerator(nullptr).GetUID().size());
}

TEST(vrexUIDGenerator, AMillionUIDsAreDistinct)
{
  vrex::UIDGenerator generator;
  std::vector<UID128> values(1000000);
  for (auto& v : values)
    v = Parse(generator.GetUID());
  std::sort(values.begin(), values.end());
  // After sorting, equal values are neighbours, so one pass over adjacent pairs finds any
  // duplicate.
  EXPECT_EQ(values.end(), std::adjacent_find(values.begin(), values.end()));
}

TEST(vrexUIDGenerator, ThreadsProduceDistinctUIDs)
{
  std::vector<std::vector<UID128>> perThread(4);
  std::vector<std::thread> threads;
  // Each thread fills its own list with its own generator, so no lock is needed; perThread must
  // not be resized while the threads hold references into it.
  for (auto& list : perThread)
    threads.emplace_back([&list] {
      vrex::UIDGenerator generator;
      for (int i = 0; i < 50000; ++i)
        list.push_back(Parse(generator.GetUID()));
    });
  for (auto& t : threads)
    t.join();
  std::vector<UID128> all;
  for (const auto& list : perThread)
    all.insert(all.end(), list.begin(), list.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end()));
}

TEST(vrexUIDGenerator, TwoProcessesProduceDisjointUIDs)
{
  const auto first = RunPrinter(100000);
  const auto second = RunPrinter(100000);
  ASSERT_EQ(100000u, first.size());
  ASSERT_EQ(100000u, second.size());
  std::set<std::string> seen(first.begin(), first.end());
  // A set drops duplicates, so equal sizes mean that the first process repeated nothing.
  EXPECT_EQ(first.size(), seen.size());
  for (const auto& uid : second)
    ASSERT_EQ(0u, seen.count(uid)) << uid;
}

TEST(vrexIdentifiable, NewObjectsAndCopiesGetOwnUIDs)
{
  vrex::Identifiable a;
  vrex::Identifiable b;
  EXPECT_EQ(32u, a.GetUID().size());
  EXPECT_NE(a.GetUID(), b.GetUID());
  // Copy construction makes a new object with a new UID, in contrast to the assignment below.
  vrex::Identifiable copy(a);
  EXPECT_NE(a.GetUID(), copy.GetUID());
  const std::string before = b.GetUID();
  b = a; // assignment keeps the target's identity
  EXPECT_EQ(before, b.GetUID());
  a.SetUID("given");
  EXPECT_EQ("given", a.GetUID());
  EXPECT_EQ("fixed", vrex::Identifiable("fixed").GetUID());
}
} // namespace
