#ifndef VREXDICOMTAG_H
#define VREXDICOMTAG_H

#include "vrexDICOMExports.h"

#include <string>

namespace vrex
{
// One DICOM attribute tag, group and element, ordered by group and then
// element, with the attribute's name from the public DICOM dictionary.
// A plain value; any thread.
class VREXDICOM_EXPORT DICOMTag
{
public:
  DICOMTag(unsigned int group, unsigned int element);

  unsigned int GetGroup() const { return m_Group; }
  unsigned int GetElement() const { return m_Element; }

  // The attribute name of the public dictionary ("Patient's Name" for
  // (0010,0010)); "" for private tags (odd groups), for tags the dictionary
  // does not know and for groups or elements beyond 16 bits.
  std::string GetName() const;

  bool operator<(const DICOMTag& other) const;
  bool operator==(const DICOMTag& other) const;
  bool operator!=(const DICOMTag& other) const { return !(*this == other); }

private:
  unsigned int m_Group;
  unsigned int m_Element;
};
} // namespace vrex

#endif
