/*
 * Holds the pixels of an image with one or more channels and time steps, together with the time
 * geometry that places them in the world. An Initialize overload fixes sizes, channel descriptors
 * and geometry; pixel memory follows when a volume is first asked for. A channel has one block
 * that covers its time steps, and a volume is either a part of that block or an item adopted from
 * elsewhere, which then takes precedence over the block. Volume getters and setters run
 * CheckVolume first and then lock m_DataMutex, which the helpers ending in Locked expect to be
 * held.
 */
#include "vrexImage.h"

#include "vrexArbitraryTimeGeometry.h"
#include "vrexProportionalTimeGeometry.h"
#include "vrexReadCancellation.h"

#include <vtkImageData.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vrex
{
namespace
{
// Absolute tolerance, in voxels, for an extent that rounding errors have moved off a whole number.
constexpr double ExtentTolerance = 1e-3;

// Values between two looks at the calling thread's read cancellation: the
// range of a large image just read (its first level window) ends soon after
// the read's Cancel or the program's Quit.
constexpr std::size_t RangeChunk = std::size_t(1) << 24;

// Widens minimum and maximum in place, so the caller must seed them and can chain several buffers.
// A count of 0 leaves them as they were, and NaN values drop out because both comparisons are
// false for them.
template <class T>
void RangeOf(const void* data, std::size_t count, ScalarType& minimum, ScalarType& maximum)
{
  const T* values = static_cast<const T*>(data);
  for (std::size_t begin = 0; begin < count; begin += RangeChunk)
  {
    // Runs before each chunk, so 40 million values give three checks, at 0, 16777216 and 33554432.
    // A cancelled read leaves through the exception, with the range incomplete.
    ReadCancellation::ThrowIfCancelled();
    const std::size_t end = std::min(count, begin + RangeChunk);
    for (std::size_t i = begin; i < end; ++i)
    {
      const ScalarType v = static_cast<ScalarType>(values[i]);
      if (v < minimum)
        minimum = v;
      if (v > maximum)
        maximum = v;
    }
  }
}

void RangeOfItem(const ImageDataItem& item, ScalarType& minimum, ScalarType& maximum)
{
  // Components count as separate values: 100 pixels of three components give 300 values, and the
  // range spans all three together.
  const std::size_t count = item.GetNumberOfPixels() * item.GetPixelType().GetNumberOfComponents();
  const void* data = item.GetData();
  switch (item.GetPixelType().GetComponentType())
  {
    case itk::IOComponentEnum::UCHAR:
      return RangeOf<unsigned char>(data, count, minimum, maximum);
    case itk::IOComponentEnum::CHAR:
      return RangeOf<signed char>(data, count, minimum, maximum);
    case itk::IOComponentEnum::USHORT:
      return RangeOf<unsigned short>(data, count, minimum, maximum);
    case itk::IOComponentEnum::SHORT:
      return RangeOf<short>(data, count, minimum, maximum);
    case itk::IOComponentEnum::UINT:
      return RangeOf<unsigned int>(data, count, minimum, maximum);
    case itk::IOComponentEnum::INT:
      return RangeOf<int>(data, count, minimum, maximum);
    case itk::IOComponentEnum::ULONG:
      return RangeOf<unsigned long>(data, count, minimum, maximum);
    case itk::IOComponentEnum::LONG:
      return RangeOf<long>(data, count, minimum, maximum);
    case itk::IOComponentEnum::ULONGLONG:
      return RangeOf<unsigned long long>(data, count, minimum, maximum);
    case itk::IOComponentEnum::LONGLONG:
      return RangeOf<long long>(data, count, minimum, maximum);
    case itk::IOComponentEnum::FLOAT:
      return RangeOf<float>(data, count, minimum, maximum);
    case itk::IOComponentEnum::DOUBLE:
      return RangeOf<double>(data, count, minimum, maximum);
    case itk::IOComponentEnum::LDOUBLE:
      return RangeOf<long double>(data, count, minimum, maximum);
    default:
      vrexThrow() << "No value range for component type " << item.GetPixelType().GetComponentTypeAsString() << ".";
  }
}

// Turns a floating-point extent into a voxel count. 63.9996 lies 0.0004 from 64 and gives 64,
// while 63.99 is off by 0.01 and throws. The result may be 0, which callers use to recognise a
// flat axis.
unsigned int WholeExtent(ScalarType extent, unsigned int axis)
{
  const double rounded = std::round(extent);
  if (std::abs(extent - rounded) > ExtentTolerance || rounded < 0)
    vrexThrow() << "Cannot initialise an image from a geometry whose extent " << extent << " along axis " << axis
                << " is not a whole number of voxels.";
  return static_cast<unsigned int>(rounded);
}
} // namespace

Image::Image()
  : m_Descriptor(ImageDescriptor::New())
{
}

Image::Image(const Image& other)
  : BaseData(other)
  , m_Descriptor(ImageDescriptor::New())
  , m_SpatialDimension(other.m_SpatialDimension)
  , m_TimeSteps(other.m_TimeSteps)
  , m_Initialized(other.m_Initialized)
{
  std::copy(std::begin(other.m_Sizes), std::end(other.m_Sizes), std::begin(m_Sizes));
  std::copy(std::begin(other.m_DimensionArray), std::end(other.m_DimensionArray), std::begin(m_DimensionArray));
  // GetDimension works from m_SpatialDimension and m_TimeSteps, which the initialiser list has
  // already copied. The descriptor is built anew so that the two images don't share one.
  m_Descriptor->Initialize(std::vector<unsigned int>(m_DimensionArray, m_DimensionArray + GetDimension()));
  for (unsigned int n = 0; n < other.GetNumberOfChannels(); ++n)
  {
    const auto& channel = other.m_Descriptor->GetChannelDescriptor(n);
    m_Descriptor->AddNewChannel(channel.GetPixelType(), channel.GetName());
  }
  const unsigned int channels = GetNumberOfChannels();
  m_Blocks.resize(channels);
  m_Volumes.resize(static_cast<std::size_t>(channels) * m_TimeSteps);
  m_VolumeSet.assign(m_Volumes.size(), false);
  std::lock_guard<std::mutex> lock(other.m_DataMutex);
  const std::size_t pixels = PixelsPerVolume();
  for (unsigned int n = 0; n < channels; ++n)
  {
    // A channel without any pixel memory in the source gets none here either, so copying an image
    // that was merely initialised stays cheap.
    bool anySet = other.m_Blocks[n].IsNotNull();
    for (unsigned int t = 0; t < m_TimeSteps; ++t)
      anySet = anySet || other.m_Volumes[t * channels + n].IsNotNull();
    if (!anySet)
      continue;
    ImageDataItem* block = EnsureBlockLocked(n);
    const std::size_t bytes = pixels * block->GetPixelType().GetSize();
    for (unsigned int t = 0; t < m_TimeSteps; ++t)
    {
      const std::size_t index = t * channels + n;
      // A volume item outranks the block, since an adopted item holds data the block lacks.
      // Without an item the step is read from the block at t * bytes: with 100 pixels of 2 bytes,
      // step 3 starts at byte 600. The copy thus gathers adopted volumes into its own block, and
      // its m_Volumes entries stay null until VolumeLocked creates them.
      const ImageDataItem* source = other.m_Volumes[index];
      const void* data = source ? source->GetData()
                                : (other.m_Blocks[n] ? static_cast<const unsigned char*>(other.m_Blocks[n]->GetData()) +
                                                         t * bytes
                                                     : nullptr);
      if (data)
        std::memcpy(static_cast<unsigned char*>(block->GetData()) + t * bytes, data, bytes);
      m_VolumeSet[index] = other.m_VolumeSet[index];
    }
  }
}

Image::~Image() = default;

// Sets up sizes, descriptor and empty pixel slots, and allocates no pixel memory. The argument
// checks come before the first change, so a rejected call leaves the image as it was. The time
// geometry isn't touched; each caller must set a matching one afterwards.
void Image::InitializeStorage(const PixelType& type,
                              unsigned int spatialDimension,
                              const unsigned int sizes[3],
                              unsigned int timeSteps,
                              unsigned int channels)
{
  if (type.GetSize() == 0)
    vrexThrow() << "Cannot initialise an image of the unknown pixel type " << type.GetTypeAsString() << ".";
  if (channels == 0)
    vrexThrow() << "An image needs at least one channel.";
  if (timeSteps == 0)
    vrexThrow() << "An image needs at least one time step.";
  for (unsigned int i = 0; i < spatialDimension; ++i)
    if (sizes[i] == 0)
      vrexThrow() << "Cannot initialise an image with size 0 along axis " << i << ".";
  std::lock_guard<std::mutex> lock(m_DataMutex);
  m_SpatialDimension = spatialDimension;
  m_Sizes[0] = sizes[0];
  m_Sizes[1] = sizes[1];
  // A 2D image keeps a depth of 1 so that products over the three sizes still give its pixel
  // count.
  m_Sizes[2] = spatialDimension == 3 ? sizes[2] : 1;
  m_TimeSteps = timeSteps;
  // Time follows directly after the spatial axes and the rest is filled with 1: a 2D image of 64 x
  // 32 with 5 steps gives {64, 32, 5, 1}, a 3D one of 10 x 20 x 30 with 1 step gives {10, 20, 30,
  // 1}.
  for (unsigned int i = 0; i < 4; ++i)
    m_DimensionArray[i] = i < spatialDimension ? m_Sizes[i] : (i == spatialDimension ? m_TimeSteps : 1);
  m_Descriptor = ImageDescriptor::New();
  m_Descriptor->Initialize(std::vector<unsigned int>(m_DimensionArray, m_DimensionArray + GetDimension()));
  for (unsigned int n = 0; n < channels; ++n)
    m_Descriptor->AddNewChannel(type);
  // Null blocks and volumes drop this image's references to earlier pixels; EnsureBlockLocked
  // allocates new ones on demand.
  m_Blocks.assign(channels, nullptr);
  m_Volumes.assign(static_cast<std::size_t>(channels) * timeSteps, nullptr);
  m_VolumeSet.assign(m_Volumes.size(), false);
  m_Initialized = true;
}

void Image::Initialize(const PixelType& type, unsigned int dimension, const unsigned int* dimensions, unsigned int channels)
{
  if (dimension < 2 || dimension > 4)
    vrexThrow() << "Cannot initialise an image of dimension " << dimension << "; 2, 3 or 4 are supported.";
  if (!dimensions)
    vrexThrow() << "Cannot initialise an image without its sizes.";
  // Sizes {64, 64, 20, 5} with dimension 4 split into three spatial axes and 5 time steps. Time is
  // read from the fourth entry alone, so a dimension of 3 means depth.
  const unsigned int spatial = std::min(dimension, 3u);
  const unsigned int sizes[3] = { dimensions[0], dimensions[1], spatial == 3 ? dimensions[2] : 1 };
  const unsigned int timeSteps = dimension == 4 ? dimensions[3] : 1;
  InitializeStorage(type, spatial, sizes, timeSteps, channels);

  auto geometry = SlicedGeometry3D::New();
  // In 2D the z bounds are 0 to 0 although m_Sizes[2] is 1; CheckGeometryFits expects the same
  // zero extent.
  ScalarType bounds[6] = { 0, ScalarType(sizes[0]), 0, ScalarType(sizes[1]), 0, spatial == 3 ? ScalarType(sizes[2]) : 0 };
  geometry->SetBounds(bounds);
  geometry->SetImageGeometry(true);
  auto timeGeometry = ProportionalTimeGeometry::New();
  timeGeometry->Initialize(geometry, timeSteps);
  BaseData::SetTimeGeometry(timeGeometry);
  this->Modified();
}

// Builds a sliced copy of the geometry in image convention, where whole-number indices lie at
// voxel centres. The box keeps its extent and its place in the world; the index origin is what
// moves. The argument itself isn't changed.
SlicedGeometry3D::Pointer Image::ToImageGeometry(const BaseGeometry* geometry) const
{
  auto sliced = SlicedGeometry3D::New();
  sliced->InitializeFrom(geometry);
  // Voxel 0's centre becomes the origin and the bounds start at 0.
  const auto& bounds = geometry->GetBounds();
  Point3D firstCentre;
  ScalarType newBounds[6];
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    const ScalarType extent = bounds[2 * axis + 1] - bounds[2 * axis];
    // In a geometry that isn't an image geometry, whole-number indices lie on voxel corners, so
    // the first centre is half a voxel further in: bounds 2 to 12 give index 2.5 and new bounds 0
    // to 10. An axis without extent has no voxel to be centred in and isn't shifted.
    const bool shift = !geometry->GetImageGeometry() && extent != 0;
    firstCentre[axis] = bounds[2 * axis] + (shift ? 0.5 : 0.0);
    newBounds[2 * axis] = 0;
    newBounds[2 * axis + 1] = extent;
  }
  Point3D origin;
  // The conversion goes through the source geometry, because firstCentre is an index in its
  // convention and not in that of the new one.
  geometry->IndexToWorld(firstCentre, origin);
  sliced->SetOrigin(origin);
  sliced->SetBounds(newBounds);
  sliced->SetImageGeometry(true);
  return sliced;
}

