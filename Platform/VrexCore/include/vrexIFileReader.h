#ifndef VREXIFILEREADER_H
#define VREXIFILEREADER_H

#include "vrexBaseData.h"
#include "vrexDataStorage.h"
#include "vrexIFileIO.h"

#include <pxServiceInterface.h>

#include <istream>
#include <string>
#include <vector>

namespace vrex
{
// A file reader service (px interface "org.vrex.IFileReader"). IOUtil never
// uses a registered reader object itself: it works on a Clone(), so
// registered readers may be shared by several threads.
class VREXCORE_EXPORT IFileReader : public IFileIO
{
public:
  ~IFileReader() override;

  virtual void SetInput(const std::string& location) = 0;
  // Reads from the stream; location names it (its extension may matter).
  virtual void SetInput(const std::string& location, std::istream* stream) = 0;
  virtual std::string GetInputLocation() const = 0;
  virtual std::istream* GetInputStream() const = 0;

  // The data read from the current input; throws vrex::Exception (or
  // another std::exception) when the input cannot be read.
  virtual std::vector<BaseData::Pointer> Read() = 0;
  // Reads and adds one node per data object to the storage.
  virtual DataStorage::SetOfObjects::Pointer Read(DataStorage& storage) = 0;

  // A copy with the same configuration that is not registered as a service.
  virtual IFileReader* Clone() const = 0;
};
} // namespace vrex

PX_DECLARE_SERVICE_INTERFACE(vrex::IFileReader, "org.vrex.IFileReader")

#endif
