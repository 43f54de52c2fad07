/*
 * Builds test images, loads algorithm libraries and records what a registration run reports.
 * Images come from a head file, reduced to a coarse grid and cached, or from a formula; further
 * helpers move, remap or cut them into new images. loadAlgorithm opens a library and wraps its
 * algorithm, whose abilities are then reached through facets. EventRecorder stores the events of
 * an observed object under a mutex, and RunObserver builds on it to add optimizer and metric
 * settings per level. Observers have to be attached before the run and must stay at their address
 * while attached, because their callbacks keep a pointer to them.
 */
#include "crgMultiModalTestSupport.h"

#include "crgDeploymentDLLAccess.h"
#include "crgEventObject.h"
#include "crgITKImageToImageMetricGetterInterface.h"
#include "crgITKSVNLOptimizerGetterInterface.h"
#include "crgMultiResRegistrationAlgorithmInterface.h"

#include <itkDiscreteGaussianImageFilter.h>
#include <itkExtractImageFilter.h>
#include <itkIdentityTransform.h>
#include <itkImageFileReader.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkMinimumMaximumImageCalculator.h>
#include <itkResampleImageFilter.h>
#include <itksys/SystemTools.hxx>

#include <cmath>
#include <map>
#include <stdexcept>

namespace crg
{
  namespace testing
  {
    namespace
    {
      const char* const HeadImagePath = "/usr/share/mricron/templates/ch2.nii.gz";
    }

    const std::vector<std::string> MultiModalLibraryNames = {"MultiModal_rigid_headNeck", "MultiModal_rigid_slabbedHead",
                                                             "MultiModal_rigid_default",
                                                             "MultiModal_translation_default",
                                                             "MultiModal_affine_default"};

    // Adds the directory, platform prefix, "VREX_" and suffix, so callers pass the bare name such
    // as MultiModal_rigid_default. Whether the file exists is not checked here.
    std::string algorithmLibraryPath(const std::string& name)
    {
      return std::string(CRG_LIBRARY_DIR) + "/" + CRG_ALGORITHM_LIBRARY_PREFIX + "VREX_" + name +
             CRG_SHARED_LIBRARY_SUFFIX;
    }

    bool headImageAvailable()
    {
      // The second argument asks for a regular file, so a directory of that name does not count.
      return itksys::SystemTools::FileExists(HeadImagePath, true);
    }

