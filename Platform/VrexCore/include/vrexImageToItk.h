#ifndef VREXIMAGETOITK_H
#define VREXIMAGETOITK_H

#include "vrexAccessByItkException.h"
#include "vrexImage.h"
#include "vrexImageDataItemContainer.h"
#include "vrexProportionalTimeGeometry.h"

#include <itkImage.h>
#include <itkImageSource.h>

#include <string>

namespace vrex
{
namespace detail
{
VREXCORE_EXPORT std::string DimensionMismatchText(unsigned int imageDimension, unsigned int itkDimension);
VREXCORE_EXPORT std::string PixelTypeMismatchText(const PixelType& imageType, const PixelType& itkType);

// Origin, spacing and direction of an ITK image of dimension D over the
// toolkit image: the spatial axes from step 0's geometry, an axis beyond
// them (D = spatial dimension + 1) is time (origin = first time point,
// spacing = step 0's duration, in ms).
template <class TItkImage>
void SetItkGeometry(const Image* image, TItkImage* itkImage)
{
  constexpr unsigned int D = TItkImage::ImageDimension;
  const BaseGeometry* geometry = image->GetGeometry(0);
  const unsigned int spatial = image->GetSpatialDimension();
  const auto& matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
  const Vector3D spacing = geometry->GetSpacing();
  const Point3D origin = geometry->GetOrigin();
  typename TItkImage::SizeType size;
  typename TItkImage::PointType itkOrigin;
  typename TItkImage::SpacingType itkSpacing;
  typename TItkImage::DirectionType direction;
  direction.SetIdentity();
  for (unsigned int i = 0; i < D; ++i)
  {
    size[i] = image->GetDimension(static_cast<int>(i));
    if (i < spatial)
    {
      itkOrigin[i] = origin[i];
      itkSpacing[i] = spacing[i];
      for (unsigned int j = 0; j < spatial && j < D; ++j)
        direction[i][j] = matrix[i][j] / spacing[j];
    }
    else
    {
      const TimeGeometry* time = image->GetTimeGeometry();
      itkOrigin[i] = time->GetMinimumTimePoint(0);
      const double duration = time->GetMaximumTimePoint(0) - time->GetMinimumTimePoint(0);
      itkSpacing[i] = duration > 0 ? duration : 1.0;
    }
  }
  typename TItkImage::RegionType region;
  region.SetSize(size);
  itkImage->SetRegions(region);
  itkImage->SetOrigin(itkOrigin);
  itkImage->SetSpacing(itkSpacing);
  itkImage->SetDirection(direction);
}

// An itk::Image view of channel n of the toolkit image (no copy): of one
// volume when D is the spatial dimension, of all time steps when D is the
// image's dimension with time. Throws AccessByItkException on a dimension or
// pixel-type mismatch.
template <class TItkImage>
typename TItkImage::Pointer MakeItkView(const Image* image, int channel)
{
  constexpr unsigned int D = TItkImage::ImageDimension;
  if (!image || !image->IsInitialized())
    throw AccessByItkException("Cannot view a null or uninitialised image as an ITK image.");
  if (channel < 0 || static_cast<unsigned int>(channel) >= image->GetNumberOfChannels())
    throw AccessByItkException("Cannot view channel " + std::to_string(channel) + " of an image with " +
                               std::to_string(image->GetNumberOfChannels()) + " channels.");
  if (image->GetDimension() != D)
    throw AccessByItkException(DimensionMismatchText(image->GetDimension(), D));
  const PixelType expected = MakePixelTypeOfPixel<typename TItkImage::PixelType>();
  if (image->GetPixelType(channel) != expected)
    throw AccessByItkException(PixelTypeMismatchText(image->GetPixelType(channel), expected));
  ImageDataItem::Pointer item =
    D == image->GetSpatialDimension() ? image->GetVolumeData(0, channel) : image->GetChannelData(channel);
  if (!item)
    throw AccessByItkException("Cannot view the time steps of the image as one ITK image: they do not lie in "
                               "one pixel buffer.");
  auto view = TItkImage::New();
  SetItkGeometry(image, view.GetPointer());
  using Container = ImageDataItemContainer<typename TItkImage::PixelContainer::ElementIdentifier,
                                           typename TItkImage::PixelType>;
  auto container = Container::New();
  container->SetItem(item);
  view->SetPixelContainer(container);
  return view;
}
} // namespace detail

// Filter form of the ITK view: the output views the toolkit image's pixels
// (step 0, or all steps for a dimension with time) without copying, and
// stays valid after the toolkit image is gone. A pixel-type or dimension
// mismatch throws AccessByItkException on Update().
template <class TOutputImage>
class VREXCORE_EXPORT ImageToItk : public itk::ImageSource<TOutputImage>
{
public:
  using Self = ImageToItk;
  using Superclass = itk::ImageSource<TOutputImage>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkNewMacro(Self);
  itkTypeMacro(ImageToItk, ImageSource);

