/*
 * Supplies deformable registration tests with images, a known solution and measurements. Head data
 * flows from readHeadImage() through resampleHead() to loadHeadImage() or loadHeadImageOnCube();
 * makeHeadPair() then bends it with a field from makeSmoothField(), and fieldError() can compare a
 * field taken from inverseKernelField() with that known field. loadHeadImage() keeps its results
 * in a static cache under one mutex, so its callers share images. Apart from that, algorithm
 * libraries are opened by name, and EventRecorder collects framework events under its own mutex,
 * from attach() until its destruction.
 */
#include "crgDeformableTestSupport.h"

#include "crgDeploymentDLLAccess.h"
#include "crgEventObject.h"
#include "crgGenericVectorFieldTransform.h"
#include "crgRegistrationKernel.h"

#include <itkDiscreteGaussianImageFilter.h>
#include <itkIdentityTransform.h>
#include <itkImageFileReader.h>
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkMinimumMaximumImageCalculator.h>
#include <itkResampleImageFilter.h>
#include <itkWarpImageFilter.h>
#include <itksys/SystemTools.hxx>

#include <algorithm>
#include <cmath>
#include <map>

namespace crg
{
  namespace testing
  {
    namespace
    {
      const char* const HeadImagePath = CRG_MR_HEAD_IMAGE;

      ImageType::Pointer readHeadImage()
      {
        using ReaderType = itk::ImageFileReader<ImageType>;
        auto reader = ReaderType::New();
        reader->SetFileName(HeadImagePath);
        reader->Update();
        return reader->GetOutput();
      }

      /** original smoothed against aliasing and resampled onto the grid given by size and spacing,
       * centred on the original's field of view; intensities scaled to 0..255. */
      ImageType::Pointer resampleHead(const ImageType* original, const ImageType::SizeType& size,
                                      const ImageType::SpacingType& spacing)
      {
        const auto originalSize = original->GetLargestPossibleRegion().GetSize();
        const auto originalSpacing = original->GetSpacing();

        using SmoothType = itk::DiscreteGaussianImageFilter<ImageType, ImageType>;
        auto smooth = SmoothType::New();
        smooth->SetInput(original);
        // The standard deviation is half the new spacing, so 4 mm voxels give a variance of 4,
        // read in physical units because image spacing is switched on. Only the x spacing counts,
        // which fits the callers, as both pass equal spacings on all axes.
        smooth->SetVariance(std::pow(spacing[0] / 2.0, 2));
        smooth->SetUseImageSpacingOn();

        ImageType::PointType origin;
        for (unsigned int d = 0; d < 3; ++d)
        {
          // The first and last voxel centres are size - 1 steps apart, hence the -1. For 181
          // voxels of 1 mm from origin 0 the centre is 90; 45 voxels of 4 mm then start at 90 - 88
          // = 2.
          const double centre = original->GetOrigin()[d] + 0.5 * (originalSize[d] - 1) * originalSpacing[d];
          origin[d] = centre - 0.5 * (size[d] - 1) * spacing[d];
        }

        using ResampleType = itk::ResampleImageFilter<ImageType, ImageType>;
        auto resample = ResampleType::New();
        resample->SetInput(smooth->GetOutput());
        resample->SetTransform(itk::IdentityTransform<double, 3>::New());
        resample->SetInterpolator(itk::LinearInterpolateImageFunction<ImageType, double>::New());
        resample->SetSize(size);
        resample->SetOutputSpacing(spacing);
        resample->SetOutputOrigin(origin);
        resample->SetOutputDirection(original->GetDirection());
        resample->SetDefaultPixelValue(0);
        resample->Update();
        ImageType::Pointer result = resample->GetOutput();

        auto range = itk::MinimumMaximumImageCalculator<ImageType>::New();
        range->SetImage(result);
        range->Compute();
        const float minimum = range->GetMinimum();
        // The lower limit prevents a division by zero for a constant image, which then becomes 0
        // everywhere. With a range of 20 to 1020, a voxel of 520 becomes 127.5.
        const float span = std::max(1e-6f, range->GetMaximum() - minimum);
        itk::ImageRegionIteratorWithIndex<ImageType> it(result, result->GetLargestPossibleRegion());
        for (; !it.IsAtEnd(); ++it)
        {
          it.Set(255.0f * (it.Get() - minimum) / span);
        }
        // Cuts the image off from the filter, so a later pipeline update cannot run the resampling
        // again over the scaled intensities.
        result->DisconnectPipeline();
        return result;
      }

