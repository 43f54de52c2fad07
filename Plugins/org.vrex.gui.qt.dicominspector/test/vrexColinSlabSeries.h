#ifndef VREXCOLINSLABSERIES_H
#define VREXCOLINSLABSERIES_H

// The DICOM series the inspector's tests read: five slices of a Colin27
// slab at two temporal positions acquired 2.5 s apart (instance numbers 1
// to 5 and 6 to 10), series description "Colin slab". Files
// "t<position>_<slice>.dcm".

#include "vrexDICOMTestSeries.h"

#include <string>
#include <vector>

namespace vrex::dicomtest
{
inline void WriteColinSlabSeries(const std::string& directory)
{
  const ShortImage::Pointer slab = ColinSlab(12, 5);
  const std::string uid = "1.2.826.0.1.3680043.2.1125.88.70";
  std::vector<SeriesFile> first, second;
  for (int k = 0; k < 5; ++k)
  {
    first.push_back({ "t1_" + std::to_string(k) + ".dcm",
                      { { "0020|0100", "1" }, { "0008|0032", "101500.000" }, { "0008|103e", "Colin slab" } } });
    second.push_back({ "t2_" + std::to_string(k) + ".dcm",
                       { { "0020|0100", "2" },
                         { "0008|0032", "101502.500" },
                         { "0008|103e", "Colin slab" },
                         { "0020|0013", std::to_string(6 + k) } } });
  }
  WriteSeries(slab, directory, uid, first);
  WriteSeries(slab, directory, uid, second, uid + ".2");
}
} // namespace vrex::dicomtest

#endif
