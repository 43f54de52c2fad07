#ifndef ITK_STITCH_IMAGE_FILTER_H
#define ITK_STITCH_IMAGE_FILTER_H

#include <itkDataObjectDecorator.h>
#include <itkImageBase.h>
#include <itkImageToImageFilter.h>
#include <itkInterpolateImageFunction.h>
#include <itkSimpleDataObjectDecorator.h>
#include <itkTransform.h>

#include <map>
#include <vector>

namespace itk
{
  /** How the values of several inputs that cover one output point are combined. */
  enum class StitchStrategy
  {
    Mean = 0,          ///< arithmetic mean of the (converted) values
    BorderDistance = 1 ///< value of the input in which the point lies deepest
  };

  /** Resamples any number of 3D images onto one output grid and combines them.
   *
   * Every input i comes with its own transform (output physical point -> input
   * physical point) and its own interpolator. Output points covered by several
   * inputs are combined by the stitch strategy; points no input covers get the
   * default pixel value. Interpolated values are clamped to the pixel type's
   * range, never wrapped.
   *
   * Transforms and interpolators belong to the input index, not to the image
   * object: one image set at two indices is resampled twice, each time with
   * the transform and interpolator of its index. An interpolator object is
   * bound to its input's image during an update, so one interpolator must not
   * serve two different images.
   *
   * Thread rule: configure from one thread; the update may run several work
   * units concurrently (classic multi-threading), each writing its own region.
   */
  template <typename TInputImage, typename TOutputImage,
            typename TInterpolatorPrecisionType = double, typename TTransformPrecisionType = double>
  class StitchImageFilter : public ImageToImageFilter<TInputImage, TOutputImage>
  {
  public:
    ITK_DISALLOW_COPY_AND_MOVE(StitchImageFilter);

    using Self = StitchImageFilter;
    using Superclass = ImageToImageFilter<TInputImage, TOutputImage>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    using InputImageType = TInputImage;
    using OutputImageType = TOutputImage;
    using InputImageConstPointer = typename InputImageType::ConstPointer;
    using OutputImageRegionType = typename OutputImageType::RegionType;
    using PixelType = typename OutputImageType::PixelType;

    static constexpr unsigned int ImageDimension = TOutputImage::ImageDimension;
    static_assert(ImageDimension == 3, "StitchImageFilter stitches 3D images");

    using TransformType = Transform<TTransformPrecisionType, ImageDimension, ImageDimension>;
    using TransformConstPointer = typename TransformType::ConstPointer;
    using DecoratedTransformType = SimpleDataObjectDecorator<TransformConstPointer>;
    using InterpolatorType = InterpolateImageFunction<InputImageType, TInterpolatorPrecisionType>;
    using InterpolatorPointerType = typename InterpolatorType::Pointer;

    using SizeType = Size<ImageDimension>;
    using SpacingType = Vector<double, ImageDimension>;
    using OriginPointType = Point<double, ImageDimension>;
    using DirectionType = Matrix<double, ImageDimension, ImageDimension>;
    using IndexType = Index<ImageDimension>;
    using ImageBaseType = ImageBase<ImageDimension>;

    /** Inputs in index order (unset slots skipped). */
    using InputVectorType = std::vector<const InputImageType*>;
    /** Transform of every input index (null where none is set). */
    using TransformVectorType = std::vector<const TransformType*>;
    /** Interpolator of every input index. */
    using InterpolatorMapType = std::map<unsigned int, InterpolatorPointerType>;

    itkNewMacro(Self);
    itkTypeMacro(StitchImageFilter, ImageToImageFilter);

    void SetInput(const InputImageType* image) override;
    void SetInput(unsigned int index, const InputImageType* image) override;
    virtual void SetInput(unsigned int index, const InputImageType* image, const TransformType* transform);
    virtual void SetInput(unsigned int index, const InputImageType* image, const TransformType* transform,
                          InterpolatorType* interpolator);

    virtual void SetSize(SizeType size);
    virtual const SizeType& GetSize() const;
    virtual void SetDefaultPixelValue(PixelType value);
    virtual const PixelType& GetDefaultPixelValue() const;
    virtual void SetOutputSpacing(SpacingType spacing);
    virtual void SetOutputSpacing(const double* spacing);
    virtual const SpacingType& GetOutputSpacing() const;
    virtual void SetOutputOrigin(OriginPointType origin);
    virtual void SetOutputOrigin(const double* origin);
    virtual const OriginPointType& GetOutputOrigin() const;
    virtual void SetOutputDirection(DirectionType direction);
    virtual const DirectionType& GetOutputDirection() const;
    virtual void SetOutputStartIndex(IndexType index);
    virtual const IndexType& GetOutputStartIndex() const;