// Takes size and placement from a time geometry. Fewer steps than it has keep the first ones, more
// steps extend it, and a negative timeSteps takes what is there.
void Image::Initialize(const PixelType& type, const TimeGeometry& geometry, unsigned int channels, int timeSteps)
{
  const TimeStepType available = geometry.CountTimeSteps();
  if (available == 0)
    vrexThrow() << "Cannot initialise an image from a time geometry without time steps.";
  const TimeStepType steps = timeSteps < 0 ? available : static_cast<TimeStepType>(timeSteps);
  if (steps == 0)
    vrexThrow() << "An image needs at least one time step.";
  const auto first = geometry.GetGeometryForTimeStep(0);
  unsigned int sizes[3];
  for (unsigned int axis = 0; axis < 3; ++axis)
    sizes[axis] = WholeExtent(first->GetExtent(axis), axis);
  // No extent along z means a 2D image; x and y must each have at least one voxel.
  const unsigned int spatial = sizes[2] == 0 ? 2 : 3;
  if (sizes[0] == 0 || sizes[1] == 0)
    vrexThrow() << "Cannot initialise an image from a geometry without extent in x or y.";

  // The steps' geometries, converted to image geometries of the same box.
  TimeGeometry::Pointer timeGeometry;
  if (steps <= available)
  {
    // Collects the converted steps with their time bounds. It becomes the result for a time
    // geometry that isn't proportional, and otherwise serves as a holder from which the
    // proportional copy takes its steps.
    auto arbitrary = ArbitraryTimeGeometry::New();
    auto proportional = dynamic_cast<const ProportionalTimeGeometry*>(&geometry);
    for (TimeStepType t = 0; t < steps; ++t)
    {
      const auto stepGeometry = geometry.GetGeometryForTimeStep(t);
      for (unsigned int axis = 0; axis < 3; ++axis)
        if (WholeExtent(stepGeometry->GetExtent(axis), axis) != sizes[axis])
          vrexThrow() << "Cannot initialise an image from a time geometry whose steps differ in size.";
      arbitrary->AppendNewTimeStep(ToImageGeometry(stepGeometry), geometry.GetMinimumTimePoint(t),
                                   geometry.GetMaximumTimePoint(t));
    }
    if (proportional)
    {
      auto copy = ProportionalTimeGeometry::New();
      copy->Initialize(ToImageGeometry(first), steps);
      // Keeps the regular timing of the source. The loop below then replaces the first step's
      // geometry, put in for all steps by Initialize, with each step's own.
      copy->SetFirstTimePointAndStepDuration(proportional->GetFirstTimePoint(), proportional->GetStepDuration());
      for (TimeStepType t = 0; t < steps; ++t)
        copy->SetTimeStepGeometry(arbitrary->GetGeometryForTimeStep(t), t);
      timeGeometry = copy.GetPointer();
    }
    else
    {
      timeGeometry = arbitrary.GetPointer();
    }
  }
  else
  {
    // More steps are wanted than exist: with 2 available and 5 requested, the 2 are converted on a
    // clone and Expand adds the other 3. The clone keeps the caller's geometry unchanged.
    timeGeometry = geometry.Clone();
    for (TimeStepType t = 0; t < available; ++t)
      timeGeometry->SetTimeStepGeometry(ToImageGeometry(geometry.GetGeometryForTimeStep(t)), t);
    timeGeometry->Expand(steps);
  }
  // Storage is reset after the geometry checks and conversions above, so an exception from them
  // leaves the existing image intact.
  InitializeStorage(type, spatial, sizes, static_cast<unsigned int>(steps), channels);
  timeGeometry->Update();
  BaseData::SetTimeGeometry(timeGeometry);
  this->Modified();
}