  void SetInput(const Image* input)
  {
    if (m_Input.GetPointer() != input)
    {
      m_Input = input;
      this->Modified();
    }
  }
  const Image* GetInput() const { return m_Input; }
  void SetChannel(int channel)
  {
    if (channel != m_Channel)
    {
      m_Channel = channel;
      this->Modified();
    }
  }
  int GetChannel() const { return m_Channel; }

  // Includes the input's modification time.
  itk::ModifiedTimeType GetMTime() const override
  {
    auto time = Superclass::GetMTime();
    if (m_Input && m_Input->GetMTime() > time)
      time = m_Input->GetMTime();
    return time;
  }

protected:
  ImageToItk() { this->SetNumberOfRequiredInputs(0); }
  ~ImageToItk() override = default;

  void GenerateOutputInformation() override
  {
    m_View = detail::MakeItkView<TOutputImage>(m_Input, m_Channel);
    TOutputImage* output = this->GetOutput();
    output->CopyInformation(m_View);
    output->SetLargestPossibleRegion(m_View->GetLargestPossibleRegion());
  }
  void EnlargeOutputRequestedRegion(itk::DataObject* output) override
  {
    output->SetRequestedRegionToLargestPossibleRegion();
  }
  void GenerateData() override
  {
    if (!m_View)
      m_View = detail::MakeItkView<TOutputImage>(m_Input, m_Channel);
    this->GraftOutput(m_View);
    m_View = nullptr;
  }

private:
  Image::ConstPointer m_Input;
  int m_Channel = 0;
  typename TOutputImage::Pointer m_View;
};

// A const ITK view of the image (no copy).
template <class TPixel, unsigned int VDimension>
typename itk::Image<TPixel, VDimension>::ConstPointer ImageToItkImage(const Image* image)
{
  return detail::MakeItkView<itk::Image<TPixel, VDimension>>(image, 0).GetPointer();
}

// The same view in an out-parameter (writable: writes reach the image).
template <class TItkImage>
void ImageToItkImage(const Image* image, itk::SmartPointer<TItkImage>& output)
{
  output = detail::MakeItkView<TItkImage>(image, 0);
}

// Instantiated once, in libVrexCore, for the pixel types of
// DefaultAccessPixelTypes and the dimensions 2, 3 and 4.
#define VREX_IMAGETOITK_EXTERN(T)                                                                                      \
  extern template class ImageToItk<itk::Image<T, 2>>;                                                                  \
  extern template class ImageToItk<itk::Image<T, 3>>;                                                                  \
  extern template class ImageToItk<itk::Image<T, 4>>;
VREX_IMAGETOITK_EXTERN(int)
VREX_IMAGETOITK_EXTERN(unsigned int)
VREX_IMAGETOITK_EXTERN(short)
VREX_IMAGETOITK_EXTERN(unsigned short)
VREX_IMAGETOITK_EXTERN(char)
VREX_IMAGETOITK_EXTERN(unsigned char)
VREX_IMAGETOITK_EXTERN(double)
VREX_IMAGETOITK_EXTERN(float)
#undef VREX_IMAGETOITK_EXTERN
} // namespace vrex

#endif