    virtual void SetReferenceImage(const ImageBaseType* image);
    virtual const ImageBaseType* GetReferenceImage() const;
    virtual void SetUseReferenceImage(bool use);
    virtual void UseReferenceImageOn();
    virtual void UseReferenceImageOff();
    virtual bool GetUseReferenceImage() const;

    virtual void SetStitchStrategy(StitchStrategy strategy);
    virtual StitchStrategy GetStitchStrategy() const;

    /** Clamps value into [lower, upper] and converts it to the pixel type
     * (integers truncate toward zero, float rounds to nearest). */
    virtual PixelType CastPixelWithBoundsChecking(double value, double lower, double upper) const;

    InputVectorType GetInputs() const;
    TransformVectorType GetTransforms() const;
    const TransformType* GetTransform(unsigned int index) const;
    void SetTransform(unsigned int index, const TransformType* transform);

    /** The interpolators by input index (after an update: exactly the set inputs). */
    const InterpolatorMapType& GetInterpolators() const { return m_Interpolators; }

    ModifiedTimeType GetMTime() const override;

  protected:
    StitchImageFilter();
    ~StitchImageFilter() override = default;

    void PrintSelf(std::ostream& os, Indent indent) const override;
    void VerifyInputInformation() ITKv5_CONST override {}
    void GenerateInputRequestedRegion() override;
    void GenerateOutputInformation() override;
    void BeforeThreadedGenerateData() override;
    void ThreadedGenerateData(const OutputImageRegionType& region, ThreadIdType threadId) override;
    void AfterThreadedGenerateData() override;

    /** Gives every set input an interpolator (linear by default) and drops
     * the entries of indices that hold no input any more. */
    void EnsureInterpolators();
    /** Gives every set input without transform the identity. */
    void EnsureTransforms();

  private:
    /** Throws for an unset slot below the number of indexed inputs. */
    const InputImageType* RequireInput(unsigned int index) const;
    static std::string TransformInputName(unsigned int index);

    InterpolatorMapType m_Interpolators;
    PixelType m_DefaultPixelValue{};
    SizeType m_Size;
    SpacingType m_OutputSpacing;
    OriginPointType m_OutputOrigin;
    DirectionType m_OutputDirection;
    IndexType m_OutputStartIndex;
    bool m_UseReferenceImage{ false };
    StitchStrategy m_StitchStrategy{ StitchStrategy::Mean };
  };
} // namespace itk

#include "itkStitchImageFilter.hxx"

#include "vrexCoregisRegistrationExports.h"

#include <itkImage.h>

// The module's instances (same 3D image type in and out, double precisions)
// are compiled once into libVrexCoregisRegistration.
#define VREX_STITCH_FILTER_INSTANCES(prefix)                                                                  \
  prefix class VREXCOREGISREGISTRATION_EXPORT itk::StitchImageFilter<itk::Image<int, 3>, itk::Image<int, 3>>; \
  prefix class VREXCOREGISREGISTRATION_EXPORT                                                                 \
    itk::StitchImageFilter<itk::Image<unsigned int, 3>, itk::Image<unsigned int, 3>>;                         \
  prefix class VREXCOREGISREGISTRATION_EXPORT itk::StitchImageFilter<itk::Image<short, 3>, itk::Image<short, 3>>; \
  prefix class VREXCOREGISREGISTRATION_EXPORT                                                                 \
    itk::StitchImageFilter<itk::Image<unsigned short, 3>, itk::Image<unsigned short, 3>>;                     \
  prefix class VREXCOREGISREGISTRATION_EXPORT itk::StitchImageFilter<itk::Image<char, 3>, itk::Image<char, 3>>; \
  prefix class VREXCOREGISREGISTRATION_EXPORT                                                                 \
    itk::StitchImageFilter<itk::Image<unsigned char, 3>, itk::Image<unsigned char, 3>>;                       \
  prefix class VREXCOREGISREGISTRATION_EXPORT itk::StitchImageFilter<itk::Image<double, 3>, itk::Image<double, 3>>; \
  prefix class VREXCOREGISREGISTRATION_EXPORT itk::StitchImageFilter<itk::Image<float, 3>, itk::Image<float, 3>>;

VREX_STITCH_FILTER_INSTANCES(extern template)

#endif
