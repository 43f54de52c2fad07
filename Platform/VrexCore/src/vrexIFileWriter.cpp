/*
 * Defines the writer interface's destructor and one fixed property name string.
 */
#include "vrexIFileWriter.h"

namespace vrex
{
IFileWriter::~IFileWriter() = default;

const char* IFileWriter::PROP_BASEDATA_TYPE()
{
  return "org.vrex.IFileWriter.basedatatype";
}
} // namespace vrex
