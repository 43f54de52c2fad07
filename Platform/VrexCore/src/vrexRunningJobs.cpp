/*
 * Keeps a process-wide list of running jobs, so that they can be named or asked to stop from
 * elsewhere. A Registration enters its job when constructed and takes it out when destroyed.
 * StopAll calls the stop functions and leaves a flag set, which stops later arrivals at once until
 * Reset clears it. One mutex guards ids, flag and entries.
 */
#include "vrexRunningJobs.h"

#include <map>
#include <mutex>
#include <utility>

namespace vrex
{
namespace
{
struct JobEntry
{
  std::string description;
  RunningJobs::StopFunction stop;
};

struct Registry
{
  std::mutex mutex;
  std::size_t nextId = 1;
  bool stopping = false;
  // Ids grow, so the map keeps the order the jobs started in.
  std::map<std::size_t, JobEntry> entries;
};

Registry& registry()
{
  static Registry instance;
  return instance;
}
} // namespace

RunningJobs::Registration::Registration(std::string description, StopFunction stop)
{
  Registry& jobs = registry();
  bool stopNow = false;
  {
    std::lock_guard<std::mutex> lock(jobs.mutex);
    m_Id = jobs.nextId++;
    // Read under the same lock as the insertion: a job that registers around StopAll is either in
    // its list or sees the flag, so it cannot slip between the two.
    stopNow = jobs.stopping;
    jobs.entries.emplace(m_Id, JobEntry{ std::move(description), stop });
  }
  if (stopNow && stop)
    stop();
}

RunningJobs::Registration::~Registration()
{
  Registry& jobs = registry();
  std::lock_guard<std::mutex> lock(jobs.mutex);
  jobs.entries.erase(m_Id);
}

std::vector<std::string> RunningJobs::Descriptions()
{
  Registry& jobs = registry();
  std::lock_guard<std::mutex> lock(jobs.mutex);
  std::vector<std::string> descriptions;
  for (const auto& entry : jobs.entries)
    descriptions.push_back(entry.second.description);
  return descriptions;
}

// Does not itself wait for the jobs to end; the result counts those without a stop function. A
// repeated call runs the functions again, so they must tolerate that.
std::size_t RunningJobs::StopAll()
{
  Registry& jobs = registry();
  std::vector<StopFunction> stops;
  std::size_t unstoppable = 0;
  {
    std::lock_guard<std::mutex> lock(jobs.mutex);
    jobs.stopping = true;
    for (const auto& entry : jobs.entries)
    {
      if (entry.second.stop)
        stops.push_back(entry.second.stop);
      else
        ++unstoppable;
    }
  }
  // Outside the lock: a stop function may end its job, which unregisters.
  for (const StopFunction& stop : stops)
    stop();
  return unstoppable;
}

bool RunningJobs::IsStopping()
{
  Registry& jobs = registry();
  std::lock_guard<std::mutex> lock(jobs.mutex);
  return jobs.stopping;
}

void RunningJobs::Reset()
{
  Registry& jobs = registry();
  std::lock_guard<std::mutex> lock(jobs.mutex);
  jobs.stopping = false;
}
} // namespace vrex
