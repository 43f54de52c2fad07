#ifndef VREXIFILEWRITER_H
#define VREXIFILEWRITER_H

#include "vrexBaseData.h"
#include "vrexIFileIO.h"

#include <pxServiceInterface.h>

#include <ostream>
#include <string>

namespace vrex
{
// A file writer service (px interface "org.vrex.IFileWriter") for data of
// one class (GetBaseDataType) and its subclasses. Like readers, IOUtil uses
// a Clone() of the registered writer.
class VREXCORE_EXPORT IFileWriter : public IFileIO
{
public:
  ~IFileWriter() override;

  virtual void SetInput(const BaseData* data) = 0;
  virtual const BaseData* GetInput() const = 0;
  virtual void SetOutputLocation(const std::string& location) = 0;
  virtual std::string GetOutputLocation() const = 0;
  // Writes into the stream; location names it (its extension may matter).
  virtual void SetOutputStream(const std::string& location, std::ostream* stream) = 0;
  virtual std::ostream* GetOutputStream() const = 0;

  // Writes the input; throws vrex::Exception (or another std::exception)
  // on failure.
  virtual void Write() = 0;

  // The class name of the data this writer handles ("Image", "PointSet" ...).
  virtual std::string GetBaseDataType() const = 0;

  virtual IFileWriter* Clone() const = 0;

  // Service property holding GetBaseDataType().
  static const char* PROP_BASEDATA_TYPE(); // "org.vrex.IFileWriter.basedatatype"
};
} // namespace vrex

PX_DECLARE_SERVICE_INTERFACE(vrex::IFileWriter, "org.vrex.IFileWriter")

#endif
