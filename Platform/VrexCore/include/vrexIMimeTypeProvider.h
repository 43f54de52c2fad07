#ifndef VREXIMIMETYPEPROVIDER_H
#define VREXIMIMETYPEPROVIDER_H

#include "vrexCoreExports.h"
#include "vrexCustomMimeType.h"

#include <pxServiceInterface.h>

#include <string>
#include <vector>

namespace vrex
{
// The file types known to the toolkit's file IO (px interface
// "org.vrex.IMimeTypeProvider"): the mime types of all registered readers
// and writers, one per name (the best-ranked registration wins). The
// returned copies are plain CustomMimeType values.
class VREXCORE_EXPORT IMimeTypeProvider
{
public:
  virtual ~IMimeTypeProvider();

  virtual std::vector<CustomMimeType> GetMimeTypes() const = 0;
  // Those that apply to the file (content checks included), the one with
  // the longest matching extension first.
  virtual std::vector<CustomMimeType> GetMimeTypesForFile(const std::string& path) const = 0;
  virtual std::vector<CustomMimeType> GetMimeTypesForCategory(const std::string& category) const = 0;
  // Categories in byte order.
  virtual std::vector<std::string> GetCategories() const = 0;
  // A mime type without name when none has this name.
  virtual CustomMimeType GetMimeTypeForName(const std::string& name) const = 0;
};
} // namespace vrex

PX_DECLARE_SERVICE_INTERFACE(vrex::IMimeTypeProvider, "org.vrex.IMimeTypeProvider")

#endif
