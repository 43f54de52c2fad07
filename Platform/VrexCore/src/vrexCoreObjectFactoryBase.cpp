/*
 * Builds the file-dialog filter string for a factory from its map of extensions. The two string
 * getters each pass their map to CreateFileExtensions, which normalises, deduplicates and joins
 * the patterns. The maps returned here are empty, and an empty map gives an empty string.
 */
#include "vrexCoreObjectFactoryBase.h"

#include <itkVersion.h>

#include <set>

namespace vrex
{
CoreObjectFactoryBase::CoreObjectFactoryBase() = default;
CoreObjectFactoryBase::~CoreObjectFactoryBase() = default;

std::string CoreObjectFactoryBase::GetFileExtensions()
{
  std::string out;
  CreateFileExtensions(GetFileExtensionsMap(), out);
  return out;
}

CoreObjectFactoryBase::MultimapType CoreObjectFactoryBase::GetFileExtensionsMap()
{
  return {};
}

std::string CoreObjectFactoryBase::GetSaveFileExtensions()
{
  std::string out;
  CreateFileExtensions(GetSaveFileExtensionsMap(), out);
  return out;
}

CoreObjectFactoryBase::MultimapType CoreObjectFactoryBase::GetSaveFileExtensionsMap()
{
  return {};
}

const char* CoreObjectFactoryBase::GetITKSourceVersion() const
{
  return ITK_SOURCE_VERSION;
}

const char* CoreObjectFactoryBase::GetDescription() const
{
  return "Core object factory";
}

// The keys "nrrd", ".nrrd" and "*.nrrd" all become "*.nrrd" and appear once; together with "vti"
// the result has the form "*.nrrd;;*.vti", in the map's order.
void CoreObjectFactoryBase::CreateFileExtensions(const MultimapType& fileExtensionsMap, std::string& out)
{
  out.clear();
  std::set<std::string> seen;
  for (const auto& entry : fileExtensionsMap)
  {
    std::string pattern = entry.first;
    // An empty key must be skipped before pattern[0] is read below.
    if (pattern.empty())
      continue;
    if (pattern.rfind("*", 0) != 0)
      pattern = (pattern[0] == '.' ? "*" : "*.") + pattern;
    if (!seen.insert(pattern).second)
      continue;
    if (!out.empty())
      out += ";;";
    out += pattern;
  }
}
} // namespace vrex