    // Returns the head on an isotropic grid with intensities from 0 to 255, or null if the file is
    // absent. Callers with the same spacing share one image, so they must not write to it.
    ImageType::Pointer loadHeadImage(double spacing)
    {
      static std::map<double, ImageType::Pointer> cache;
      static std::mutex cacheMutex;
      // Held for the whole function, so a second thread waits for the finished image and does not
      // compute it again.
      std::lock_guard<std::mutex> lock(cacheMutex);
      auto found = cache.find(spacing);
      if (found != cache.end())
      {
        return found->second;
      }
      if (!headImageAvailable())
      {
        // Null is not cached, so a later call looks for the file again.
        return nullptr;
      }

      using ReaderType = itk::ImageFileReader<ImageType>;
      auto reader = ReaderType::New();
      reader->SetFileName(HeadImagePath);
      reader->Update();
      ImageType::Pointer original = reader->GetOutput();

      // Smooth against aliasing, then resample onto a coarse grid covering the same field of view.
      using SmoothType = itk::DiscreteGaussianImageFilter<ImageType, ImageType>;
      auto smooth = SmoothType::New();
      smooth->SetInput(original);
      // The standard deviation is half the new spacing: 4 mm gives a variance of 4 square
      // millimetres. This relies on the image spacing being switched on, as the variance would
      // otherwise count in voxels.
      smooth->SetVariance(std::pow(spacing / 2.0, 2));
      smooth->SetUseImageSpacingOn();

      // Same centre and direction as the original, coarser grid.
      const auto originalSize = original->GetLargestPossibleRegion().GetSize();
      const auto originalSpacing = original->GetSpacing();
      itk::ContinuousIndex<double, 3> centreIndex;
      ImageType::SizeType size;
      ImageType::SpacingType newSpacing;
      itk::Vector<double, 3> halfExtent;
      for (unsigned int d = 0; d < 3; ++d)
      {
        centreIndex[d] = (originalSize[d] - 1) / 2.0;
        // Rounded down so that the new grid does not reach beyond the original. As an example, 181
        // voxels of 1 mm at a spacing of 4 mm give floor(45.25) = 45.
        size[d] = static_cast<itk::SizeValueType>(std::floor(originalSize[d] * originalSpacing[d] / spacing));
        newSpacing[d] = spacing;
        // Distance from the centre to the first voxel centre along one axis; 45 voxels of 4 mm
        // give 22 * 4 = 88 mm.
        halfExtent[d] = (size[d] - 1) / 2.0 * spacing;
      }
      ImageType::PointType centre;
      original->TransformContinuousIndexToPhysicalPoint(centreIndex, centre);
      // The half extent is measured along the image axes, so the direction matrix has to turn it
      // into physical space before it is subtracted from the centre.
      const ImageType::PointType origin = centre - original->GetDirection() * halfExtent;
      using ResampleType = itk::ResampleImageFilter<ImageType, ImageType>;
      auto resample = ResampleType::New();
      resample->SetInput(smooth->GetOutput());
      resample->SetSize(size);
      resample->SetOutputSpacing(newSpacing);
      resample->SetOutputOrigin(origin);
      resample->SetOutputDirection(original->GetDirection());
      // Identity, because just the grid changes and the head stays in place.
      resample->SetTransform(itk::IdentityTransform<double, 3>::New());
      resample->Update();
      ImageType::Pointer image = resample->GetOutput();
      // Cuts the image off from its filter, so that no later pipeline update can overwrite the
      // values rescaled below.
      image->DisconnectPipeline();

      using MinMaxType = itk::MinimumMaximumImageCalculator<ImageType>;
      auto minMax = MinMaxType::New();
      minMax->SetImage(image);
      minMax->Compute();
      const float minimum = minMax->GetMinimum();
      // The lower bound avoids a division by zero for a constant image.
      const float range = std::max(1e-6f, minMax->GetMaximum() - minimum);
      itk::ImageRegionIterator<ImageType> it(image, image->GetLargestPossibleRegion());
      for (; !it.IsAtEnd(); ++it)
      {
        // Maps the minimum to 0 and the maximum to 255, the range remapIntensities expects.
        it.Set(255.0f * (it.Get() - minimum) / range);
      }

      cache[spacing] = image;
      return image;
    }

    // The transform leads from the reference grid into the input: the output at p is the input at
    // transform(p), interpolated linearly. Points that fall outside the input become 0.
    ImageType::Pointer resampleImage(const ImageType* input, const TransformType* transform,
                                     const ImageType* reference)
    {
      using ResampleType = itk::ResampleImageFilter<ImageType, ImageType>;
      auto resample = ResampleType::New();
      resample->SetInput(input);
      resample->SetTransform(transform);
      resample->SetInterpolator(itk::LinearInterpolateImageFunction<ImageType, double>::New());
      // Takes size, spacing, origin and direction from the reference; its pixel values play no
      // part.
      resample->SetOutputParametersFromImage(reference);
      resample->SetDefaultPixelValue(0.0f);
      resample->Update();
      ImageType::Pointer output = resample->GetOutput();
      output->DisconnectPipeline();
      return output;
    }

    // Inverts the contrast nonlinearly with 255 * (1 - v)^2: 0 becomes 255, 127.5 becomes 63.75
    // and 255 becomes 0. Matching grey values directly would fail on the result, while the mapping
    // from old to new values stays one-to-one within 0 to 255.
    ImageType::Pointer remapIntensities(const ImageType* input)
    {
      auto output = ImageType::New();
      output->CopyInformation(input);
      output->SetRegions(input->GetLargestPossibleRegion());
      output->Allocate();
      itk::ImageRegionConstIterator<ImageType> in(input, input->GetLargestPossibleRegion());
      itk::ImageRegionIterator<ImageType> out(output, output->GetLargestPossibleRegion());
      for (; !in.IsAtEnd(); ++in, ++out)
      {
        // Clamping keeps v within 0 to 1; above 1 the square would rise again and two inputs would
        // share one output.
        const double v = std::min(255.0, std::max(0.0, static_cast<double>(in.Get()))) / 255.0;
        out.Set(static_cast<float>(255.0 * (1.0 - v) * (1.0 - v)));
      }
      return output;
    }