// Takes over layout, channel names and a clone of the geometry, but no pixels.
void Image::Initialize(const Image* other)
{
  if (!other || !other->IsInitialized())
    vrexThrow() << "Cannot initialise an image from a null or uninitialised image.";
  InitializeStorage(other->GetPixelType(0), other->m_SpatialDimension, other->m_Sizes, other->m_TimeSteps,
                    other->GetNumberOfChannels());
  {
    std::lock_guard<std::mutex> lock(m_DataMutex);
    // InitializeStorage gave every channel the type of channel 0. The descriptor is rebuilt here
    // so that each channel has its own type and name, which must happen before a block is
    // allocated from it.
    m_Descriptor = ImageDescriptor::New();
    m_Descriptor->Initialize(std::vector<unsigned int>(m_DimensionArray, m_DimensionArray + GetDimension()));
    for (unsigned int n = 0; n < other->GetNumberOfChannels(); ++n)
    {
      const auto& channel = other->m_Descriptor->GetChannelDescriptor(n);
      m_Descriptor->AddNewChannel(channel.GetPixelType(), channel.GetName());
    }
  }
  BaseData::SetTimeGeometry(other->GetTimeGeometry()->Clone());
  this->Modified();
}

void Image::InitializeByItkMetaData(const PixelType& type,
                                    unsigned int dimension,
                                    const std::size_t* size,
                                    const double* origin,
                                    const double* spacing,
                                    const double* direction,
                                    unsigned int channels)
{
  if (dimension < 2 || dimension > 4)
    vrexThrow() << "Cannot initialise an image from an ITK image of dimension " << dimension
                << "; 2, 3 or 4 are supported.";
  for (unsigned int i = 0; i < dimension; ++i)
  {
    // The upper limit guards the narrowing to unsigned int below, which would otherwise wrap a
    // larger size silently.
    if (size[i] == 0 || size[i] > std::numeric_limits<unsigned int>::max())
      vrexThrow() << "Cannot initialise an image with size " << size[i] << " along axis " << i << ".";
    // The negated comparison also rejects NaN, for which spacing > 0 is false.
    if (!(spacing[i] > 0) || !std::isfinite(spacing[i]))
      vrexThrow() << "Cannot initialise an image with spacing " << spacing[i] << " along axis " << i << ".";
  }
  if (dimension == 4)
    for (unsigned int i = 0; i < 3; ++i)
      if (direction[i * 4 + 3] != 0 || direction[3 * 4 + i] != 0)
        vrexThrow() << "Cannot initialise an image from an ITK image whose direction mixes time and space.";
  unsigned int dims[4] = { 1, 1, 1, 1 };
  for (unsigned int i = 0; i < dimension; ++i)
    dims[i] = static_cast<unsigned int>(size[i]);
  // Sets the storage and m_TimeSteps, which is used further down, along with a plain geometry that
  // the one built below replaces.
  Initialize(type, dimension, dims, channels);

  const unsigned int spatial = std::min(dimension, 3u);
  itk::Matrix<ScalarType, 3, 3> matrix;
  matrix.SetIdentity();
  Point3D worldOrigin(0, 0, 0);
  for (unsigned int r = 0; r < spatial; ++r)
  {
    worldOrigin[r] = origin[r];
    for (unsigned int c = 0; c < spatial; ++c)
      matrix[r][c] = direction[r * dimension + c] * spacing[c];
  }
  auto geometry = SlicedGeometry3D::New();
  geometry->SetIndexToWorldTransformByMatrix(matrix, worldOrigin);
  ScalarType bounds[6] = { 0, ScalarType(dims[0]), 0, ScalarType(dims[1]), 0, spatial == 3 ? ScalarType(dims[2]) : 0 };
  geometry->SetBounds(bounds);
  geometry->SetImageGeometry(true);
  if (!geometry->IsValid())
    vrexThrow() << "Cannot initialise an image from an ITK image with a singular direction.";
  auto timeGeometry = ProportionalTimeGeometry::New();
  timeGeometry->Initialize(geometry, m_TimeSteps);
  if (dimension == 4)
  {
    // The fourth axis carries time: origin 10 and spacing 2 with 3 steps start at 10, 12 and 14,
    // and the last one ends at 16.
    timeGeometry->SetFirstTimePointAndStepDuration(origin[3], spacing[3]);
    // Steps that start or end beyond double's range cannot be told apart.
    if (!std::isfinite(timeGeometry->GetMaximumTimePoint()))
      vrexThrow() << "Cannot initialise an image whose " << m_TimeSteps << " time steps of " << spacing[3]
                  << " from " << origin[3] << " end beyond the range of numbers.";
  }
  timeGeometry->Update();
  BaseData::SetTimeGeometry(timeGeometry);
  this->Modified();
}

