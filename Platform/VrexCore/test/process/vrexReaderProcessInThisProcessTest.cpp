// The answering of a helper's requests in the calling process (the fuzz
// programs' switch): each item is answered by the registered work as the
// helper would answer it, and taken as RunIsolated takes a helper's answer.
// The helper program named does not exist, so no answer can come from one.

#include "vrexReaderProcess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>

namespace
{
using vrex::detail::IsolatedAnswer;
using vrex::detail::IsolatedResult;

// "text:<t>" answers t; "throw:<t>" throws t; "memory:<t>" answers "m" with
// shared memory holding t; "refused:<t>" answers t, which the check refuses.
IsolatedAnswer Work(const std::string& request)
{
  const std::string kind = request.substr(0, request.find(':'));
  const std::string text = request.substr(request.find(':') + 1);
  if (kind == "throw")
    throw std::runtime_error(text);
  if (kind == "memory")
  {
    auto memory = vrex::detail::SharedMemory::Create(text.size());
    std::memcpy(memory->Data(), text.data(), text.size());
    return IsolatedAnswer::WithMemory("m", memory);
  }
  return IsolatedAnswer(text);
}

TEST(vrexReaderProcessInThisProcess, AnswersAsTheHelperWouldAndIsTakenAsItsAnswer)
{
  vrex::detail::AnswerRequestsInThisProcess("vrexInProcessStandIn", Work);
  const std::string program = "/nonexistent-folder/vrexInProcessStandIn";
  const struct
  {
    const char* request;
    IsolatedResult::State state;
    const char* value;
    const char* memory; // nullptr: no memory
  } cases[] = {
    { "text:an answer", IsolatedResult::Done, "an answer", nullptr },
    { "throw:the file is damaged", IsolatedResult::Failed, "the file is damaged", nullptr },
    { "memory:pixels", IsolatedResult::Done, "m", "pixels" },
    { "refused:odd", IsolatedResult::Stopped, "the check refused \"odd\"", nullptr },
  };
  std::vector<std::string> items;
  for (const auto& c : cases)
    items.push_back(c.request);
  const auto check = [](std::size_t, IsolatedResult& result) {
    if (result.value == "odd")
      throw std::runtime_error("the check refused \"odd\"");
  };
  const std::vector<IsolatedResult> results =
    vrex::detail::RunIsolated(program, items, vrex::detail::IsolationLimits(), vrex::detail::IsolatedResultPlace(),
                              check);
  ASSERT_EQ(items.size(), results.size());
  for (std::size_t i = 0; i < items.size(); ++i)
  {
    SCOPED_TRACE(items[i]);
    EXPECT_EQ(cases[i].state, results[i].state);
    EXPECT_EQ(cases[i].value, results[i].value);
    if (!cases[i].memory)
    {
      EXPECT_FALSE(results[i].memory);
      continue;
    }
    ASSERT_TRUE(results[i].memory);
    EXPECT_EQ(cases[i].memory, std::string(results[i].memory->Data(), results[i].memory->Size()));
  }

  // A placed answer goes where place puts it.
  std::string placed(8, '.');
  const auto place = [&placed](std::size_t, std::uint64_t bytes) -> char* {
    return bytes <= placed.size() ? &placed[0] : nullptr;
  };
  const auto one = vrex::detail::RunIsolated(program, { "text:placed" }, vrex::detail::IsolationLimits(), place);
  ASSERT_EQ(1u, one.size());
  EXPECT_EQ(IsolatedResult::Done, one[0].state);
  EXPECT_EQ("", one[0].value);
  EXPECT_EQ("placed..", placed);
}
} // namespace