    // Keeps the original slice indices and origin, so the slab stays where it was in physical
    // space. First slice 15 with count 30 covers slices 15 to 44. The range must lie inside the
    // image, and a count of 0 does not mean all slices here: the recovery test handles that case
    // before calling.
    ImageType::Pointer extractSlices(const ImageType* input, unsigned int firstSlice, unsigned int sliceCount)
    {
      ImageType::RegionType region = input->GetLargestPossibleRegion();
      region.SetIndex(2, region.GetIndex(2) + firstSlice);
      region.SetSize(2, sliceCount);
      using ExtractType = itk::ExtractImageFilter<ImageType, ImageType>;
      auto extract = ExtractType::New();
      extract->SetInput(input);
      extract->SetExtractionRegion(region);
      extract->SetDirectionCollapseToIdentity();
      extract->Update();
      ImageType::Pointer output = extract->GetOutput();
      output->DisconnectPipeline();
      return output;
    }

    // A formula image that needs no file: an off-centre Gaussian blob with a different width per
    // axis plus a weak sine wave along x, so it has no mirror symmetry to confuse a registration.
    ImageType::Pointer makeBlobImage(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ)
    {
      auto image = ImageType::New();
      ImageType::SizeType size = {{sizeX, sizeY, sizeZ}};
      image->SetRegions(ImageType::RegionType(size));
      image->Allocate();
      itk::ImageRegionIteratorWithIndex<ImageType> it(image, image->GetLargestPossibleRegion());
      for (; !it.IsAtEnd(); ++it)
      {
        const auto index = it.GetIndex();
        // The added 1.0 keeps the divisor above zero for tiny images. With 4 voxels the centre is
        // 1.6 and the width 1.8.
        const double x = (index[0] - 0.4 * sizeX) / (0.2 * sizeX + 1.0);
        const double y = (index[1] - 0.5 * sizeY) / (0.25 * sizeY + 1.0);
        const double z = (index[2] - 0.55 * sizeZ) / (0.3 * sizeZ + 1.0);
        it.Set(static_cast<float>(200.0 * std::exp(-(x * x + y * y + z * z)) + 20.0 * std::sin(0.3 * index[0])));
      }
      return image;
    }

    namespace
    {
      // Yields the eight corner voxel centres in physical space. Each bit of the counter selects
      // the far end of one axis: corner 5, binary 101, is far in x and z and near in y.
      std::vector<ImageType::PointType> cornerPoints(const ImageType* image)
      {
        const auto region = image->GetLargestPossibleRegion();
        std::vector<ImageType::PointType> points;
        for (unsigned int corner = 0; corner < 8; ++corner)
        {
          ImageType::IndexType index = region.GetIndex();
          for (unsigned int d = 0; d < 3; ++d)
          {
            if ((corner >> d) & 1u)
            {
              // The last index is start plus size minus 1; without the subtraction the point would
              // lie one voxel outside.
              index[d] += static_cast<itk::IndexValueType>(region.GetSize(d)) - 1;
            }
          }
          ImageType::PointType point;
          image->TransformIndexToPhysicalPoint(index, point);
          points.push_back(point);
        }
        return points;
      }
    } // namespace

    // For linear transforms with a shift, the difference between two of them is largest at a
    // corner of the box, so eight points bound the distance over the whole image.
    double maximumCornerDistance(const TransformType* first, const TransformType* second, const ImageType* image)
    {
      double maximum = 0.0;
      for (const auto& point : cornerPoints(image))
      {
        maximum = std::max(maximum, first->TransformPoint(point).EuclideanDistanceTo(second->TransformPoint(point)));
      }
      return maximum;
    }

