#ifndef VREXRUNNINGJOBS_H
#define VREXRUNNINGJOBS_H

#include "vrexCoreExports.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vrex
{
// The work running in the background (fits, registrations, mappings,
// statistics), each with what it is in words and how to ask it to stop, so
// that the program can say what a quit would end and end it. A job holds a
// Registration for as long as it runs. Every member may be called from any
// thread; stop functions are called with no lock held and must only ask
// (set a flag), never wait.
class VREXCORE_EXPORT RunningJobs
{
public:
  using StopFunction = std::function<void()>;

  // Lists the job from its construction to its destruction. A job without
  // a way to stop gives an empty stop function. Once StopAll was called, a
  // job that registers afterwards is asked to stop at once.
  class VREXCORE_EXPORT Registration
  {
  public:
    Registration(std::string description, StopFunction stop);
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

  private:
    std::size_t m_Id;
  };

  // What runs, in words ("the fit \"...\""), in the order the jobs started.
  static std::vector<std::string> Descriptions();
  // Asks every running job to stop, and every job that starts from now on
  // (the program is ending); returns how many have no way to stop.
  static std::size_t StopAll();
  // Whether StopAll was called; Reset takes it back (for tests).
  static bool IsStopping();
  static void Reset();
};
} // namespace vrex

#endif