unsigned int Image::GetDimension() const
{
  // Time counts as an axis from two steps on. An image initialised with dimension 4 and a single
  // step therefore reports 3.
  return m_SpatialDimension + (m_TimeSteps > 1 ? 1 : 0);
}

// Axes outside the stored four have size 1, so callers can loop past the real dimension.
unsigned int Image::GetDimension(int i) const
{
  if (i < 0)
    return 1;
  return i < 4 ? m_DimensionArray[i] : 1;
}

PixelType Image::GetPixelType(int channel) const
{
  if (!m_Initialized)
    vrexThrow() << "The image is not initialised; it has no pixel type.";
  return m_Descriptor->GetChannelDescriptor(channel).GetPixelType();
}

std::size_t Image::PixelsPerVolume() const
{
  // The cast makes the whole product std::size_t. In 32 bits, 2048 x 2048 x 2048 would wrap to 0.
  return static_cast<std::size_t>(m_Sizes[0]) * m_Sizes[1] * m_Sizes[2];
}

// Throws unless step t and channel n exist. The int arguments are tested for below 0 before the
// cast, which would turn -1 into a huge number.
void Image::CheckVolume(int t, int n) const
{
  if (!m_Initialized)
    vrexThrow() << "The image is not initialised; it has no volumes.";
  if (t < 0 || static_cast<unsigned int>(t) >= m_TimeSteps)
    vrexThrow() << "Time step " << t << " does not exist; the image has " << m_TimeSteps << " time steps.";
  if (n < 0 || static_cast<unsigned int>(n) >= GetNumberOfChannels())
    vrexThrow() << "Channel " << n << " does not exist; the image has " << GetNumberOfChannels() << " channels.";
}

