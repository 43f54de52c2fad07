/*
 * Shows that a LocaleSwitch affects number formatting only in the thread that made it and only
 * while it lives, and that a double property's text ignores the global C++ locale. What is
 * observed is the decimal separator of 0.5, printed through snprintf or a stream. Tests that need
 * a decimal-comma locale are skipped when none can be built.
 */
#include "vrexLocaleSwitch.h"

#include "vrexGenericProperty.h"
#include "vrexTestLocale.h"
#include "vrexPlatformDiagnostics.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <locale>
#include <mutex>
#include <sstream>
#include <thread>

namespace
{
std::string Format(double value)
{
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%g", value);
  return buffer;
}

// Two threads step through phases together.
struct Phases
{
  std::mutex mutex;
  std::condition_variable changed;
  int phase = 0;
  void Advance()
  {
    std::lock_guard<std::mutex> lock(mutex);
    ++phase;
    changed.notify_all();
  }
  void WaitFor(int p)
  {
    std::unique_lock<std::mutex> lock(mutex);
    // Waits for at least phase p, so a thread that arrives after the counter has moved on does not
    // block forever.
    changed.wait(lock, [&] { return phase >= p; });
  }
};

TEST(vrexLocaleSwitch, SwitchesOnlyTheCallingThread)
{
  const std::string comma = vrex::testing::MakeDecimalCommaLocale();
  if (comma.empty())
    GTEST_SKIP() << "localedef cannot build a decimal-comma locale here";

  Phases phases;
  std::string inSwitchingThread, inOtherThread, afterSwitch, nestedC;
  std::thread switching([&] {
    {
      vrex::LocaleSwitch toComma(comma.c_str());
      inSwitchingThread = Format(0.5);
      {
        vrex::LocaleSwitch toC("C");
        nestedC = Format(0.5);
      }
      // The comma switch must still be alive while the other thread formats, so this thread stays
      // in the scope until phase 2.
      phases.Advance(); // 1: the other thread formats now
      phases.WaitFor(2);
    }
    afterSwitch = Format(0.5);
  });
  std::thread other([&] {
    phases.WaitFor(1);
    inOtherThread = Format(0.5);
    phases.Advance(); // 2
  });
  switching.join();
  other.join();
  EXPECT_EQ("0,5", inSwitchingThread);
  EXPECT_EQ("0.5", nestedC);
  EXPECT_EQ("0.5", inOtherThread);
  EXPECT_EQ("0.5", afterSwitch);
  EXPECT_EQ("0.5", Format(0.5));
}

TEST(vrexLocaleSwitch, UnknownLocaleChangesNothingAndWarns)
{
  std::vector<std::string> warnings;
  vrex::platform::Diagnostics::SetSink(
    [&](vrex::platform::Diagnostics::Level, const std::string& text) { warnings.push_back(text); });
  {
    vrex::LocaleSwitch unknown("xx_NOWHERE.UTF-8");
    EXPECT_EQ("0.5", Format(0.5));
  }
  // Done before the ASSERT, which may return early: the sink refers to the local vector.
  vrex::platform::Diagnostics::SetSink(nullptr);
  ASSERT_EQ(1u, warnings.size());
  EXPECT_NE(std::string::npos, warnings[0].find("xx_NOWHERE.UTF-8"));
}

TEST(vrexLocaleSwitch, PropertyTextIgnoresTheGlobalLocale)
{
  const std::string comma = vrex::testing::MakeDecimalCommaLocale();
  if (comma.empty())
    GTEST_SKIP() << "localedef cannot build a decimal-comma locale here";
  const std::locale previous = std::locale::global(std::locale(comma.c_str()));
  auto property = vrex::DoubleProperty::New(0.5);
  const std::string text = property->GetValueAsString();
  // A stream takes the global locale when it is constructed, so the probe has to be made before
  // the old one is restored.
  std::ostringstream probe;
  probe << 0.5;
  std::locale::global(previous);
  EXPECT_EQ("0,5", probe.str()); // the global locale really is a decimal-comma one
  EXPECT_EQ("0.5", text);
}
} // namespace
