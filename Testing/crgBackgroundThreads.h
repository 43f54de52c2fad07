#ifndef CRG_BACKGROUND_THREADS_H
#define CRG_BACKGROUND_THREADS_H

// Threads that keep the program busy in the background, as a running
// registration or model fit does, for tests and benchmarks of work that
// must not wait for them (header-only; ITK's headers needed). Thread rule:
// made and destroyed in one thread; the work runs in the threads.

#include <itkImage.h>
#include <itkMedianImageFilter.h>
#include <itkMultiThreaderBase.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace crg::testing
{
  class BackgroundThreads
  {
  public:
    /** One bounded round of work of a thread (thread: 0 .. count-1). */
    using Work = std::function<void(unsigned int thread, unsigned long round)>;

    /** Starts count threads that run work round after round until the object
     * goes. */
    BackgroundThreads(unsigned int count, Work work)
      : m_Work(std::move(work))
    {
      for (unsigned int thread = 0; thread < count; ++thread)
      {
        m_Threads.emplace_back([this, thread]() {
          for (unsigned long round = 0; !m_Stop && round < 100000000ul; ++round)
          {
            m_Work(thread, round);
            ++m_Rounds;
          }
        });
      }
    }

    ~BackgroundThreads()
    {
      m_Stop = true;
      for (std::thread& thread : m_Threads)
      {
        thread.join();
      }
    }

    BackgroundThreads(const BackgroundThreads&) = delete;
    BackgroundThreads& operator=(const BackgroundThreads&) = delete;

    /** Rounds done so far, of all threads. */
    unsigned long rounds() const { return m_Rounds; }

    /** Waits until rounds() reaches count, for at most limit; whether it did.
     * A fast foreground may finish before a loaded machine has done any
     * round, so tests wait for the rounds rather than count on them. */
    bool waitForRounds(unsigned long count, std::chrono::seconds limit = std::chrono::seconds(30)) const
    {
      const auto end = std::chrono::steady_clock::now() + limit;
      while (m_Rounds < count)
      {
        if (std::chrono::steady_clock::now() > end)
        {
          return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return true;
    }

    /** One round of ITK work through ITK's thread pool (made the default
     * threader): a median filter over a small volume in four work units. */
    static void filterInITKThreadPool()
    {
      itk::MultiThreaderBase::SetGlobalDefaultThreader(itk::MultiThreaderBase::ThreaderEnum::Pool);
      using Volume = itk::Image<float, 3>;
      auto volume = Volume::New();
      Volume::SizeType size = { { 24, 24, 24 } };
      volume->SetRegions(size);
      volume->Allocate();
      volume->FillBuffer(1.0f);
      auto median = itk::MedianImageFilter<Volume, Volume>::New();
      median->SetInput(volume);
      median->SetRadius(1);
      median->SetNumberOfWorkUnits(4);
      median->Update();
    }

  private:
    Work m_Work;
    std::atomic<bool> m_Stop{ false };
    std::atomic<unsigned long> m_Rounds{ 0 };
    std::vector<std::thread> m_Threads;
  };
} // namespace crg::testing

#endif
