#include "vrexIFileReader.h"

namespace vrex
{
IFileReader::~IFileReader() = default;
} // namespace vrex