// Allocates the channel's block on first use, with its time steps one after another. The caller
// must hold m_DataMutex; otherwise two threads could each create a block and one would write into
// memory the image has dropped.
ImageDataItem* Image::EnsureBlockLocked(unsigned int n) const
{
  if (m_Blocks[n].IsNull())
    m_Blocks[n] = ImageDataItem::New(m_Descriptor->GetChannelDescriptor(n).GetPixelType(), PixelsPerVolume() * m_TimeSteps);
  return m_Blocks[n];
}

// Tells whether the volume is the block's own part for step t: it must have the current block as
// parent and start at that step's first pixel. A missing or adopted volume gives false. Items are
// ordered by time, then channel, so with 3 channels step 2, channel 1 is at index 7.
bool Image::IsOwnVolumeLocked(int t, int n) const
{
  const ImageDataItem* item = m_Volumes[t * GetNumberOfChannels() + n];
  return item && item->GetParent() == m_Blocks[n].GetPointer() && item->GetFirstPixel() == t * PixelsPerVolume();
}

ImageDataItem* Image::VolumeLocked(int t, int n) const
{
  const std::size_t index = static_cast<std::size_t>(t) * GetNumberOfChannels() + n;
  if (m_Volumes[index].IsNull())
  {
    ImageDataItem* block = EnsureBlockLocked(n);
    m_Volumes[index] = ImageDataItem::SubItem(block, t * PixelsPerVolume(), PixelsPerVolume());
  }
  // Asking for a volume counts as setting it, because the caller receives memory it can write to
  // and the image won't learn of that.
  m_VolumeSet[index] = true;
  return m_Volumes[index];
}

ImageDataItem::Pointer Image::GetVolumeData(int t, int n) const
{
  CheckVolume(t, n);
  std::lock_guard<std::mutex> lock(m_DataMutex);
  // The returned smart pointer keeps the item alive after the lock is gone. The lock covers the
  // image's tables, not later access to the pixels.
  return VolumeLocked(t, n);
}