      std::mutex& cacheMutex()
      {
        static std::mutex mutex;
        return mutex;
      }
    } // namespace

    const std::vector<std::string> DeformableLibraryNames = {"FastSymmetricForcesDemons_MultiRes_default",
                                                             "LevelSetMotion_MultiRes_default"};

    std::string algorithmLibraryPath(const std::string& name)
    {
      return std::string(CRG_ALGORITHM_LIBRARY_DIR) + "/" + CRG_ALGORITHM_LIBRARY_PREFIX + "VREX_" + name +
             CRG_SHARED_LIBRARY_SUFFIX;
    }

    bool headImageAvailable()
    {
      return itksys::SystemTools::FileExists(HeadImagePath, true);
    }

    ImageType::Pointer loadHeadImage(double spacing)
    {
      // Keyed by the exact double, so spacings that differ in the last digit are separate entries.
      // The lock is held through reading and resampling: a second caller with the same spacing
      // waits and gets the finished image. Callers receive the cached image itself, not a copy, so
      // changing its pixels changes it for everyone.
      static std::map<double, ImageType::Pointer> cache;
      std::lock_guard<std::mutex> lock(cacheMutex());
      auto found = cache.find(spacing);
      if (found != cache.end())
      {
        return found->second;
      }
      if (!headImageAvailable())
      {
        return nullptr;
      }
      ImageType::Pointer original = readHeadImage();
      const auto originalSize = original->GetLargestPossibleRegion().GetSize();
      const auto originalSpacing = original->GetSpacing();
      ImageType::SizeType size;
      ImageType::SpacingType newSpacing;
      for (unsigned int d = 0; d < 3; ++d)
      {
        newSpacing[d] = spacing;
        // Rounding down keeps the grid within the original extent: 181 voxels of 1 mm at a spacing
        // of 4 give 45.25, hence 45. The spacing must be positive and no larger than the shortest
        // extent, or an axis ends up without voxels.
        size[d] = static_cast<itk::SizeValueType>(std::floor(originalSize[d] * originalSpacing[d] / spacing));
      }
      ImageType::Pointer result = resampleHead(original, size, newSpacing);
      cache[spacing] = result;
      return result;
    }

    ImageType::Pointer loadHeadImageOnCube(unsigned int size)
    {
      if (!headImageAvailable())
      {
        return nullptr;
      }
      ImageType::Pointer original = readHeadImage();
      const auto originalSize = original->GetLargestPossibleRegion().GetSize();
      const auto originalSpacing = original->GetSpacing();
      double extent = 0.0;
      for (unsigned int d = 0; d < 3; ++d)
      {
        extent = std::max(extent, originalSize[d] * originalSpacing[d]);
      }
      ImageType::SizeType cubeSize;
      cubeSize.Fill(size);
      ImageType::SpacingType spacing;
      // The longest side sets the voxel size for all axes: 256 mm on 64 voxels gives 4 mm. size
      // must not be 0, as it divides the extent.
      spacing.Fill(extent / size);
      return resampleHead(original, cubeSize, spacing);
    }

    ImageType::Pointer makeBlobImage(unsigned int size)
    {
      auto image = ImageType::New();
      ImageType::SizeType imageSize;
      imageSize.Fill(size);
      image->SetRegions(imageSize);
      image->Allocate();
      const double centres[4][3] = {{0.35, 0.4, 0.5}, {0.65, 0.55, 0.45}, {0.5, 0.7, 0.6}, {0.45, 0.3, 0.35}};
      const double radius = 0.12 * size;
      itk::ImageRegionIteratorWithIndex<ImageType> it(image, image->GetLargestPossibleRegion());
      for (; !it.IsAtEnd(); ++it)
      {
        double value = 0.0;
        for (const auto& centre : centres)
        {
          double squaredDistance = 0.0;
          for (unsigned int d = 0; d < 3; ++d)
          {
            // Centres are fractions of the index range: 0.5 at size 65 is index 32.
            const double offset = it.GetIndex()[d] - centre[d] * (size - 1);
            squaredDistance += offset * offset;
          }
          value += 100.0 * std::exp(-squaredDistance / (2.0 * radius * radius));
        }
        it.Set(static_cast<float>(std::min(200.0, value)));
      }
      return image;
    }