    // Measures how far the registration is from the expected transform, in the direction target to
    // moving and at the target's corners.
    double maximumCornerError(const RegistrationType* registration, const TransformType* expectedTargetToMoving,
                              const ImageType* targetImage)
    {
      double maximum = 0.0;
      for (const auto& point : cornerPoints(targetImage))
      {
        RegistrationType::MovingPointType mapped;
        if (!registration->mapPointInverse(point, mapped))
        {
          // A corner that cannot be mapped makes the error infinite, so a comparison with an upper
          // bound fails and the point is not silently left out.
          return std::numeric_limits<double>::infinity();
        }
        const auto expected = expectedTargetToMoving->TransformPoint(point);
        maximum = std::max(maximum, mapped.EuclideanDistanceTo(expected));
      }
      return maximum;
    }

    // Throws if the algorithm offers no facet for this pixel type, which makes a wrong library
    // fail here and not later in the run.
    void LoadedAlgorithm::setImages(const ImageType* moving, const ImageType* target) const
    {
      auto* pFacet = this->facet<crg::algorithm::facet::ImageRegistrationAlgorithmInterface<ImageType, ImageType>>();
      if (pFacet == nullptr)
      {
        throw std::runtime_error("algorithm takes no float images");
      }
      pFacet->setMovingImage(moving);
      pFacet->setTargetImage(target);
    }

    OptimizerType* LoadedAlgorithm::optimizer() const
    {
      auto* pFacet = this->facet<crg::algorithm::facet::ITKSVNLOptimizerGetterInterface>();
      // Gives null if the algorithm's optimizer is of another type than OptimizerType.
      return dynamic_cast<OptimizerType*>(pFacet->getITKOptimizerControl()->getSVNLOptimizer());
    }

    MetricType* LoadedAlgorithm::metric() const
    {
      auto* pFacet = this->facet<crg::algorithm::facet::ITKImageToImageMetricGetterInterface<ImageType, ImageType>>();
      return pFacet->getITKMetricControl()->getImageToImageMetric();
    }

    unsigned int LoadedAlgorithm::currentLevel() const
    {
      return this->facet<crg::algorithm::facet::MultiResRegistrationAlgorithmInterface>()->getCurrentLevel();
    }

    // One level with one iteration keeps a run short, for tests that need a finished run and not
    // an accurate result.
    void LoadedAlgorithm::useQuickSettings() const
    {
      this->setValue<unsigned int>("ResolutionLevels", 1);
      this->setValue<unsigned long>("NumberOfIterations", 1);
    }

    // Adds one LevelSettings entry per resolution level on top of the recorded events. The
    // optimizer and metric are looked up once and kept as plain pointers, so the loaded algorithm
    // has to outlive the observed run.
    void RunObserver::attach(const LoadedAlgorithm& loaded, FunctionCommand::CallbackType extra)
    {
      OptimizerType* pOptimizer = loaded.optimizer();
      MetricType* pMetric = loaded.metric();
      recorder.attach(loaded.algorithm, [this, pOptimizer, pMetric, extra](const itk::Object* caller,
                                                                          const itk::EventObject& event) {
        const std::string name = event.GetEventName();
        if (name == "AlgorithmResolutionLevelEvent")
        {
          LevelSettings settings;
          // Read at the level event, when the optimizer still shows the step length with which the
          // previous level ended.
          settings.stepReachedBefore = pOptimizer->GetCurrentStepLength();
          levels.push_back(settings);
        }
        else if (name == "AlgorithmIterationEvent" && !levels.empty())
        {
          LevelSettings& settings = levels.back();
          // True just for the first iteration of a level, when the new level's settings are in
          // force; later iterations merely raise the count.
          if (settings.iterations++ == 0)
          {
            settings.scales.assign(pOptimizer->GetScales().begin(), pOptimizer->GetScales().end());
            settings.maximumStep = pOptimizer->GetMaximumStepLength();
            settings.minimumStep = pOptimizer->GetMinimumStepLength();
            settings.useAllPixels = pMetric->GetUseAllPixels();
            settings.samples = pMetric->GetNumberOfFixedImageSamples();
          }
        }
        // Called last, so the extra callback already finds the current event in levels.
        if (extra)
        {
          extra(caller, event);
        }
      });
    }

