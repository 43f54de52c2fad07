#ifndef VREXIMAGE_H
#define VREXIMAGE_H

#include "vrexBaseData.h"
#include "vrexException.h"
#include "vrexImageDataItem.h"
#include "vrexImageDescriptor.h"
#include "vrexPixelType.h"
#include "vrexSlicedGeometry3D.h"

#include <mutex>
#include <vector>

class vtkImageData;

namespace vrex
{
// An image: spatial dimension sd (2 or 3), sizes n0, n1, n2 (n2 = 1 for 2D),
// nt time steps and one or more channels.
//
// - GetDimension() is sd, plus one when there is more than one time step (a
//   3D+t image reports 4, one of its steps 3). GetDimension(i) is the size
//   of axis i for i < sd, nt for i = sd, 1 beyond.
// - Each channel's pixels live in one contiguous block of all time steps; a
//   time step's volume (GetVolumeData) is a part of it. ITK views
//   (ImageToItk) and VTK views (GetVtkImageData) share that memory.
// - Each time step has a SlicedGeometry3D image geometry with bounds
//   [0, n_k] per axis; a 2D image has z-bounds [0, 0] and z spacing 1.
// Pixels may be read from several threads. Memory is allocated, zeroed, on
// first access.
class VREXCORE_EXPORT Image : public BaseData
{
public:
  vrexClassMacro(Image, BaseData);
  vrexNewMacro(Self);
  // Deep copy: geometry, properties and all pixels.
  vrexCloneMacro(Self);

  enum ImportMemoryManagementType
  {
    CopyMemory,      // the data are copied
    ManageMemory,    // the image takes the malloc'ed block over and frees it
    ReferenceMemory, // the caller keeps the block alive
    DontManageMemory = ReferenceMemory
  };

  // dimension 2, 3 or 4 (4: dimensions[3] time steps); all sizes > 0.
  // Identity geometry, unit spacing, proportional time (0 ms, 1 ms steps).
  void Initialize(const PixelType& type,
                  unsigned int dimension,
                  const unsigned int* dimensions,
                  unsigned int channels = 1);
  // Sizes from step 0's bounds (z-extent 0 gives a 2D image); timeSteps -1
  // takes the time geometry's step count. The time geometry is copied; a
  // non-image geometry becomes the image geometry of the same physical box.
  // Throws vrex::Exception for fractional or empty extents.
  void Initialize(const PixelType& type, const TimeGeometry& geometry, unsigned int channels = 1, int timeSteps = -1);
  // Pixel type, sizes, channels and a copy of the time geometry of other;
  // no pixels.
  void Initialize(const Image* other);
  // From ITK image metadata: dimension 2, 3 or 4 (the fourth axis is time:
  // its origin and spacing give the first time point and the step duration
  // in ms), direction row-major (dimension x dimension), channels channels.
  void InitializeByItkMetaData(const PixelType& type,
                               unsigned int dimension,
                               const std::size_t* size,
                               const double* origin,
                               const double* spacing,
                               const double* direction,
                               unsigned int channels = 1);
  template <class TItkImage>
  void InitializeByItk(const TItkImage* itkImage, unsigned int channels = 1);

  unsigned int GetDimension() const;
  unsigned int GetDimension(int i) const;
  // GetDimension() values, GetDimension(i) each.
  const unsigned int* GetDimensions() const { return m_DimensionArray; }
  unsigned int GetSpatialDimension() const { return m_SpatialDimension; }

  PixelType GetPixelType(int channel = 0) const;
  ImageDescriptor::Pointer GetImageDescriptor() const { return m_Descriptor; }
  unsigned int GetNumberOfChannels() const { return m_Descriptor->GetNumberOfChannels(); }

  // Copies one volume into (t, n). The unchecked form reads exactly one
  // volume (GetVolumeData(t, n)->GetSize() bytes) from data; the checked
  // form throws vrex::Exception unless sizeInBytes is that size. Both throw
  // for a null pointer, an invalid step or channel, or an uninitialised image.
  bool SetVolume(const void* data, int t = 0, int n = 0);
  bool SetVolume(const void* data, int t, int n, std::size_t sizeInBytes);
  // Copies (CopyMemory) or adopts the given volume for (t, n).
  bool SetImportVolume(void* data, int t = 0, int n = 0, ImportMemoryManagementType management = CopyMemory);
  // Makes (t, n) share item's memory; its pixel type and size must fit.
  void SetVolumeItem(ImageDataItem* item, int t = 0, int n = 0);
  // Makes block the pixels of all time steps of channel n (its pixel type
  // and size must fit): the image's own block, which the steps are parts of.
  void SetChannelItem(ImageDataItem* block, int n = 0);

