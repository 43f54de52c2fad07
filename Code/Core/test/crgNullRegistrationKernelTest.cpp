/*
 * Checks the kernel that stands for "no mapping": mapping a point fails, there is no field
 * representation, and precomputing throws. This is tested on the kernel itself and through a
 * registration that uses it as direct mapping. The precompute test also reads the logbook, since
 * the exception leaves an entry there.
 */
#include "crgNullRegistrationKernel.h"
#include "crgRegistration.h"

#include "crgLogbookTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using crg::core::Logbook;
using crg::core::NullRegistrationKernel;

namespace
{
  // Prints a kernel of the given type and looks for the lines that depend on it. Taking the type
  // as parameter lets one check serve different pairs of dimensions.
  template <class TKernel>
  void checkPrintout()
  {
    auto kernel = TKernel::New();
    std::ostringstream print;
    kernel->Print(print);
    const std::string text = print.str();
    std::ostringstream dims;
    dims << "Input dimensions: " << TKernel::InputDimensions << "\n";
    EXPECT_NE(std::string::npos, text.find(dims.str())) << text;
    EXPECT_NE(std::string::npos, text.find("limited Representation: 0\n")) << text;
    const std::string tail = "Largest possible field representation: none\n";
    // The sizes are unsigned, so a text shorter than the tail would make the subtraction below
    // wrap around.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(tail, text.substr(text.size() - tail.size())) << text;
  }
} // namespace

TEST(NullRegistrationKernel, HasNoMappingInAnyDimensionPair)
{
  auto kernel = NullRegistrationKernel<3, 2>::New();
  EXPECT_STREQ("NullRegistrationKernel", kernel->GetNameOfClass());
  EXPECT_EQ(3u, kernel->getInputDimensions());
  EXPECT_EQ(2u, kernel->getOutputDimensions());
  EXPECT_FALSE(kernel->hasLimitedRepresentation());
  EXPECT_TRUE(kernel->getLargestPossibleRepresentation().IsNull());

  NullRegistrationKernel<3, 2>::InputPointType in;
  in.Fill(1.5);
  NullRegistrationKernel<3, 2>::OutputPointType out;
  // A value that no mapping produces here, which tells "left alone" from "set to zero".
  out.Fill(7);
  EXPECT_FALSE(kernel->doMapPoint(in, out));
  EXPECT_EQ(7.0, out[0]) << "doMapPoint leaves the output as it was";
  // In contrast to doMapPoint, a failing mapPoint sets the output to zero. The same is expected of
  // the registration below.
  EXPECT_FALSE(kernel->mapPoint(in, out));
  EXPECT_EQ(0.0, out[0]);
  EXPECT_EQ(0.0, out[1]);

  auto registration = crg::core::Registration<2, 3>::New();
  registration->setDirectMapping(NullRegistrationKernel<2, 3>::New());
  crg::core::Registration<2, 3>::MovingPointType moving;
  moving.Fill(4);
  crg::core::Registration<2, 3>::TargetPointType target;
  target.Fill(9);
  EXPECT_FALSE(registration->mapPoint(moving, target));
  EXPECT_EQ(0.0, target[0]);
  EXPECT_EQ(0.0, target[1]);
  EXPECT_EQ(0.0, target[2]);
}

TEST(NullRegistrationKernel, PrecomputeFailsWithOneCriticalEntry)
{
  // There is no fixture here, so the test drops the implementation itself at both ends. The
  // capture would otherwise stay attached for later tests.
  Logbook::swapImplementations(nullptr);
  Logbook::setDefaultLogFileName("nullkernel.log");
  auto capture = crg::testing::CapturingLogOutput::New();
  Logbook::addAdditionalLogOutput(capture);

  auto kernel = NullRegistrationKernel<2, 2>::New();
  std::ostringstream expected;
  // The description contains the address of the kernel, so the text has to be put together at run
  // time.
  expected << "Exception: NullRegistrationKernel(" << static_cast<const void*>(kernel.GetPointer())
           << "): Error. Cannot precompute kernel/field. NullRegistrationKernel is not a valid Kernel and cannot be "
              "precomputed.";
  try
  {
    kernel->precomputeKernel();
    FAIL() << "no exception";
  }
  catch (const crg::core::ExceptionObject& e)
  {
    EXPECT_EQ(expected.str(), e.GetDescription());
    EXPECT_STREQ("unkown", e.GetLocation());
  }
  Logbook::flush();
  // Counts critical entries alone, so messages of other levels do not disturb the result. Two
  // would mean that the same exception was logged twice.
  unsigned int critical = 0;
  for (const auto& entry : capture->entries())
  {
    if (entry.attributes.at("priorityLevel") == "CRITICAL")
    {
      ++critical;
      EXPECT_EQ(0u, entry.text.find("Throw exception: ")) << entry.text;
    }
  }
  EXPECT_EQ(1u, critical);
  Logbook::swapImplementations(nullptr);
}

TEST(NullRegistrationKernel, ClonesAndPrintout)
{
  auto kernel = NullRegistrationKernel<3, 3>::New();
  auto clone = kernel->Clone();
  EXPECT_NE(kernel.GetPointer(), clone.GetPointer());
  EXPECT_STREQ("NullRegistrationKernel", clone->GetNameOfClass());
  using Kernel33 = NullRegistrationKernel<3, 3>;
  // The new object is a temporary that lives until the end of this statement, so its pointer may
  // be compared here but not kept.
  EXPECT_NE(nullptr, dynamic_cast<Kernel33*>(kernel->CreateAnother().GetPointer()));

  checkPrintout<NullRegistrationKernel<2, 2>>();
  checkPrintout<NullRegistrationKernel<3, 3>>();
  checkPrintout<NullRegistrationKernel<2, 3>>();
  checkPrintout<NullRegistrationKernel<3, 2>>();
}
