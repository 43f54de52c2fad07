/*
 * Describes a file type by name, category, comment and a list of extensions, and decides whether a
 * path belongs to it. MatchesExtension does the matching on the last path component; AppliesTo and
 * GetFilenameWithoutExtension both build on its answer.
 */
#include "vrexCustomMimeType.h"

#include <algorithm>

namespace vrex
{
namespace
{
// Only '/' separates; a path ending in '/' gives an empty name, which no extension fits.
std::string BaseName(const std::string& path)
{
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWith(const std::string& text, const std::string& tail)
{
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace

CustomMimeType::CustomMimeType(const std::string& name)
  : m_Name(name)
{
}

CustomMimeType::CustomMimeType(const CustomMimeType& other) = default;
CustomMimeType& CustomMimeType::operator=(const CustomMimeType& other) = default;
CustomMimeType::~CustomMimeType() = default;

// The extension comes without its leading dot, because matching puts one in front.
void CustomMimeType::AddExtension(const std::string& extension)
{
  if (std::find(m_Extensions.begin(), m_Extensions.end(), extension) == m_Extensions.end())
    m_Extensions.push_back(extension);
}

// The longest fitting extension wins: with "nii" and "nii.gz", "a/scan.nii.gz" yields "nii.gz".
// Without a match, extension keeps its old value.
bool CustomMimeType::MatchesExtension(const std::string& path, std::string& extension) const
{
  const std::string name = BaseName(path);
  bool found = false;
  std::string best;
  for (const std::string& candidate : m_Extensions)
  {
    bool fits;
    // An empty extension fits names without a dot. The others need at least one character before
    // the dot, so ".nii" (4 characters, not more than 3 + 1) does not fit "nii".
    if (candidate.empty())
      fits = !name.empty() && name.find('.') == std::string::npos;
    else
      fits = name.size() > candidate.size() + 1 && EndsWith(name, "." + candidate);
    // found is needed beside the length test: an empty candidate is no longer than the initial
    // empty best.
    if (fits && (!found || candidate.size() > best.size()))
    {
      best = candidate;
      found = true;
    }
  }
  if (found)
    extension = best;
  return found;
}

bool CustomMimeType::AppliesTo(const std::string& path) const
{
  std::string extension;
  return MatchesExtension(path, extension);
}

std::string CustomMimeType::GetFilenameWithoutExtension(const std::string& path) const
{
  const std::string name = BaseName(path);
  std::string extension;
  if (!MatchesExtension(path, extension) || extension.empty())
    return name;
  // "scan.nii.gz" has 11 characters; less 6 for "nii.gz" and 1 for the dot leaves "scan".
  return name.substr(0, name.size() - extension.size() - 1);
}

// The caller owns the returned copy.
CustomMimeType* CustomMimeType::Clone() const
{
  return new CustomMimeType(*this);
}

void CustomMimeType::Swap(CustomMimeType& other)
{
  m_Name.swap(other.m_Name);
  m_Category.swap(other.m_Category);
  m_Comment.swap(other.m_Comment);
  m_Extensions.swap(other.m_Extensions);
}

bool operator==(const CustomMimeType& a, const CustomMimeType& b)
{
  return a.GetName() == b.GetName() && a.GetCategory() == b.GetCategory() && a.GetComment() == b.GetComment() &&
         a.GetExtensions() == b.GetExtensions();
}
} // namespace vrex
