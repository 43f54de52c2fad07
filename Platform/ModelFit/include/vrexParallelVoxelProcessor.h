#ifndef VREXPARALLELVOXELPROCESSOR_H
#define VREXPARALLELVOXELPROCESSOR_H

#include "vrexDynamicImageCurveReader.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>

namespace vrex
{
// The per-voxel engine of the image generators: runs a computation on the
// curve of every voxel of a dynamic image inside a mask, on worker threads,
// and gathers one 3D double image per output on the image's step-0
// geometry (0 outside the mask).
//
// Run blocks. Progress is reported to the progress function in the calling
// thread only, monotone, at least every 1 % and ending with 1.0. The voxel
// function runs on the workers, once per voxel and concurrently; the first
// exception it throws stops the remaining voxels and is rethrown by Run in
// the calling thread. Results do not depend on the thread count. A stop
// flag, once set (from any thread), ends the run after the voxels being
// computed: Run then throws vrex::Exception and returns no images.
class VREXMODELFIT_EXPORT ParallelVoxelProcessor
{
public:
  using CurveType = DynamicImageCurveReader::CurveType;
  using IndexType = DynamicImageCurveReader::IndexType;
  // Writes the voxel's outputs (GetNumberOfOutputs values) into outputs.
  using VoxelFunction = std::function<void(const IndexType& index, const CurveType& curve, double* outputs)>;
  using ProgressFunction = std::function<void(double progress)>;
  using ImageMapType = std::map<std::string, Image::Pointer>;

  // 0 threads: ITK's global default thread count.
  void SetNumberOfThreads(unsigned int threads) { m_Threads = threads; }
  unsigned int GetNumberOfThreads() const { return m_Threads; }
  // The flag looked at between the voxels (null: none); it must outlive Run.
  void SetStopFlag(const std::atomic<bool>* stop) { m_Stop = stop; }

  // One image per output name, in the order of outputNames. voxels are
  // offsets into the image's step-0 grid (CollectMaskVoxels).
  ImageMapType Run(const Image* dynamicImage,
                   const std::vector<std::size_t>& voxels,
                   const std::vector<std::string>& outputNames,
                   const VoxelFunction& voxelFunction,
                   const ProgressFunction& progressFunction) const;

  // A 3D double image on the reference's step-0 geometry, all 0.
  static Image::Pointer CreateResultImage(const Image* reference);

private:
  unsigned int m_Threads = 0;
  const std::atomic<bool>* m_Stop = nullptr;
};
} // namespace vrex

#endif
