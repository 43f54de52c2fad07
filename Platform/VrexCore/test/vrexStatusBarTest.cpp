// The status bar hands texts to its implementation, or to the diagnostics
// sink without one.
#include "vrexPlatformDiagnostics.h"
#include "vrexRecordingStatusBarImplementation.h"
#include "vrexStatusBar.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Kind = vrex::RecordingStatusBarImplementation::Kind;
using Level = vrex::platform::Diagnostics::Level;

// The bar is one shared instance, so the recorder set here receives the calls of any code in the
// process until it is taken off again.
TEST(vrexStatusBar, PassesEveryCallToItsImplementation)
{
  vrex::StatusBar* bar = vrex::StatusBar::GetInstance();
  ASSERT_EQ(bar, vrex::StatusBar::GetInstance());
  vrex::RecordingStatusBarImplementation recorder;
  bar->SetImplementation(&recorder);
  EXPECT_EQ(&recorder, bar->GetImplementation());
  bar->DisplayText("loading", 2000);
  bar->DisplayErrorText("No search folder selected for Coregis algorithm browser!");
  bar->DisplayWarningText("careful");
  bar->DisplayGreyValueText("Pixel value: 12");
  // A null text is still passed on; the recorder lists it as an error with an empty text.
  bar->DisplayErrorText(nullptr);
  bar->Clear();
  // The bar holds the address of a local object, so it must let go before the recorder goes out of
  // scope.
  bar->SetImplementation(nullptr);

  const auto entries = recorder.GetEntries();
  // Must stop the test on a mismatch, because the loop below uses the index of an entry to read
  // the six expected rows.
  ASSERT_EQ(6u, entries.size());
  const struct
  {
    Kind kind;
    const char* text;
    int milliseconds;
  } expected[] = { { Kind::Text, "loading", 2000 },
                   { Kind::Error, "No search folder selected for Coregis algorithm browser!", 0 },
                   { Kind::Warning, "careful", 0 },
                   { Kind::GreyValue, "Pixel value: 12", 0 },
                   { Kind::Error, "", 0 },
                   { Kind::Clear, "", 0 } };
  for (std::size_t i = 0; i < entries.size(); ++i)
  {
    EXPECT_EQ(expected[i].kind, entries[i].kind) << i;
    EXPECT_EQ(expected[i].text, entries[i].text) << i;
    EXPECT_EQ(expected[i].milliseconds, entries[i].milliseconds) << i;
  }
  // Filtering by kind keeps the order of the calls and does not drop the empty text.
  EXPECT_EQ((std::vector<std::string>{ "No search folder selected for Coregis algorithm browser!", "" }),
            recorder.GetTexts(Kind::Error));
  recorder.ClearEntries();
  EXPECT_TRUE(recorder.GetEntries().empty());
}

// Needs a bar without an implementation, which is why the other tests set it back to null.
TEST(vrexStatusBar, WithoutImplementationTextsGoToTheDiagnostics)
{
  std::vector<std::pair<Level, std::string>> written;
  // The sink writes into a local vector by reference and therefore has to be removed before the
  // test returns.
  vrex::platform::Diagnostics::SetSink([&](Level level, const std::string& text) { written.emplace_back(level, text); });
  vrex::StatusBar* bar = vrex::StatusBar::GetInstance();
  bar->DisplayText("info");
  bar->DisplayErrorText("error");
  bar->DisplayWarningText("warning");
  // Clear has no text to report: four calls leave three entries in the sink.
  bar->Clear();
  vrex::platform::Diagnostics::SetSink(nullptr);
  const std::vector<std::pair<Level, std::string>> expected = {
    { Level::Info, "info" }, { Level::Error, "error" }, { Level::Warning, "warning" }
  };
  EXPECT_EQ(expected, written);
}

TEST(vrexStatusBar, RecordsCallsFromSeveralThreads)
{
  vrex::RecordingStatusBarImplementation recorder;
  vrex::StatusBar::GetInstance()->SetImplementation(&recorder);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([] {
      for (int k = 0; k < 250; ++k)
        vrex::StatusBar::GetInstance()->DisplayText("busy");
    });
  // The threads must be finished before the recorder is detached; texts shown later would miss it
  // and the count of 4 * 250 = 1000 would fall short.
  for (auto& thread : threads)
    thread.join();
  vrex::StatusBar::GetInstance()->SetImplementation(nullptr);
  EXPECT_EQ(1000u, recorder.GetTexts(Kind::Text).size());
}
} // namespace
