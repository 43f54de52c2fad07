/*
 * Defines the interface's destructor and two functions that return fixed property name strings.
 */
#include "vrexIFileIO.h"

namespace vrex
{
IFileIO::~IFileIO() = default;

const char* IFileIO::PROP_DESCRIPTION()
{
  return "org.vrex.IFileIO.description";
}

const char* IFileIO::PROP_MIMETYPE()
{
  return "org.vrex.IFileIO.mimetype";
}
} // namespace vrex