    FieldType::Pointer makeSmoothField(const ImageType* reference, double amplitudeInVoxels)
    {
      auto field = FieldType::New();
      field->CopyInformation(reference);
      field->SetRegions(reference->GetLargestPossibleRegion());
      field->Allocate();
      const auto size = reference->GetLargestPossibleRegion().GetSize();
      const auto spacing = reference->GetSpacing();
      const double pi = 3.14159265358979323846;
      itk::ImageRegionIteratorWithIndex<FieldType> it(field, field->GetLargestPossibleRegion());
      for (; !it.IsAtEnd(); ++it)
      {
        const auto index = it.GetIndex();
        double u[3];
        for (unsigned int d = 0; d < 3; ++d)
        {
          // Maps the index to 0..1 along each axis. This needs a region that starts at index 0 and
          // has at least two voxels per axis, since a single voxel would divide by zero.
          u[d] = static_cast<double>(index[d]) / static_cast<double>(size[d] - 1);
        }
        // One smooth bump over the volume, modulated per component: zero at the border, largest
        // in the middle where the head is.
        const double bump = std::sin(pi * u[0]) * std::sin(pi * u[1]) * std::sin(pi * u[2]);
        // ITK displacements are physical lengths, so the voxel amplitude is multiplied by the
        // spacing. In the middle, where u is 0.5 on each axis, an amplitude of 3 at spacing 2
        // gives (6, -4.8, 0).
        FieldType::PixelType value;
        value[0] = amplitudeInVoxels * spacing[0] * bump * std::cos(pi * (u[1] - 0.5));
        value[1] = -0.8 * amplitudeInVoxels * spacing[1] * bump * std::cos(pi * (u[2] - 0.5));
        value[2] = 0.6 * amplitudeInVoxels * spacing[2] * bump * std::sin(2.0 * pi * u[0]);
        it.Set(value);
      }
      return field;
    }

    ImageType::Pointer warpImage(const ImageType* input, const FieldType* field)
    {
      using WarpType = itk::WarpImageFilter<ImageType, ImageType, FieldType>;
      auto warp = WarpType::New();
      warp->SetInput(input);
      warp->SetDisplacementField(field);
      warp->SetOutputParametersFromImage(field);
      warp->SetEdgePaddingValue(0);
      warp->Update();
      ImageType::Pointer result = warp->GetOutput();
      result->DisconnectPipeline();
      return result;
    }

    DeformablePair makeHeadPair(const ImageType* head, double amplitudeInVoxels)
    {
      DeformablePair pair;
      // No pixels are copied: moving shares ownership of head, so head must be a reference-counted
      // object made by New(). The cast is needed since the pair holds non-const pointers.
      pair.moving = const_cast<ImageType*>(head);
      pair.knownField = makeSmoothField(head, amplitudeInVoxels);
      pair.target = warpImage(head, pair.knownField);
      return pair;
    }

    double meanSquaredDifference(const ImageType* a, const ImageType* b)
    {
      itk::ImageRegionConstIterator<ImageType> itA(a, a->GetLargestPossibleRegion());
      // b is walked over the region of a, which it must contain; voxels are paired by index, and
      // origin and spacing are not compared.
      itk::ImageRegionConstIterator<ImageType> itB(b, a->GetLargestPossibleRegion());
      double sum = 0.0;
      std::size_t count = 0;
      for (; !itA.IsAtEnd(); ++itA, ++itB, ++count)
      {
        const double difference = static_cast<double>(itA.Get()) - itB.Get();
        sum += difference * difference;
      }
      return count > 0 ? sum / count : 0.0;
    }

    FieldErrorStatistics fieldError(const FieldType* actual, const FieldType* expected, const ImageType* mask,
                                    float maskThreshold)
    {
      std::vector<double> errors;
      const double voxel = actual->GetSpacing()[0];
      itk::ImageRegionConstIterator<FieldType> itActual(actual, actual->GetLargestPossibleRegion());
      itk::ImageRegionConstIterator<FieldType> itExpected(expected, actual->GetLargestPossibleRegion());
      itk::ImageRegionConstIterator<ImageType> itMask(mask, actual->GetLargestPossibleRegion());
      for (; !itActual.IsAtEnd(); ++itActual, ++itExpected, ++itMask)
      {
        if (itMask.Get() > maskThreshold)
        {
          errors.push_back((itActual.Get() - itExpected.Get()).GetNorm() / voxel);
        }
      }
      FieldErrorStatistics statistics;
      statistics.voxelCount = errors.size();
      // With no voxel above the threshold, mean and percentile stay 0, the same as for a perfect
      // match; voxelCount tells the two apart.
      if (errors.empty())
      {
        return statistics;
      }
      double sum = 0.0;
      for (double error : errors)
      {
        sum += error;
      }
      statistics.mean = sum / errors.size();
      // Nearest-rank percentile: 50 errors give ceil(47.5) - 1 = 47, the 48th smallest, and a
      // single error gives index 0. nth_element places that value without fully sorting the rest.
      const std::size_t rank = static_cast<std::size_t>(std::ceil(0.95 * errors.size())) - 1;
      std::nth_element(errors.begin(), errors.begin() + rank, errors.end());
      statistics.percentile95 = errors[rank];
      return statistics;
    }

