#ifndef VREXABSTRACTFILEREADER_H
#define VREXABSTRACTFILEREADER_H

#include "vrexCustomMimeType.h"
#include "vrexIFileReader.h"

#include <pxGetModuleContext.h>

#include <memory>

namespace vrex
{
class CustomMimeType;
namespace detail
{
class FileIOHalf;
}

// Base of file readers: keeps the input (a location, optionally a stream),
// the mime type, description, ranking and options, and the service
// registration. Subclasses implement DoRead and Clone; Read calls DoRead and
// stores the input location as the string property "path" of every data
// object read.
//
// A registered reader is withdrawn by UnregisterService or on destruction.
// Configure a reader before registering it; afterwards other threads may
// clone it at any time (const access only).
class VREXCORE_EXPORT AbstractFileReader : public IFileReader
{
public:
  ~AbstractFileReader() override;

  void SetInput(const std::string& location) override;
  void SetInput(const std::string& location, std::istream* stream) override;
  std::string GetInputLocation() const override;
  std::istream* GetInputStream() const override;

  std::vector<BaseData::Pointer> Read() override;
  // Nodes named after the file name without the mime type's extension.
  DataStorage::SetOfObjects::Pointer Read(DataStorage& storage) override;

  // GetReaderConfidenceLevel().
  ConfidenceLevel GetConfidenceLevel() const override;
  // Default: Supported when the mime type applies to the input location and
  // the input is a stream or a file that opens for reading.
  virtual ConfidenceLevel GetReaderConfidenceLevel() const;

  Options GetOptions() const override;
  px::Any GetOption(const std::string& name) const override;
  void SetOptions(const Options& options) override;
  void SetOption(const std::string& name, const px::Any& value) override;

  const CustomMimeType* GetMimeType() const override;
  std::string GetDescription() const override;
  int GetRanking() const override;
  void SetMimeType(const CustomMimeType& mimeType);
  void SetDescription(const std::string& description);
  // Also updates a live registration.
  void SetRanking(int ranking);

  // Registers this reader (px interface "org.vrex.IFileReader") and its mime
  // type in the given module context, replacing an earlier registration.
  // A null context registers nothing (with a warning).
  void RegisterService(px::ModuleContext* context = px::GetModuleContext());
  void UnregisterService();

  AbstractFileReader* Clone() const override = 0;

protected:
  AbstractFileReader();
  AbstractFileReader(const CustomMimeType& mimeType, const std::string& description);
  // Copies the configuration and the input; registers nothing.
  AbstractFileReader(const AbstractFileReader& other);

  virtual std::vector<BaseData::Pointer> DoRead() = 0;

  // A file that holds the input: the input location, or, for a stream
  // input, a temporary copy of the stream (removed with the reader or when
  // the input changes). "" when there is no input or the copy fails.
  std::string GetLocalFileName() const;

private:
  AbstractFileReader& operator=(const AbstractFileReader&) = delete;
  void DropLocalCopy() const;

  std::unique_ptr<detail::FileIOHalf> m_Half;
  std::string m_Location;
  std::istream* m_Stream = nullptr;
  mutable std::string m_LocalCopy;
};
} // namespace vrex

#endif
