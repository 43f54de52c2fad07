#ifndef VREXDYNAMICIMAGECURVEREADER_H
#define VREXDYNAMICIMAGECURVEREADER_H

#include "vrexModelFitExports.h"

#include <vrexImage.h>

#include <itkArray.h>
#include <itkIndex.h>

#include <vector>

namespace vrex
{
// Reads the time curve of a voxel of a scalar image of any component type
// as doubles (channel 0, every time step, or the first n steps). Holds the
// image's volumes, so reads need no lock and may run from many threads.
class VREXMODELFIT_EXPORT DynamicImageCurveReader
{
public:
  using CurveType = itk::Array<double>;
  using IndexType = itk::Index<3>;

  // Throws vrex::Exception for a null or uninitialised image, for pixels
  // with more than one component, or for more steps than the image has
  // (0: all of them).
  explicit DynamicImageCurveReader(const Image* image, unsigned int timeSteps = 0);

  unsigned int GetNumberOfTimeSteps() const { return static_cast<unsigned int>(m_Volumes.size()); }
  std::size_t GetNumberOfVoxels() const { return m_Voxels; }
  const unsigned int* GetSize() const { return m_Size; }
  // x fastest; the index must lie inside.
  std::size_t ToOffset(const IndexType& index) const;
  IndexType ToIndex(std::size_t offset) const;
  bool IsInside(const IndexType& index) const;

  double Read(std::size_t offset, unsigned int timeStep) const;
  // curve gets GetNumberOfTimeSteps() values.
  void ReadCurve(std::size_t offset, CurveType& curve) const;

private:
  using ReadFunction = double (*)(const void*, std::size_t);
  std::vector<ImageDataItem::Pointer> m_Volumes;
  std::vector<const void*> m_Data;
  ReadFunction m_Read = nullptr;
  unsigned int m_Size[3] = { 1, 1, 1 };
  std::size_t m_Voxels = 0;
};

// The voxels of a mask (step 0, any scalar type) whose value is > 0, as
// offsets into reference's step-0 grid. The mask must lie on that grid
// (size, spacing, origin and direction); otherwise, or for a null
// reference, a vrex::Exception says "Must have the same geometry". A null
// mask gives every voxel.
VREXMODELFIT_EXPORT std::vector<std::size_t> CollectMaskVoxels(const Image* mask, const Image* reference);
// Whether two images' step-0 grids are the same (within 1e-6 of the
// coordinates' size).
VREXMODELFIT_EXPORT bool HaveSameGrid(const Image* first, const Image* second);
} // namespace vrex

#endif
