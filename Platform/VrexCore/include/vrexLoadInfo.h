#ifndef VREXLOADINFO_H
#define VREXLOADINFO_H

#include "vrexIFileIO.h"

#include <string>
#include <vector>

namespace vrex
{
class IFileReader;

// What IOUtil::Load found for one file, handed to the reader options
// functor before reading. The candidates are in the order in which they
// will be tried (confidence, then ranking, best first); a functor may
// reorder or remove them. The reader pointers are valid during the Load
// call only.
struct LoadInfo
{
  struct ReaderCandidate
  {
    std::string description;
    std::string mimeTypeName;
    IFileIO::ConfidenceLevel confidence = IFileIO::Unsupported;
    int ranking = 0;
    IFileReader* reader = nullptr;
  };

  std::string path;
  std::vector<ReaderCandidate> readers;
};
} // namespace vrex

#endif
