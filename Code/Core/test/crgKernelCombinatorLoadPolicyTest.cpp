/*
 * Drives the load policy of a combinator stack with a stack that rejects whatever it is offered,
 * and compares the names in the resulting warnings with a fixed, ordered list. The stack registers
 * itself as its own load interface, so doLoading() ends in its addProviderByPolicy(). The warnings
 * are read back from a capturing log output, which has to be attached before the loading starts.
 */
#include "crgKernelCombinatorStack.h"
#include "crgLogbook.h"
#include "crgLogbookTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
  using CombinatorBase = crg::core::RegistrationKernelCombinatorBase<3, 3, 3>;

  /** A stack that refuses every provider its load policy hands in. */
  class RefusingStack : public crg::core::KernelCombinatorLoadPolicy<CombinatorBase>,
                        public crg::core::services::ServiceRepositoryPolicyLoadInterface<CombinatorBase>
  {
  public:
    RefusingStack() { this->setLoadInterface(this); }
    bool addProviderByPolicy(CombinatorBase*) override { return false; }
    bool removeProviderByPolicy(CombinatorBase*) override { return false; }
  };
} // namespace

// The combinator stack's load policy warns about every combinator the stack
// refuses, under the names these warnings have always carried.
TEST(KernelCombinatorLoadPolicy, RefusedCombinatorsAreWarnedAboutByTheirEstablishedNames)
{
  using crg::core::Logbook;
  Logbook::swapImplementations(nullptr);
  Logbook::setDefaultLogFileName("combinators.log");
  auto capture = crg::testing::CapturingLogOutput::New();
  Logbook::addAdditionalLogOutput(capture);

  RefusingStack stack;
  stack.doLoading();
  Logbook::flush();

  const std::string tail = " was not added because it was already on the service stack!\n";
  std::vector<std::string> warned;
  for (const auto& entry : capture->entries())
  {
    if (entry.attributes.at("priorityLevel") != "WARNING")
    {
      continue;
    }
    // The name stands between the first "): " and the fixed tail. Adding 3 skips the "): " itself,
    // so "...): X was not added..." yields just "X".
    const std::size_t begin = entry.text.find("): ");
    const std::size_t end = entry.text.find(tail);
    ASSERT_NE(std::string::npos, begin) << entry.text;
    ASSERT_NE(std::string::npos, end) << entry.text;
    warned.push_back(entry.text.substr(begin + 3, end - begin - 3));
  }
  const std::vector<std::string> expected = {"ModelModelKernelCombinator", "FieldModelKernelCombinator",
                                             "NullRegistationKernelCombinator"};
  // Compares the order as well as the names.
  EXPECT_EQ(expected, warned);
  Logbook::swapImplementations(nullptr);
}
