/*
 * Reads the voxels of a scalar image as doubles over its time steps, whatever component type the
 * image stores. The constructor checks the image, chooses one typed read function and collects a
 * data pointer per time step; reads then go through that function with a linear voxel offset.
 * CollectMaskVoxels yields such offsets, using HaveSameGrid first so that an offset means the same
 * voxel in mask and image.
 */
#include "vrexDynamicImageCurveReader.h"

#include <vrexImageCast.h>

#include <cmath>

namespace vrex
{
namespace
{
// The offset counts elements of T, not bytes. Integers of 64 bits beyond 2^53 can be rounded by
// the conversion to double.
template <class T>
double ReadAs(const void* data, std::size_t offset)
{
  return static_cast<double>(static_cast<const T*>(data)[offset]);
}

// Settles the type once per image, so that a read costs an indirect call rather than a switch per
// voxel. Component types not listed throw.
DynamicImageCurveReader::CurveType::ValueType (*ReaderOf(itk::IOComponentEnum type))(const void*, std::size_t)
{
  switch (type)
  {
    case itk::IOComponentEnum::UCHAR:
      return &ReadAs<unsigned char>;
    // Plain char may be unsigned on some platforms, so the signed type is named.
    case itk::IOComponentEnum::CHAR:
      return &ReadAs<signed char>;
    case itk::IOComponentEnum::USHORT:
      return &ReadAs<unsigned short>;
    case itk::IOComponentEnum::SHORT:
      return &ReadAs<short>;
    case itk::IOComponentEnum::UINT:
      return &ReadAs<unsigned int>;
    case itk::IOComponentEnum::INT:
      return &ReadAs<int>;
    case itk::IOComponentEnum::ULONG:
      return &ReadAs<unsigned long>;
    case itk::IOComponentEnum::LONG:
      return &ReadAs<long>;
    case itk::IOComponentEnum::ULONGLONG:
      return &ReadAs<unsigned long long>;
    case itk::IOComponentEnum::LONGLONG:
      return &ReadAs<long long>;
    case itk::IOComponentEnum::FLOAT:
      return &ReadAs<float>;
    case itk::IOComponentEnum::DOUBLE:
      return &ReadAs<double>;
    default:
      vrexThrow() << "Cannot read pixels of component type " << PixelType::ComponentTypeToString(type) << ".";
  }
}
} // namespace

DynamicImageCurveReader::DynamicImageCurveReader(const Image* image, unsigned int timeSteps)
{
  if (!image || !image->IsInitialized())
    vrexThrow() << "Cannot read curves of a null or uninitialised image.";
  const PixelType type = image->GetPixelType(0);
  if (type.GetNumberOfComponents() != 1)
    vrexThrow() << "Cannot read curves of an image of pixel type " << type.GetTypeAsString()
                << ": scalar pixels are needed.";
  const unsigned int available = static_cast<unsigned int>(image->GetTimeSteps());
  if (timeSteps > available)
    vrexThrow() << "Cannot read " << timeSteps << " time steps of an image with " << available << ".";
  // 0 asks for every time step; it passes the check above because it cannot exceed the available
  // count.
  const unsigned int steps = timeSteps == 0 ? available : timeSteps;
  m_Read = ReaderOf(type.GetComponentType());
  // Axes the image lacks get size 1, so a 2D image works with the same 3D offset arithmetic.
  for (unsigned int axis = 0; axis < 3; ++axis)
    m_Size[axis] = axis < image->GetSpatialDimension() ? image->GetDimension(static_cast<int>(axis)) : 1;
  // The cast comes first so that the product is formed in std::size_t.
  m_Voxels = static_cast<std::size_t>(m_Size[0]) * m_Size[1] * m_Size[2];
  for (unsigned int t = 0; t < steps; ++t)
  {
    m_Volumes.push_back(image->GetVolumeData(static_cast<int>(t), 0));
    m_Data.push_back(m_Volumes.back()->GetData());
  }
}

// The first axis runs fastest. With size 4 x 3 x 2, index (1, 2, 1) gives 1 + 4 * (2 + 3 * 1) =
// 21. The index is not checked here; IsInside does that.
std::size_t DynamicImageCurveReader::ToOffset(const IndexType& index) const
{
  return static_cast<std::size_t>(index[0]) +
         m_Size[0] * (static_cast<std::size_t>(index[1]) + m_Size[1] * static_cast<std::size_t>(index[2]));
}

// Inverse of ToOffset: for size 4 x 3 x 2, offset 21 gives 21 % 4 = 1, (21 / 4) % 3 = 2 and 21 /
// 12 = 1.
DynamicImageCurveReader::IndexType DynamicImageCurveReader::ToIndex(std::size_t offset) const
{
  IndexType index;
  index[0] = static_cast<itk::IndexValueType>(offset % m_Size[0]);
  index[1] = static_cast<itk::IndexValueType>((offset / m_Size[0]) % m_Size[1]);
  index[2] = static_cast<itk::IndexValueType>(offset / (static_cast<std::size_t>(m_Size[0]) * m_Size[1]));
  return index;
}

bool DynamicImageCurveReader::IsInside(const IndexType& index) const
{
  for (unsigned int axis = 0; axis < 3; ++axis)
    if (index[axis] < 0 || index[axis] >= static_cast<itk::IndexValueType>(m_Size[axis]))
      return false;
  return true;
}

// Neither argument is range-checked: timeStep must be below the number of steps collected by the
// constructor.
double DynamicImageCurveReader::Read(std::size_t offset, unsigned int timeStep) const
{
  return m_Read(m_Data[timeStep], offset);
}

void DynamicImageCurveReader::ReadCurve(std::size_t offset, CurveType& curve) const
{
  curve.SetSize(static_cast<unsigned int>(m_Data.size()));
  for (std::size_t t = 0; t < m_Data.size(); ++t)
    curve[static_cast<unsigned int>(t)] = m_Read(m_Data[t], offset);
}

// Compares spatial sizes and the geometry of time step 0 only; the number of time steps may
// differ.
bool HaveSameGrid(const Image* first, const Image* second)
{
  if (!first || !second || !first->IsInitialized() || !second->IsInitialized())
    return false;
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    const auto size = [axis](const Image* image) {
      return axis < image->GetSpatialDimension() ? image->GetDimension(static_cast<int>(axis)) : 1u;
    };
    if (size(first) != size(second))
      return false;
  }
  const auto* a = first->GetGeometry(0)->GetIndexToWorldTransform();
  const auto* b = second->GetGeometry(0)->GetIndexToWorldTransform();
  // The tolerance is absolute near 0 and relative for large values: 100 and 100.0001 differ by
  // 1e-4, within about 2e-4. A NaN compares as not close.
  const auto close = [](double x, double y) { return std::abs(x - y) <= 1e-6 * (1.0 + std::abs(x) + std::abs(y)); };
  for (unsigned int i = 0; i < 3; ++i)
  {
    if (!close(a->GetOffset()[i], b->GetOffset()[i]))
      return false;
    for (unsigned int j = 0; j < 3; ++j)
      if (!close(a->GetMatrix()[i][j], b->GetMatrix()[i][j]))
        return false;
  }
  return true;
}

// Offsets come back in ascending order. Without a mask every voxel is selected; a mask with no
// positive value gives an empty list.
std::vector<std::size_t> CollectMaskVoxels(const Image* mask, const Image* reference)
{
  if (!reference || !reference->IsInitialized())
    vrexThrow() << "Cannot select voxels without an image.";
  std::vector<std::size_t> voxels;
  if (!mask)
  {
    // Needed just for the voxel count, yet the constructor's checks still apply, so a reference
    // without scalar pixels throws.
    const DynamicImageCurveReader image(reference, 1);
    voxels.resize(image.GetNumberOfVoxels());
    for (std::size_t i = 0; i < voxels.size(); ++i)
      voxels[i] = i;
    return voxels;
  }
  if (!HaveSameGrid(mask, reference))
    vrexThrow() << "The mask does not lie on the grid of the image. Must have the same geometry.";
  const DynamicImageCurveReader reader(mask, 1);
  // Only the mask's first time step counts, and any value above 0 selects the voxel, so labels
  // need not be 1.
  for (std::size_t i = 0; i < reader.GetNumberOfVoxels(); ++i)
    if (reader.Read(i, 0) > 0)
      voxels.push_back(i);
  return voxels;
}
} // namespace vrex
