// The list of running jobs: descriptions in the order the jobs started,
// StopAll asking every job that can stop (and counting those that cannot),
// a job that starts after StopAll asked at once, Reset taking it back.
#include "vrexRunningJobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

TEST(vrexRunningJobs, ListsTheJobsAndAsksThemToStop)
{
  vrex::RunningJobs::Reset();
  EXPECT_TRUE(vrex::RunningJobs::Descriptions().empty());
  std::atomic<int> fitStops{ 0 };
  {
    const vrex::RunningJobs::Registration fit("the fit \"a\"", [&fitStops] { ++fitStops; });
    const vrex::RunningJobs::Registration mapping("the mapping \"b\"", {});
    EXPECT_EQ(vrex::RunningJobs::Descriptions(), (std::vector<std::string>{ "the fit \"a\"", "the mapping \"b\"" }));
    EXPECT_FALSE(vrex::RunningJobs::IsStopping());
    EXPECT_EQ(vrex::RunningJobs::StopAll(), 1u) << "the mapping cannot stop";
    EXPECT_EQ(fitStops, 1);
    EXPECT_TRUE(vrex::RunningJobs::IsStopping());

    // Started after the request: asked at once.
    std::atomic<int> lateStops{ 0 };
    const vrex::RunningJobs::Registration late("the fit \"late\"", [&lateStops] { ++lateStops; });
    EXPECT_EQ(lateStops, 1);
  }
  EXPECT_TRUE(vrex::RunningJobs::Descriptions().empty()) << "a job leaves the list when it ends";
  vrex::RunningJobs::Reset();
  EXPECT_FALSE(vrex::RunningJobs::IsStopping());
}

// Jobs of many threads come and go while another thread stops them.
TEST(vrexRunningJobs, JobsOfManyThreadsComeAndGo)
{
  vrex::RunningJobs::Reset();
  std::atomic<int> stops{ 0 };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back(
      [&stops]
      {
        for (int i = 0; i < 500; ++i)
          const vrex::RunningJobs::Registration job("a job", [&stops] { ++stops; });
      });
  for (int i = 0; i < 200; ++i)
    vrex::RunningJobs::StopAll();
  for (auto& thread : threads)
    thread.join();
  EXPECT_TRUE(vrex::RunningJobs::Descriptions().empty());
  EXPECT_GT(stops, 0);
  vrex::RunningJobs::Reset();
}
