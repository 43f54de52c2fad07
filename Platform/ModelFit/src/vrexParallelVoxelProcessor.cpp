/*
 * Applies a function to the curve of each listed voxel on several threads and collects its outputs
 * in one double image per output name. Workers draw chunks of the voxel list from a shared atomic
 * counter and write straight into the image buffers. The calling thread meanwhile waits, reports
 * progress, and at the end joins the workers and passes on the first failure. Maps are returned
 * only if no worker threw and no stop was requested.
 */
#include "vrexParallelVoxelProcessor.h"

#include <vrexException.h>
#include <vrexProportionalTimeGeometry.h>

#include <itkMultiThreaderBase.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace vrex
{
// The result has one time step, whatever the reference has, and starts at 0, so voxels that are
// not processed keep the value 0.
Image::Pointer ParallelVoxelProcessor::CreateResultImage(const Image* reference)
{
  auto geometry = ProportionalTimeGeometry::New();
  geometry->Initialize(reference->GetGeometry(0)->Clone(), 1);
  auto image = Image::New();
  image->Initialize(MakePixelTypeOfPixel<double>(), *geometry, 1, 1);
  auto item = image->GetVolumeData(0, 0);
  std::memset(item->GetData(), 0, item->GetSize());
  return image;
}

ParallelVoxelProcessor::ImageMapType ParallelVoxelProcessor::Run(const Image* dynamicImage,
                                                                 const std::vector<std::size_t>& voxels,
                                                                 const std::vector<std::string>& outputNames,
                                                                 const VoxelFunction& voxelFunction,
                                                                 const ProgressFunction& progressFunction) const
{
  const DynamicImageCurveReader reader(dynamicImage);
  std::vector<Image::Pointer> images;
  std::vector<double*> buffers;
  for (std::size_t i = 0; i < outputNames.size(); ++i)
  {
    images.push_back(CreateResultImage(dynamicImage));
    buffers.push_back(static_cast<double*>(images.back()->GetVolumeData(0, 0)->GetData()));
  }

  const std::size_t total = voxels.size();
  unsigned int threads = m_Threads ? m_Threads : itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads();
  // At most one thread per voxel, but at least one, so that an empty list still runs through the
  // same path and the division below has a divisor. For 1000 voxels and 4 threads the chunk is
  // 1000 / 64 + 1 = 16 voxels; for 100000 voxels and 8 threads the limit of 64 applies.
  threads = static_cast<unsigned int>(std::max<std::size_t>(1, std::min<std::size_t>(threads, total)));
  // Chunks small enough for even progress, large enough to keep the
  // counters cold.
  const std::size_t chunk = std::max<std::size_t>(1, std::min<std::size_t>(64, total / (threads * 16) + 1));

  std::atomic<std::size_t> next{ 0 };
  std::atomic<std::size_t> done{ 0 };
  std::atomic<bool> abort{ false };
  std::mutex mutex;
  std::condition_variable changed;
  std::exception_ptr failure;
  unsigned int running = threads;

  const std::atomic<bool>* stop = m_Stop;
  const auto stopped = [stop]() { return stop != nullptr && stop->load(); };
  const auto work = [&]() {
    CurveType curve;
    std::vector<double> outputs(outputNames.size());
    try
    {
      for (;;)
      {
        // Each fetch_add hands out a range no other worker gets. The counter may run past the
        // total, which is how workers learn that nothing is left.
        const std::size_t first = next.fetch_add(chunk);
        if (first >= total || abort || stopped())
          break;
        const std::size_t last = std::min(total, first + chunk);
        std::size_t i = first;
        // The stop flag is looked at before every voxel: one voxel of a
        // slow model can take tens of milliseconds, a chunk seconds.
        for (; i < last && !stopped(); ++i)
        {
          const std::size_t offset = voxels[i];
          reader.ReadCurve(offset, curve);
          // No lock is needed for the writes below as long as the list names each voxel once:
          // every offset then belongs to a single worker.
          voxelFunction(reader.ToIndex(offset), curve, outputs.data());
          for (std::size_t k = 0; k < outputs.size(); ++k)
            buffers[k][offset] = outputs[k];
        }
        // Adds what was really processed, which is less than the chunk if the stop flag cut it
        // short.
        done += i - first;
        changed.notify_one();
      }
    }
    catch (...)
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Only the first exception is kept; the abort flag makes the other workers end before their
      // next chunk.
      if (!failure)
        failure = std::current_exception();
      abort = true;
    }
    // The lock taken in the catch block is already released here. The count of running workers
    // changes under the mutex because the waiting thread tests it under the same mutex.
    std::lock_guard<std::mutex> lock(mutex);
    --running;
    changed.notify_one();
  };

  std::vector<std::thread> workers;
  for (unsigned int t = 0; t < threads; ++t)
    workers.emplace_back(work);

  // Report each whole percent passed, from this thread only.
  unsigned int reported = 0;
  // A jump from 10 to 25 percent gives 15 calls, one per percent. Reporting ends at 99 percent, so
  // that 1.0 is sent once, after all checks have passed.
  const auto report = [&](std::size_t count) {
    const unsigned int percent = total == 0 ? 100u : static_cast<unsigned int>((count * 100) / total);
    while (reported < percent && reported < 99)
    {
      ++reported;
      if (progressFunction)
        progressFunction(reported / 100.0);
    }
  };
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (running > 0)
    {
      // The timeout bounds the delay if a worker's notification arrives while this thread is not
      // waiting.
      changed.wait_for(lock, std::chrono::milliseconds(20));
      if (!abort)
      {
        // The progress callback runs without the mutex; otherwise workers that want to finish
        // would wait for it.
        lock.unlock();
        report(done);
        lock.lock();
      }
    }
  }
  // The workers use the local variables by reference, so they have to be joined before this method
  // is left.
  for (auto& worker : workers)
    worker.join();
  // A failure in a worker takes precedence over a stop request.
  if (failure)
    std::rethrow_exception(failure);
  if (stopped())
    vrexThrow() << "The run was stopped before it reached every voxel.";
  report(total);
  if (progressFunction)
    progressFunction(1.0);

  ImageMapType result;
  for (std::size_t i = 0; i < outputNames.size(); ++i)
    result[outputNames[i]] = images[i];
  return result;
}
} // namespace vrex
