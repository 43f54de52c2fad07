#ifndef VREXUIDGENERATOR_H
#define VREXUIDGENERATOR_H

#include "vrexCoreExports.h"

#include <string>

namespace vrex
{
// Unique identifiers: the prefix followed by 32 lower-case hex digits of a
// 128-bit random value (std::mt19937_64 per thread, seeded from
// std::random_device), so UIDs are unique across threads and process runs.
class VREXCORE_EXPORT UIDGenerator
{
public:
  explicit UIDGenerator(const char* prefix = "");
  std::string GetUID();

private:
  std::string m_Prefix;
};
} // namespace vrex

#endif
