#ifndef VREXABSTRACTFILEREADER_H
#define VREXABSTRACTFILEREADER_H

#include "vrexAbstractFileIOHalf.h"

namespace vrex
{
// Base of file readers: keeps the input (a location, optionally a stream)
// besides the configuration and registration of AbstractFileIOHalf.
// Subclasses implement DoRead and Clone; Read calls DoRead and stores the
// input location as the string property "path" of every data object read.
class VREXCORE_EXPORT AbstractFileReader : public AbstractFileIOHalf<IFileReader>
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

  // A file that holds the input: the input location, or, for a stream
  // input, a temporary copy of the stream (removed with the reader or when
  // the input changes). "" when there is no input or the copy fails.
  std::string GetLocalFileName() const;

  AbstractFileReader* Clone() const override = 0;

protected:
  AbstractFileReader();
  AbstractFileReader(const CustomMimeType& mimeType, const std::string& description);
  // Copies the configuration and the input; registers nothing.
  AbstractFileReader(const AbstractFileReader& other);

  virtual std::vector<BaseData::Pointer> DoRead() = 0;

  // GetLocalFileName(), or vrex::Exception ("Cannot read <kind>: no input
  // file is set.") when there is none.
  std::string GetRequiredLocalFileName(const std::string& kind) const;

private:
  AbstractFileReader& operator=(const AbstractFileReader&) = delete;
  void DropLocalCopy() const;

  std::string m_Location;
  std::istream* m_Stream = nullptr;
  mutable std::string m_LocalCopy;
};
} // namespace vrex

#endif