// Returns the channel's time steps as one contiguous block, or null if some step lives in adopted
// memory, since the block then lacks that step's data. Callers must handle the null and can fetch
// the steps singly through GetVolumeData.
ImageDataItem::Pointer Image::GetChannelData(int n) const
{
  CheckVolume(0, n);
  std::lock_guard<std::mutex> lock(m_DataMutex);
  EnsureBlockLocked(n);
  for (unsigned int t = 0; t < m_TimeSteps; ++t)
  {
    VolumeLocked(t, n);
    if (!IsOwnVolumeLocked(t, n))
      return nullptr;
  }
  return m_Blocks[n];
}

bool Image::SetVolume(const void* data, int t, int n)
{
  CheckVolume(t, n);
  if (!data)
    vrexThrow() << "Cannot set a volume from a null buffer.";
  {
    std::lock_guard<std::mutex> lock(m_DataMutex);
    const std::size_t index = static_cast<std::size_t>(t) * GetNumberOfChannels() + n;
    // Never write into memory shared with or adopted from elsewhere.
    if (m_Volumes[index].IsNotNull() && !IsOwnVolumeLocked(t, n))
      m_Volumes[index] = nullptr;
    // For a slot just emptied, this makes a new part of the channel's block, so the step counts as
    // the image's own again.
    ImageDataItem* item = VolumeLocked(t, n);
    // memmove rather than memcpy, as data may overlap the block's memory.
    std::memmove(item->GetData(), data, item->GetSize());
  }
  // Called after the lock is released: an observer that reads pixels would lock m_DataMutex again
  // on the same thread, and std::mutex isn't recursive.
  this->Modified();
  return true;
}

bool Image::SetVolume(const void* data, int t, int n, std::size_t sizeInBytes)
{
  CheckVolume(t, n);
  // Checks the caller's idea of the size before copying: 256 x 256 x 10 pixels of 2 bytes make
  // 1310720 bytes.
  const std::size_t expected = PixelsPerVolume() * GetPixelType(n).GetSize();
  if (sizeInBytes != expected)
    vrexThrow() << "Cannot set a volume of " << sizeInBytes << " bytes; time step " << t << ", channel " << n
                << " holds " << expected << " bytes.";
  return SetVolume(data, t, n);
}

bool Image::SetImportVolume(void* data, int t, int n, ImportMemoryManagementType management)
{
  // Copying leaves data with the caller. The other modes wrap the pointer in an item and adopt
  // that, with the last argument of Import true for ManageMemory alone.
  if (management == CopyMemory)
    return SetVolume(data, t, n);
  CheckVolume(t, n);
  if (!data)
    vrexThrow() << "Cannot import a volume from a null buffer.";
  auto item = ImageDataItem::Import(data, GetPixelType(n), PixelsPerVolume(), management == ManageMemory);
  SetVolumeItem(item, t, n);
  return true;
}

// Adopts the item by reference, after checking that its type and pixel count match the channel.
// Its pixels aren't copied into the block, so for an item from elsewhere GetChannelData returns
// null until SetVolume or SetChannelItem replaces it.
void Image::SetVolumeItem(ImageDataItem* item, int t, int n)
{
  CheckVolume(t, n);
  if (!item)
    vrexThrow() << "Cannot set a null volume.";
  if (item->GetPixelType() != GetPixelType(n))
    vrexThrow() << "Cannot set a volume of pixel type " << item->GetPixelType().GetTypeAsString()
                << " into a channel of pixel type " << GetPixelType(n).GetTypeAsString() << ".";
  if (item->GetNumberOfPixels() != PixelsPerVolume())
    vrexThrow() << "Cannot set a volume of " << item->GetNumberOfPixels() << " pixels; the image's volumes hold "
                << PixelsPerVolume() << " pixels.";
  {
    std::lock_guard<std::mutex> lock(m_DataMutex);
    const std::size_t index = static_cast<std::size_t>(t) * GetNumberOfChannels() + n;
    m_Volumes[index] = item;
    m_VolumeSet[index] = true;
  }
  this->Modified();
}

void Image::SetChannelItem(ImageDataItem* block, int n)
{
  CheckVolume(0, n);
  if (!block)
    vrexThrow() << "Cannot set a null pixel block.";
  if (block->GetPixelType() != GetPixelType(n))
    vrexThrow() << "Cannot set a pixel block of pixel type " << block->GetPixelType().GetTypeAsString()
                << " into a channel of pixel type " << GetPixelType(n).GetTypeAsString() << ".";
  // The block must cover the time steps as well: volumes of 1000 pixels and 4 steps need exactly
  // 4000.
  if (block->GetNumberOfPixels() != PixelsPerVolume() * m_TimeSteps)
    vrexThrow() << "Cannot set a pixel block of " << block->GetNumberOfPixels() << " pixels; the image's channels hold "
                << PixelsPerVolume() * m_TimeSteps << " pixels.";
  {
    std::lock_guard<std::mutex> lock(m_DataMutex);
    m_Blocks[n] = block;
    // The steps become parts of the new block when they are next asked
    // for; the block holds their data.
    for (unsigned int t = 0; t < m_TimeSteps; ++t)
    {
      const std::size_t index = static_cast<std::size_t>(t) * GetNumberOfChannels() + n;
      // Dropping the old items matters, because they would outrank the new block and keep showing
      // the former pixels.
      m_Volumes[index] = nullptr;
      m_VolumeSet[index] = true;
    }
  }
  this->Modified();
}