    RegistrationType::Pointer LoadedAlgorithm::getRegistration() const
    {
      auto* pFacet = this->facet<crg::algorithm::facet::RegistrationAlgorithmInterface<3, 3>>();
      if (pFacet == nullptr)
      {
        throw std::runtime_error("algorithm registers no 3D spaces");
      }
      return pFacet->getRegistration();
    }

    crg::core::MetaPropertyBase::Pointer LoadedAlgorithm::getProperty(const std::string& name) const
    {
      return this->facet<crg::algorithm::facet::MetaPropertyAlgorithmInterface>()->getProperty(name);
    }

    bool LoadedAlgorithm::setProperty(const std::string& name, const crg::core::MetaPropertyBase* property) const
    {
      return this->facet<crg::algorithm::facet::MetaPropertyAlgorithmInterface>()->setProperty(name, property);
    }

    // The handle is stored next to the algorithm because the algorithm's code lives in the
    // library, which must stay loaded as long as the object is used.
    LoadedAlgorithm loadAlgorithm(const std::string& name)
    {
      LoadedAlgorithm loaded;
      loaded.handle = crg::deployment::openDeploymentDLL(algorithmLibraryPath(name));
      loaded.algorithm = crg::deployment::getRegistrationAlgorithm(loaded.handle);
      return loaded;
    }

    // Observes the object and stores each event in order of arrival. There is room for one command
    // and one tag, so a recorder serves a single attach.
    void EventRecorder::attach(itk::Object* object, FunctionCommand::CallbackType extra)
    {
      _command = FunctionCommand::New();
      _command->setCallback([this, extra](const itk::Object* caller, const itk::EventObject& event) {
        Entry entry;
        entry.name = event.GetEventName();
        // Events without this base class carry no comment and are stored with an empty one.
        if (const auto* pEvent = dynamic_cast<const crg::core::EventObject*>(&event))
        {
          entry.comment = pEvent->getComment();
        }
        {
          // The lock covers just the insertion. The extra callback runs without it and may
          // therefore query the recorder without blocking itself.
          std::lock_guard<std::mutex> lock(_mutex);
          _entries.push_back(entry);
        }
        if (extra)
        {
          extra(caller, event);
        }
      });
      _observed = object;
      // AnyEvent matches every event type; selecting by name is left to the query methods.
      _tag = object->AddObserver(itk::AnyEvent(), _command);
    }

    // The command holds a pointer to this recorder, so it has to be removed before the object
    // could send another event to it.
    EventRecorder::~EventRecorder()
    {
      if (_observed.IsNotNull())
      {
        _observed->RemoveObserver(_tag);
      }
    }

    // Returns a copy made under the lock, so a caller can walk through it while another thread is
    // still adding events.
    std::vector<EventRecorder::Entry> EventRecorder::entries() const
    {
      std::lock_guard<std::mutex> lock(_mutex);
      return _entries;
    }

    std::vector<std::string> EventRecorder::comments(const std::string& eventName) const
    {
      std::vector<std::string> result;
      for (const auto& entry : this->entries())
      {
        if (entry.name == eventName)
        {
          result.push_back(entry.comment);
        }
      }
      return result;
    }

    // Drops state changes and everything whose name starts with AlgorithmWrapperEvent. What
    // remains is the sequence of start, stop and finalize steps that the protocol tests compare,
    // along with other algorithm events.
    std::vector<std::string> EventRecorder::protocolNames() const
    {
      std::vector<std::string> result;
      for (const auto& entry : this->entries())
      {
        if (entry.name != "AlgorithmStateChangeEvent" && !startsWith(entry.name, "AlgorithmWrapperEvent"))
        {
          result.push_back(entry.name);
        }
      }
      return result;
    }
  } // namespace testing
} // namespace crg
