#ifndef VREXTESTFILES_H
#define VREXTESTFILES_H

#include "vrexBaseData.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vrex
{
namespace testing
{
// The path of name in the test's working directory.
inline std::string Absolute(const std::string& name)
{
  return (std::filesystem::current_path() / name).string();
}

// The bytes of a file ("" when it cannot be read).
inline std::string ReadBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Minimum and maximum time point of every time step, in step order.
inline std::vector<double> TimeBoundsOf(const BaseData* data)
{
  std::vector<double> bounds;
  const TimeGeometry* timeGeometry = data->GetTimeGeometry();
  for (TimeStepType t = 0; t < timeGeometry->CountTimeSteps(); ++t)
  {
    bounds.push_back(timeGeometry->GetMinimumTimePoint(t));
    bounds.push_back(timeGeometry->GetMaximumTimePoint(t));
  }
  return bounds;
}
} // namespace testing
} // namespace vrex

#endif
