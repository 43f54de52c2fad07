/*
 * Passes memory queries on to the crg image file functions and turns a reported shortfall into an
 * exception. The figures are read anew on every call.
 */
#include "vrexMemoryLimit.h"

#include "vrexException.h"

#include <crgImageFileCheck.h>

namespace vrex
{
MemoryFigures CurrentMemoryFigures()
{
  const crg::imagefile::MemoryFigures now = crg::imagefile::CurrentMemoryFigures();
  MemoryFigures figures;
  figures.processLimit = now.processLimit;
  figures.addressSpace = now.addressSpace;
  figures.physical = now.physical;
  figures.physicalAvailable = now.physicalAvailable;
  figures.resident = now.resident;
  return figures;
}

std::uint64_t MemoryLeftBytes()
{
  return crg::imagefile::MemoryLeftBytes(crg::imagefile::CurrentMemoryFigures());
}

std::string MemoryFiguresText()
{
  return crg::imagefile::MemoryFiguresText(crg::imagefile::CurrentMemoryFigures());
}

void CheckMemoryFor(double bytes, const std::string& what)
{
  // An empty text lets the caller go on; any other text becomes the exception's message.
  const std::string shortfall = crg::imagefile::MemoryShortfall(bytes, what);
  if (!shortfall.empty())
    vrexThrow() << shortfall;
}
} // namespace vrex
