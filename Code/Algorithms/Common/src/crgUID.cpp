/*
 * Holds a four-part identifier (namespace, name, version, build tag) as a reference-counted object
 * whose parts are set at construction and read through const getters. Two identifiers are compared
 * part by part with compareUIDs(), where each part can be left out of the comparison by a wildcard
 * flag.
 */
#include "crgUID.h"

namespace crg
{
  namespace algorithm
  {
    const char* UID::GetNameOfClass() const
    {
      return "UID";
    }

    UID::Pointer UID::New(const std::string& ns, const std::string& name, const std::string& version,
                          const std::string& buildTag)
    {
      // The new object starts with one reference and the smart pointer adds a second. UnRegister()
      // drops the first, so the pointer is left as the sole owner.
      Pointer result = new Self(ns, name, version, buildTag);
      result->UnRegister();
      return result;
    }

    UID::UID(const std::string& ns, const std::string& name, const std::string& version, const std::string& buildTag)
      : _namespace(ns), _name(name), _version(version), _buildTag(buildTag)
    {
    }

    UID::~UID() = default;

    const std::string& UID::getNamespace() const
    {
      return _namespace;
    }

    const std::string& UID::getName() const
    {
      return _name;
    }

    const std::string& UID::getVersion() const
    {
      return _version;
    }

    const std::string& UID::getBuildTag() const
    {
      return _buildTag;
    }

    // The parts "a", "b", "1" and "7" give "a::b::1::7"; an empty part still keeps its separators.
    std::string UID::toStr() const
    {
      return _namespace + "::" + _name + "::" + _version + "::" + _buildTag;
    }

    void UID::PrintSelf(std::ostream& os, ::itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "Namespace:    " << _namespace << std::endl;
      os << indent << "Name:         " << _name << std::endl;
      os << indent << "Version:      " << _version << std::endl;
      os << indent << "Build number: " << _buildTag << std::endl;
    }

    // Parts are compared as exact, case-sensitive text, so versions "1.0" and "1.00" differ. With
    // all four wildcards set, two UIDs always match.
    bool compareUIDs(const UID& uid1, const UID& uid2, bool wildcardNamespace, bool wildcardName,
                     bool wildcardVersion, bool wildcardBuildTag)
    {
      if (!wildcardNamespace && uid1.getNamespace() != uid2.getNamespace())
      {
        return false;
      }
      if (!wildcardName && uid1.getName() != uid2.getName())
      {
        return false;
      }
      if (!wildcardVersion && uid1.getVersion() != uid2.getVersion())
      {
        return false;
      }
      return wildcardBuildTag || uid1.getBuildTag() == uid2.getBuildTag();
    }

    bool compareUIDs(const UID* pUID1, const UID* pUID2, bool wildcardNamespace, bool wildcardName,
                     bool wildcardVersion, bool wildcardBuildTag)
    {
      // A null pointer equals nothing, not even another null, whatever the wildcards say.
      if (!pUID1 || !pUID2)
      {
        return false;
      }
      return compareUIDs(*pUID1, *pUID2, wildcardNamespace, wildcardName, wildcardVersion, wildcardBuildTag);
    }
  } // namespace algorithm
} // namespace crg