    const FieldType* inverseKernelField(const RegistrationType* registration)
    {
      using KernelType = crg::core::RegistrationKernel<3, 3>;
      using FieldTransformType = itk::GenericVectorFieldTransform<double, 3, 3>;
      // A dynamic_cast of null gives null, so a registration with no inverse mapping ends in the
      // same exception as one with another kernel type. The returned pointer takes no reference;
      // the registration has to stay alive while the field is used.
      const auto* kernel = dynamic_cast<const KernelType*>(registration->getInverseMapping());
      if (kernel == nullptr)
      {
        throw std::runtime_error("inverse kernel is not a model kernel");
      }
      const auto* transform = dynamic_cast<const FieldTransformType*>(kernel->getTransformModel());
      if (transform == nullptr || transform->GetDisplacementField() == nullptr)
      {
        throw std::runtime_error("inverse kernel holds no field transform");
      }
      return transform->GetDisplacementField();
    }

    LoadedAlgorithm loadAlgorithm(const std::string& name)
    {
      LoadedAlgorithm loaded;
      // LoadedAlgorithm declares handle before algorithm, so on destruction the algorithm
      // reference goes first, while the library handle is still held.
      loaded.handle = crg::deployment::openDeploymentDLL(algorithmLibraryPath(name));
      loaded.algorithm = crg::deployment::getRegistrationAlgorithm(loaded.handle);
      return loaded;
    }

    void EventRecorder::attach(itk::Object* object, std::function<void(const Entry&)> extra)
    {
      _command = FunctionCommand::New();
      // The callback stores this, which is why the destructor must remove the observer. AnyEvent
      // also delivers plain ITK events; the cast drops those that are not framework events.
      _command->setCallback([this, extra](const itk::Object*, const itk::EventObject& event) {
        const auto* frameworkEvent = dynamic_cast<const crg::core::EventObject*>(&event);
        if (frameworkEvent == nullptr)
        {
          return;
        }
        Entry entry{event.GetEventName(), frameworkEvent->getComment()};
        {
          // The lock ends with this block, before extra runs: the mutex is not recursive, so an
          // extra that calls entries() or clear() would otherwise block itself.
          std::lock_guard<std::mutex> lock(_mutex);
          _entries.push_back(entry);
        }
        if (extra)
        {
          extra(entry);
        }
      });
      // The reference keeps the object alive so that the destructor can still unregister. Attach
      // once per recorder, since one tag is stored and a second call would overwrite it.
      _observed = object;
      _observerTag = object->AddObserver(itk::AnyEvent(), _command);
    }

    EventRecorder::~EventRecorder()
    {
      if (_observed.IsNotNull())
      {
        _observed->RemoveObserver(_observerTag);
      }
    }

    void EventRecorder::clear()
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _entries.clear();
    }

    std::vector<EventRecorder::Entry> EventRecorder::entries() const
    {
      std::lock_guard<std::mutex> lock(_mutex);
      return _entries;
    }

    std::vector<std::string> EventRecorder::comments(const std::string& eventName) const
    {
      std::lock_guard<std::mutex> lock(_mutex);
      std::vector<std::string> result;
      for (const auto& entry : _entries)
      {
        if (entry.name == eventName)
        {
          result.push_back(entry.comment);
        }
      }
      return result;
    }

    bool startsWith(const std::string& text, const std::string& prefix)
    {
      // compare() clips the range to the text's length, so a text shorter than the prefix compares
      // unequal instead of throwing.
      return text.compare(0, prefix.size(), prefix) == 0;
    }

    bool endsWith(const std::string& text, const std::string& suffix)
    {
      // The size check has to come first: for a shorter text the unsigned subtraction would wrap
      // and compare() would throw std::out_of_range.
      return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
  } // namespace testing
} // namespace crg