vtkImageData* Image::GetVtkImageData(int t, int n)
{
  // Comes first because it also checks t and n, before the geometry of step t is dereferenced. The
  // image keeps its own reference to the item when this local one goes.
  auto item = GetVolumeData(t, n);
  const Vector3D spacing = GetSlicedGeometry(t)->GetSpacing();
  const double s[3] = { spacing[0], spacing[1], spacing[2] };
  return item->GetVtkImageData(m_Sizes, s);
}

const vtkImageData* Image::GetVtkImageData(int t, int n) const
{
  // Shares the non-const path, so even this call can allocate the volume and mark it as set.
  return const_cast<Image*>(this)->GetVtkImageData(t, n);
}

SlicedGeometry3D* Image::GetSlicedGeometry(unsigned int t) const
{
  // Gives null for a step that isn't a SlicedGeometry3D. SetTimeGeometry converts such steps, so
  // an image's geometries normally pass the cast.
  return dynamic_cast<SlicedGeometry3D*>(GetGeometry(t));
}

bool Image::IsRotated() const
{
  const BaseGeometry* geometry = GetGeometry(0);
  if (!geometry)
    return false;
  const auto& matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
  const Vector3D spacing = geometry->GetSpacing();
  // Looks for off-diagonal entries. Column c is scaled by the spacing, so the threshold is too: a
  // spacing of 0.5 tolerates 5e-10. Swapped axes and shear count as rotated, whereas a flipped
  // axis, being a negative diagonal entry, doesn't.
  for (unsigned int r = 0; r < 3; ++r)
    for (unsigned int c = 0; c < 3; ++c)
      if (r != c && std::abs(matrix[r][c]) > 1e-9 * spacing[c])
        return true;
  return false;
}

bool Image::IsInitialized() const
{
  return m_Initialized;
}

bool Image::IsVolumeSet(int t, int n) const
{
  // Indices outside the image give false instead of the exception from CheckVolume, and asking
  // doesn't allocate anything.
  if (!m_Initialized || t < 0 || n < 0 || static_cast<unsigned int>(t) >= m_TimeSteps ||
      static_cast<unsigned int>(n) >= GetNumberOfChannels())
    return false;
  std::lock_guard<std::mutex> lock(m_DataMutex);
  return m_VolumeSet[static_cast<std::size_t>(t) * GetNumberOfChannels() + n];
}

bool Image::IsEmptyTimeStep(unsigned int t) const
{
  // Tells whether the step exists, not whether its pixels have been set; IsVolumeSet answers that.
  return !m_Initialized || t >= m_TimeSteps;
}

// Finds the range of step t over all channels together.
void Image::ScalarRange(int t, ScalarType& minimum, ScalarType& maximum) const
{
  CheckVolume(t, 0);
  // The seeds are deliberately inverted so that the first value replaces both. If nothing but NaN
  // is found, they come back unchanged, with minimum above maximum.
  minimum = std::numeric_limits<ScalarType>::max();
  maximum = std::numeric_limits<ScalarType>::lowest();
  for (unsigned int n = 0; n < GetNumberOfChannels(); ++n)
    RangeOfItem(*GetVolumeData(t, static_cast<int>(n)), minimum, maximum);
}

// Scans the whole step on each call, as nothing is cached; asking for minimum and maximum costs
// two passes. It can also leave through the cancellation exception.
ScalarType Image::GetScalarValueMin(int t) const
{
  ScalarType minimum, maximum;
  ScalarRange(t, minimum, maximum);
  return minimum;
}

ScalarType Image::GetScalarValueMax(int t) const
{
  ScalarType minimum, maximum;
  ScalarRange(t, minimum, maximum);
  return maximum;
}

