/*
 * Joins a reader and a writer in one object. Each half keeps its own mime type, ranking and
 * service registration, so the setters here pass a value to both to keep them equal, while the
 * confidence levels stay separate.
 */
#include "vrexAbstractFileIO.h"

namespace vrex
{
// Only the writer half takes the base data type, which it compares with its input's class
// hierarchy.
AbstractFileIO::AbstractFileIO(const std::string& baseDataType)
  : AbstractFileReader()
  , AbstractFileWriter(baseDataType)
{
}

AbstractFileIO::AbstractFileIO(const std::string& baseDataType,
                               const CustomMimeType& mimeType,
                               const std::string& description)
  : AbstractFileReader(mimeType, description)
  , AbstractFileWriter(baseDataType, mimeType, description)
{
}

AbstractFileIO::AbstractFileIO(const AbstractFileIO& other) = default;

AbstractFileIO::~AbstractFileIO()
{
  // Withdraw both halves before either is taken apart.
  UnregisterService();
}

IFileIO::ConfidenceLevel AbstractFileIO::GetReaderConfidenceLevel() const
{
  return AbstractFileReader::GetReaderConfidenceLevel();
}

IFileIO::ConfidenceLevel AbstractFileIO::GetWriterConfidenceLevel() const
{
  return AbstractFileWriter::GetWriterConfidenceLevel();
}

void AbstractFileIO::SetMimeType(const CustomMimeType& mimeType)
{
  AbstractFileReader::SetMimeType(mimeType);
  AbstractFileWriter::SetMimeType(mimeType);
}

void AbstractFileIO::SetRanking(int ranking)
{
  AbstractFileReader::SetRanking(ranking);
  AbstractFileWriter::SetRanking(ranking);
}

// Makes two registrations, one under the reader and one under the writer interface, so
// UnregisterService has to withdraw both.
void AbstractFileIO::RegisterService(px::ModuleContext* context)
{
  AbstractFileReader::RegisterService(context);
  AbstractFileWriter::RegisterService(context);
}

void AbstractFileIO::UnregisterService()
{
  AbstractFileReader::UnregisterService();
  AbstractFileWriter::UnregisterService();
}

AbstractFileIO* AbstractFileIO::Clone() const
{
  return IOClone();
}
} // namespace vrex
