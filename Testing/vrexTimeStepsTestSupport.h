#ifndef VREXTIMESTEPSTESTSUPPORT_H
#define VREXTIMESTEPSTESTSUPPORT_H

// For display and view tests of time: a 3D+t float image of constant
// frames over time steps of the given bounds (unevenly spaced ones too, as
// series from files have them). Header only; the toolkit core.

#include <vrexArbitraryTimeGeometry.h>
#include <vrexImage.h>

#include <cstddef>
#include <vector>

namespace vrex::testing
{
  /** Frames on the lattice of the 3D float image lattice, frame t holding
   *  values[t] everywhere, step t lasting [bounds[t], bounds[t + 1]) ms
   *  (bounds has one entry more than values). */
  inline vrex::Image::Pointer ConstantFrames(const vrex::Image* lattice,
                                             const std::vector<double>& bounds,
                                             const std::vector<float>& values)
  {
    auto time = vrex::ArbitraryTimeGeometry::New();
    for (std::size_t t = 0; t < values.size(); ++t)
      time->AppendNewTimeStepClone(lattice->GetGeometry(), bounds[t], bounds[t + 1]);
    auto series = vrex::Image::New();
    series->Initialize(lattice->GetPixelType(), *time, 1, static_cast<unsigned int>(values.size()));
    const std::size_t voxels =
      static_cast<std::size_t>(lattice->GetDimension(0)) * lattice->GetDimension(1) * lattice->GetDimension(2);
    for (std::size_t t = 0; t < values.size(); ++t)
    {
      const std::vector<float> volume(voxels, values[t]);
      series->SetVolume(volume.data(), static_cast<int>(t));
    }
    return series;
  }
}

#endif