  // The volume of (t, n); throws vrex::Exception for an invalid step or
  // channel or an uninitialised image.
  ImageDataItem::Pointer GetVolumeData(int t = 0, int n = 0) const;
  // The block of all time steps of channel n when they are contiguous in it,
  // null when a step was adopted from or shared with foreign memory.
  ImageDataItem::Pointer GetChannelData(int n = 0) const;
  // A VTK view of (t, n), origin 0 and the step geometry's spacing; owned by
  // the volume item (valid while the image keeps that volume).
  vtkImageData* GetVtkImageData(int t = 0, int n = 0);
  const vtkImageData* GetVtkImageData(int t = 0, int n = 0) const;

  SlicedGeometry3D* GetSlicedGeometry(unsigned int t = 0) const;

  // The index-to-world matrix of step 0 is not axis-aligned.
  bool IsRotated() const;
  bool IsInitialized() const override;
  // (t, n) was set or accessed.
  bool IsVolumeSet(int t = 0, int n = 0) const;
  bool IsEmptyTimeStep(unsigned int t) const override;

  // Over all channels and components of step t, computed on each call (ITK
  // views may change pixels without touching the image's modification
  // time); ScalarRange gives both in one pass. Throws vrex::Exception for an
  // invalid step, and ReadCancelled in a thread whose read is cancelled (see
  // vrexReadCancellation.h).
  ScalarType GetScalarValueMin(int t = 0) const;
  ScalarType GetScalarValueMax(int t = 0) const;
  void ScalarRange(int t, ScalarType& minimum, ScalarType& maximum) const;

  // Adds time steps (zero pixels); the time geometry is expanded.
  void Expand(unsigned int timeSteps) override;

  // A time geometry with a step count other than the image's is refused.
  void SetTimeGeometry(TimeGeometry* timeGeometry) override;
  void SetGeometry(BaseGeometry* geometry) override;

protected:
  Image();
  Image(const Image& other);
  ~Image() override;
  void PrintSelf(std::ostream& os, itk::Indent indent) const override;

private:
  void InitializeStorage(const PixelType& type, unsigned int spatialDimension, const unsigned int sizes[3],
                         unsigned int timeSteps, unsigned int channels);
  void CheckVolume(int t, int n) const;
  std::size_t PixelsPerVolume() const;
  ImageDataItem* EnsureBlockLocked(unsigned int n) const;
  ImageDataItem* VolumeLocked(int t, int n) const;
  bool IsOwnVolumeLocked(int t, int n) const;
  // Throws unless geometry's extents are the image's sizes.
  void CheckGeometryFits(const BaseGeometry* geometry) const;
  SlicedGeometry3D::Pointer ToImageGeometry(const BaseGeometry* geometry) const;

  ImageDescriptor::Pointer m_Descriptor;
  unsigned int m_SpatialDimension = 0;
  unsigned int m_Sizes[3] = { 0, 0, 0 };
  unsigned int m_TimeSteps = 0;
  unsigned int m_DimensionArray[4] = { 0, 0, 0, 0 };
  bool m_Initialized = false;

  mutable std::mutex m_DataMutex;
  mutable std::vector<ImageDataItem::Pointer> m_Blocks;  // per channel
  mutable std::vector<ImageDataItem::Pointer> m_Volumes; // t * channels + n
  mutable std::vector<bool> m_VolumeSet;
};

template <class TItkImage>
void Image::InitializeByItk(const TItkImage* itkImage, unsigned int channels)
{
  if (!itkImage)
    vrexThrow() << "Cannot initialise an image from a null ITK image.";
  constexpr unsigned int D = TItkImage::ImageDimension;
  std::size_t size[D];
  double origin[D], spacing[D], direction[D * D];
  const auto& region = itkImage->GetLargestPossibleRegion();
  // The toolkit image starts at index 0: its origin is the region start.
  typename TItkImage::PointType start;
  itkImage->TransformIndexToPhysicalPoint(region.GetIndex(), start);
  for (unsigned int i = 0; i < D; ++i)
  {
    size[i] = region.GetSize()[i];
    origin[i] = start[i];
    spacing[i] = itkImage->GetSpacing()[i];
    for (unsigned int j = 0; j < D; ++j)
      direction[i * D + j] = itkImage->GetDirection()[i][j];
  }
  InitializeByItkMetaData(MakePixelTypeOfPixel<typename TItkImage::PixelType>(), D, size, origin, spacing, direction,
                          channels);
}
} // namespace vrex

#endif
