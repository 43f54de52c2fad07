#ifndef VREXMIMETYPEPROVIDER_H
#define VREXMIMETYPEPROVIDER_H

#include "vrexIMimeTypeProvider.h"

namespace vrex
{
namespace detail
{
// The built-in provider: reads the registered mime-type services of the
// px registry on every call.
class MimeTypeProvider : public IMimeTypeProvider
{
public:
  ~MimeTypeProvider() override;
  std::vector<CustomMimeType> GetMimeTypes() const override;
  std::vector<CustomMimeType> GetMimeTypesForFile(const std::string& path) const override;
  std::vector<CustomMimeType> GetMimeTypesForCategory(const std::string& category) const override;
  std::vector<std::string> GetCategories() const override;
  CustomMimeType GetMimeTypeForName(const std::string& name) const override;
};

MimeTypeProvider* GetBuiltInMimeTypeProvider();
} // namespace detail
} // namespace vrex

#endif
