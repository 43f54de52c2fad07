#ifndef VREXIFILEIO_H
#define VREXIFILEIO_H

#include "vrexCoreExports.h"

#include <pxAny.h>

#include <map>
#include <string>

namespace vrex
{
class CustomMimeType;

// What file readers and writers have in common: the confidence with which
// they handle their current input, options, their file type, description
// and ranking. The toolkit's file IO (IOUtil) orders candidates by
// confidence, then by ranking.
class VREXCORE_EXPORT IFileIO
{
public:
  enum ConfidenceLevel
  {
    Unsupported = 0,
    PartiallySupported = 8,
    Supported = 16
  };

  using Options = std::map<std::string, px::Any>;

  virtual ~IFileIO();

  // For the current input (location or data); never throws.
  virtual ConfidenceLevel GetConfidenceLevel() const = 0;

  virtual Options GetOptions() const = 0;
  // Empty when the option is not set.
  virtual px::Any GetOption(const std::string& name) const = 0;
  virtual void SetOptions(const Options& options) = 0;
  virtual void SetOption(const std::string& name, const px::Any& value) = 0;

  virtual const CustomMimeType* GetMimeType() const = 0;
  virtual std::string GetDescription() const = 0;
  virtual int GetRanking() const = 0;

  // Service properties of registered readers and writers.
  static const char* PROP_DESCRIPTION(); // "org.vrex.IFileIO.description"
  static const char* PROP_MIMETYPE();    // "org.vrex.IFileIO.mimetype"
};
} // namespace vrex

#endif
