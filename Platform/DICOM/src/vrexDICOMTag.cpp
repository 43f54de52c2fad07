#include "vrexDICOMTag.h"

#include <gdcmDict.h>
#include <gdcmDicts.h>
#include <gdcmGlobal.h>

namespace vrex
{
DICOMTag::DICOMTag(unsigned int group, unsigned int element)
  : m_Group(group)
  , m_Element(element)
{
}

std::string DICOMTag::GetName() const
{
  // A DICOM tag has 16-bit halves; larger numbers would wrap onto another tag.
  if (m_Group > 0xFFFF || m_Element > 0xFFFF || m_Group % 2 == 1)
    return std::string();
  const gdcm::Dict& dictionary = gdcm::Global::GetInstance().GetDicts().GetPublicDict();
  const gdcm::Tag tag(static_cast<uint16_t>(m_Group), static_cast<uint16_t>(m_Element));
  // Unknown tags give the dictionary's empty entry.
  const char* name = dictionary.GetDictEntry(tag).GetName();
  return name != nullptr ? std::string(name) : std::string();
}

bool DICOMTag::operator<(const DICOMTag& other) const
{
  return m_Group < other.m_Group || (m_Group == other.m_Group && m_Element < other.m_Element);
}

bool DICOMTag::operator==(const DICOMTag& other) const
{
  return m_Group == other.m_Group && m_Element == other.m_Element;
}
} // namespace vrex