// Adds time steps and keeps the existing pixels. A count that isn't larger than the present one is
// ignored, so it can't shrink an image.
void Image::Expand(unsigned int timeSteps)
{
  if (!m_Initialized || timeSteps <= m_TimeSteps)
    return;
  {
    std::lock_guard<std::mutex> lock(m_DataMutex);
    const unsigned int channels = GetNumberOfChannels();
    const std::size_t pixels = PixelsPerVolume();
    std::vector<ImageDataItem::Pointer> blocks(channels);
    std::vector<ImageDataItem::Pointer> volumes(static_cast<std::size_t>(channels) * timeSteps);
    std::vector<bool> set(volumes.size(), false);
    for (unsigned int n = 0; n < channels; ++n)
    {
      // Built in local containers, so a failed allocation leaves the image as it was. Each channel
      // gets memory here, even one that had none before.
      blocks[n] = ImageDataItem::New(GetPixelType(n), pixels * timeSteps);
      const std::size_t bytes = pixels * GetPixelType(n).GetSize();
      for (unsigned int t = 0; t < m_TimeSteps; ++t)
      {
        // Valid in the old and the new tables alike, because time is the outer index: with 2
        // channels, step 1, channel 0 is at 2 whatever the number of steps.
        const std::size_t oldIndex = t * channels + n;
        const ImageDataItem* old = m_Volumes[oldIndex];
        // As in the copy constructor, an item outranks the block, so adopted volumes end up inside
        // the new one.
        if (old)
          std::memcpy(static_cast<unsigned char*>(blocks[n]->GetData()) + t * bytes, old->GetData(), bytes);
        else if (m_Blocks[n])
          std::memcpy(static_cast<unsigned char*>(blocks[n]->GetData()) + t * bytes,
                      static_cast<const unsigned char*>(m_Blocks[n]->GetData()) + t * bytes, bytes);
        set[oldIndex] = m_VolumeSet[oldIndex];
      }
    }
    // From here on, items handed out earlier refer to the old memory, and writing through them no
    // longer reaches this image.
    m_Blocks = blocks;
    m_Volumes = volumes;
    m_VolumeSet = set;
    // Has to follow the copy loop, which runs over the old count, and precede the sizes and
    // GetDimension, which need the new one.
    m_TimeSteps = timeSteps;
    for (unsigned int i = 0; i < 4; ++i)
      m_DimensionArray[i] = i < m_SpatialDimension ? m_Sizes[i] : (i == m_SpatialDimension ? m_TimeSteps : 1);
    // Copied by value before m_Descriptor is replaced, which drops this image's reference to the
    // old descriptor.
    std::vector<ChannelDescriptor> channelsCopy;
    for (unsigned int n = 0; n < channels; ++n)
      channelsCopy.push_back(m_Descriptor->GetChannelDescriptor(n));
    m_Descriptor = ImageDescriptor::New();
    m_Descriptor->Initialize(std::vector<unsigned int>(m_DimensionArray, m_DimensionArray + GetDimension()));
    for (const auto& channel : channelsCopy)
      m_Descriptor->AddNewChannel(channel.GetPixelType(), channel.GetName());
  }
  // Runs with the lock released and the new step count in place.
  BaseData::Expand(timeSteps);
}

void Image::CheckGeometryFits(const BaseGeometry* geometry) const
{
  if (!geometry)
    vrexThrow() << "Cannot set a null geometry on an image.";
  if (!m_Initialized)
    return;
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    // A 2D image expects zero extent along z, not its stored size of 1. Before initialisation, any
    // geometry that isn't null is accepted.
    const ScalarType expected = axis < m_SpatialDimension ? ScalarType(m_Sizes[axis]) : 0.0;
    if (std::abs(geometry->GetExtent(axis) - expected) > ExtentTolerance)
      vrexThrow() << "Cannot set a geometry of extent " << geometry->GetExtent(axis) << " along axis " << axis
                  << " on an image of size " << expected << ".";
  }
}

// Requires one geometry per time step, each fitting the image's box. Steps of another geometry
// type are replaced by sliced versions in the passed object itself, so the caller sees that
// change.
void Image::SetTimeGeometry(TimeGeometry* timeGeometry)
{
  if (!timeGeometry)
    vrexThrow() << "Cannot set a null time geometry on an image.";
  if (m_Initialized && timeGeometry->CountTimeSteps() != m_TimeSteps)
    vrexThrow() << "Cannot set a time geometry of " << timeGeometry->CountTimeSteps() << " steps on an image of "
                << m_TimeSteps << " time steps.";
  for (TimeStepType t = 0; t < timeGeometry->CountTimeSteps(); ++t)
  {
    const auto step = timeGeometry->GetGeometryForTimeStep(t);
    CheckGeometryFits(step);
    if (!dynamic_cast<SlicedGeometry3D*>(step.GetPointer()))
    {
      auto sliced = SlicedGeometry3D::New();
      sliced->InitializeFrom(step);
      timeGeometry->SetTimeStepGeometry(sliced, t);
    }
  }
  BaseData::SetTimeGeometry(timeGeometry);
}

void Image::SetGeometry(BaseGeometry* geometry)
{
  CheckGeometryFits(geometry);
  auto sliced = SlicedGeometry3D::New();
  sliced->InitializeFrom(geometry);
  // Working on a clone keeps the time points and leaves the present time geometry untouched while
  // the one new geometry is put in for all steps.
  TimeGeometry::Pointer timeGeometry = GetTimeGeometry()->Clone();
  timeGeometry->ReplaceTimeStepGeometries(sliced);
  timeGeometry->Update();
  BaseData::SetTimeGeometry(timeGeometry);
}

void Image::PrintSelf(std::ostream& os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  // Must return early, because GetPixelType throws for an uninitialised image.
  if (!m_Initialized)
  {
    os << indent << "Not initialised\n";
    return;
  }
  os << indent << "Dimension: " << GetDimension() << " (" << m_Sizes[0] << " x " << m_Sizes[1] << " x " << m_Sizes[2]
     << ", " << m_TimeSteps << " time steps)\n";
  for (unsigned int n = 0; n < GetNumberOfChannels(); ++n)
    os << indent << "Channel " << n << ": " << GetPixelType(n).GetTypeAsString() << "\n";
}
} // namespace vrex
