#ifndef VREXABSTRACTFILEIO_H
#define VREXABSTRACTFILEIO_H

#include "vrexAbstractFileReader.h"
#include "vrexAbstractFileWriter.h"

namespace vrex
{
// A file reader and a file writer for one base-data type in one object.
// Each half has its own mime type, description, ranking and service
// registration; the writer half may claim fewer extensions than the reader
// half. The halves' confidence queries forward to GetReaderConfidenceLevel
// and GetWriterConfidenceLevel, which subclasses override. Subclasses
// implement DoRead, Write and IOClone (usually through the copy
// constructor).
class VREXCORE_EXPORT AbstractFileIO : public AbstractFileReader, public AbstractFileWriter
{
public:
  ~AbstractFileIO() override;

  using AbstractFileReader::SetInput;
  using AbstractFileWriter::SetInput;
  using AbstractFileReader::GetInputLocation;
  using AbstractFileReader::GetInputStream;
  using AbstractFileWriter::GetInput;
  using AbstractFileWriter::GetOutputLocation;
  using AbstractFileWriter::GetOutputStream;
  using AbstractFileWriter::SetOutputLocation;
  using AbstractFileWriter::SetOutputStream;
  using AbstractFileReader::Read;
  using AbstractFileReader::GetLocalFileName;

  // Default: as AbstractFileReader (mime type applies, input readable).
  ConfidenceLevel GetReaderConfidenceLevel() const override;
  // Default: as AbstractFileWriter (the input is of the base-data type).
  ConfidenceLevel GetWriterConfidenceLevel() const override;

  // Both halves.
  void SetMimeType(const CustomMimeType& mimeType);
  void SetReaderMimeType(const CustomMimeType& mimeType) { AbstractFileReader::SetMimeType(mimeType); }
  void SetWriterMimeType(const CustomMimeType& mimeType) { AbstractFileWriter::SetMimeType(mimeType); }
  const CustomMimeType* GetReaderMimeType() const { return AbstractFileReader::GetMimeType(); }
  const CustomMimeType* GetWriterMimeType() const { return AbstractFileWriter::GetMimeType(); }
  void SetReaderDescription(const std::string& description) { AbstractFileReader::SetDescription(description); }
  void SetWriterDescription(const std::string& description) { AbstractFileWriter::SetDescription(description); }
  std::string GetReaderDescription() const { return AbstractFileReader::GetDescription(); }
  std::string GetWriterDescription() const { return AbstractFileWriter::GetDescription(); }
  // Both halves.
  void SetRanking(int ranking);
  void SetReaderRanking(int ranking) { AbstractFileReader::SetRanking(ranking); }
  void SetWriterRanking(int ranking) { AbstractFileWriter::SetRanking(ranking); }
  int GetReaderRanking() const { return AbstractFileReader::GetRanking(); }
  int GetWriterRanking() const { return AbstractFileWriter::GetRanking(); }

  // Registers both halves and their mime types; see
  // AbstractFileReader::RegisterService.
  void RegisterService(px::ModuleContext* context = px::GetModuleContext());
  void UnregisterService();

  // A copy that registers nothing; the caller owns it.
  virtual AbstractFileIO* IOClone() const = 0;
  // IOClone(), for both halves.
  AbstractFileIO* Clone() const override;

protected:
  explicit AbstractFileIO(const std::string& baseDataType);
  AbstractFileIO(const std::string& baseDataType, const CustomMimeType& mimeType, const std::string& description);
  // Copies both halves' configuration; registers nothing.
  AbstractFileIO(const AbstractFileIO& other);

  using AbstractFileReader::GetRequiredLocalFileName;

private:
  AbstractFileIO& operator=(const AbstractFileIO&) = delete;
};
} // namespace vrex

#endif
