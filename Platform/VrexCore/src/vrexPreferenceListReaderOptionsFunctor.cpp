/*
 * Filters and reorders the candidate readers of a load by their descriptions. Ignored readers are
 * removed first, so a name on both lists is dropped; the preferred ones then move to the front.
 */
#include "vrexPreferenceListReaderOptionsFunctor.h"

#include <algorithm>

namespace vrex
{
PreferenceListReaderOptionsFunctor::PreferenceListReaderOptionsFunctor() = default;

PreferenceListReaderOptionsFunctor::PreferenceListReaderOptionsFunctor(const ListType& preferred,
                                                                       const ListType& ignored)
  : m_Preferred(preferred)
  , m_Ignored(ignored)
{
}

PreferenceListReaderOptionsFunctor::~PreferenceListReaderOptionsFunctor() = default;

bool PreferenceListReaderOptionsFunctor::operator()(LoadInfo& loadInfo) const
{
  auto& readers = loadInfo.readers;
  // An empty description never matches, so a reader without one cannot be ignored by an empty list
  // entry.
  const auto named = [](const ListType& list, const std::string& description) {
    return !description.empty() && std::find(list.begin(), list.end(), description) != list.end();
  };
  readers.erase(std::remove_if(readers.begin(), readers.end(),
                               [&](const LoadInfo::ReaderCandidate& c) { return named(m_Ignored, c.description); }),
                readers.end());

  // Matches are moved out in the order of the preference list, and the rest follow in their old
  // order: readers A, B, C with preferences C, A become C, A, B.
  std::vector<LoadInfo::ReaderCandidate> ordered;
  for (const std::string& name : m_Preferred)
  {
    if (name.empty())
      continue;
    for (auto it = readers.begin(); it != readers.end();)
    {
      if (it->description == name)
      {
        ordered.push_back(*it);
        it = readers.erase(it);
      }
      else
        ++it;
    }
  }
  ordered.insert(ordered.end(), readers.begin(), readers.end());
  readers.swap(ordered);
  return true;
}
} // namespace vrex
