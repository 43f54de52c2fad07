/*
 * Answers mime type queries from the services registered with px. Nothing is cached, so a change
 * in the registry shows at the next call. The queries all run through ForEachMimeType and differ
 * in what their callback keeps.
 */
#include "vrexMimeTypeProvider.h"

#include <pxGetModuleContext.h>

#include <algorithm>
#include <functional>
#include <set>

namespace vrex
{
namespace detail
{
namespace
{
// Visits every registered mime type once per name, best ranking first.
void ForEachMimeType(const std::function<void(const CustomMimeType&)>& visit)
{
  px::ModuleContext* context = px::GetModuleContext();
  std::set<std::string> seen;
  for (const auto& reference : context->GetServiceReferences<CustomMimeType>())
  {
    const CustomMimeType* mimeType = context->GetService(reference);
    // A missing service is skipped before its name is recorded, so a later reference can still
    // supply it.
    if (!mimeType)
      continue;
    // The first reference of a name wins; later duplicates are not visited.
    if (seen.insert(mimeType->GetName()).second)
      visit(*mimeType);
    // The service is released after the visit, so a callback has to copy whatever it wants to
    // keep.
    context->UngetService(reference);
  }
}
} // namespace

MimeTypeProvider::~MimeTypeProvider() = default;

std::vector<CustomMimeType> MimeTypeProvider::GetMimeTypes() const
{
  std::vector<CustomMimeType> result;
  ForEachMimeType([&](const CustomMimeType& mimeType) { result.push_back(mimeType); });
  return result;
}

std::vector<CustomMimeType> MimeTypeProvider::GetMimeTypesForFile(const std::string& path) const
{
  std::vector<std::pair<std::size_t, CustomMimeType>> matches;
  ForEachMimeType([&](const CustomMimeType& mimeType) {
    if (!mimeType.AppliesTo(path))
      return;
    std::string extension;
    // The length of the matched extension is the sort key: a match on nii.gz (6) comes before one
    // on gz (2). An extension left empty counts as 0 and sorts last.
    mimeType.MatchesExtension(path, extension);
    matches.emplace_back(extension.size(), mimeType);
  });
  // A stable sort keeps the visiting order among matches of equal length.
  std::stable_sort(matches.begin(), matches.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<CustomMimeType> result;
  for (auto& match : matches)
    result.push_back(match.second);
  return result;
}

std::vector<CustomMimeType> MimeTypeProvider::GetMimeTypesForCategory(const std::string& category) const
{
  std::vector<CustomMimeType> result;
  ForEachMimeType([&](const CustomMimeType& mimeType) {
    if (mimeType.GetCategory() == category)
      result.push_back(mimeType);
  });
  return result;
}

std::vector<std::string> MimeTypeProvider::GetCategories() const
{
  // The set removes duplicates and yields the categories in alphabetical order.
  std::set<std::string> categories;
  ForEachMimeType([&](const CustomMimeType& mimeType) {
    if (!mimeType.GetCategory().empty())
      categories.insert(mimeType.GetCategory());
  });
  return { categories.begin(), categories.end() };
}

// An unknown name gives a default-constructed mime type.
CustomMimeType MimeTypeProvider::GetMimeTypeForName(const std::string& name) const
{
  CustomMimeType result;
  bool found = false;
  ForEachMimeType([&](const CustomMimeType& mimeType) {
    if (!found && mimeType.GetName() == name)
    {
      result = mimeType;
      found = true;
    }
  });
  return result;
}

MimeTypeProvider* GetBuiltInMimeTypeProvider()
{
  // Created at the first call and not deleted, so it stays usable during static destruction.
  // Callers must not delete it.
  static MimeTypeProvider* provider = new MimeTypeProvider();
  return provider;
}
} // namespace detail
} // namespace vrex
