#ifndef CRG_MULTI_MODAL_TEST_SUPPORT_H
#define CRG_MULTI_MODAL_TEST_SUPPORT_H

// Shared by the tests and the benchmark of the multi-modal algorithm libraries: a real MR head
// image (downsampled), moved and remapped copies, loading a library through the deployment, event
// recording and the comparison of a registration with a known transform.

#include "crgDeploymentDLLHandle.h"
#include "crgImageRegistrationAlgorithmInterface.h"
#include "crgMaskedRegistrationAlgorithmInterface.h"
#include "crgMetaProperty.h"
#include "crgMetaPropertyAlgorithmInterface.h"
#include "crgRegistration.h"
#include "crgRegistrationAlgorithmBase.h"
#include "crgRegistrationAlgorithmInterface.h"
#include "crgTestHelpers.h"

#include <itkCommand.h>
#include <itkImage.h>
#include <itkImageToImageMetric.h>
#include <itkRegularStepGradientDescentOptimizer.h>
#include <itkTransform.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace crg
{
  namespace testing
  {
    using ImageType = itk::Image<float, 3>;
    using TransformType = itk::Transform<double, 3, 3>;
    using RegistrationType = crg::core::Registration<3, 3>;
    using OptimizerType = itk::RegularStepGradientDescentOptimizer;
    using MetricType = itk::ImageToImageMetric<ImageType, ImageType>;

    /** The five multi-modal library folders, also the suffix of their library names. */
    extern const std::vector<std::string> MultiModalLibraryNames;

    /** Path of the library "<prefix>VREX_<name><suffix>" in the build's library folder. */
    std::string algorithmLibraryPath(const std::string& name);

    /** The Colin27 T1 head (mricron-data), smoothed and resampled to spacing mm, intensities scaled
     * to 0..255. Cached per spacing. Empty pointer when the file is missing. */
    ImageType::Pointer loadHeadImage(double spacing = 4.0);
    bool headImageAvailable();

    /** output(x) = input(transform(x)) on the grid of reference (linear, 0 outside). */
    ImageType::Pointer resampleImage(const ImageType* input, const TransformType* transform,
                                     const ImageType* reference);

    /** A copy with intensity v replaced by 255 * (1 - v / 255)^2: another, non-linear and inverted,
     * intensity mapping of the same anatomy. */
    ImageType::Pointer remapIntensities(const ImageType* input);

    /** The sub-image of the slices [firstSlice, firstSlice + sliceCount) (region kept, no origin
     * change). */
    ImageType::Pointer extractSlices(const ImageType* input, unsigned int firstSlice, unsigned int sliceCount);

    /** A synthetic image of the size, spacing 1, filled with a smooth blob pattern. */
    ImageType::Pointer makeBlobImage(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ);

    /** Largest distance, over the eight corner voxels of the image, between the registration's
     * inverse mapping (target to moving) and expectedTargetToMoving. */
    double maximumCornerError(const RegistrationType* registration, const TransformType* expectedTargetToMoving,
                              const ImageType* targetImage);

    /** Largest distance, over the eight corner voxels of the image, between two transforms. */
    double maximumCornerDistance(const TransformType* first, const TransformType* second, const ImageType* image);

    /** A library opened through the deployment and one algorithm created from it. */
    struct LoadedAlgorithm
    {
      crg::deployment::DLLHandle::Pointer handle;
      crg::algorithm::RegistrationAlgorithmBase::Pointer algorithm;

      template <class TFacet>
      TFacet* facet() const
      {
        return dynamic_cast<TFacet*>(algorithm.GetPointer());
      }

      void setImages(const ImageType* moving, const ImageType* target) const;
      /** The algorithm's components, reached through its getter facets. */
      OptimizerType* optimizer() const;
      MetricType* metric() const;
      unsigned int currentLevel() const;
      /** One level and one iteration: for tests of the preparation only. */
      void useQuickSettings() const;
      RegistrationType::Pointer getRegistration() const;
      crg::core::MetaPropertyBase::Pointer getProperty(const std::string& name) const;
      bool setProperty(const std::string& name, const crg::core::MetaPropertyBase* property) const;

      template <typename TValue>
      TValue getValue(const std::string& name) const
      {
        auto spProperty = this->getProperty(name);
        auto* pAccess = dynamic_cast<const crg::core::MetaPropertyAccessInterface<TValue>*>(spProperty.GetPointer());
        if (pAccess == nullptr)
        {
          throw std::runtime_error("property missing or of another type: " + name);
        }
        return pAccess->getValue();
      }

      template <typename TValue>
      bool setValue(const std::string& name, const TValue& value) const
      {
        return this->setProperty(name, crg::core::MetaProperty<TValue>::New(value).GetPointer());
      }
    };

    /** Opens the library of the name and creates one algorithm. */
    LoadedAlgorithm loadAlgorithm(const std::string& name);

    /** An ITK command that forwards every event to a function. */
    class FunctionCommand : public itk::Command
    {
    public:
      using Self = FunctionCommand;
      using Pointer = itk::SmartPointer<Self>;
      itkNewMacro(Self);
      using CallbackType = std::function<void(const itk::Object*, const itk::EventObject&)>;

      void setCallback(CallbackType callback) { _callback = std::move(callback); }
      void Execute(itk::Object* caller, const itk::EventObject& event) override { _callback(caller, event); }
      void Execute(const itk::Object* caller, const itk::EventObject& event) override { _callback(caller, event); }

    private:
      CallbackType _callback;
    };

    /** Records the framework events (name and comment) an object sends. Thread-safe. */
    class EventRecorder
    {
    public:
      struct Entry
      {
        std::string name;
        std::string comment;
      };

      EventRecorder() = default;
      /** Detaches from the object (which it keeps alive until then). */
      ~EventRecorder();
      EventRecorder(const EventRecorder&) = delete;
      EventRecorder& operator=(const EventRecorder&) = delete;

      /** Records every event of the object; extra (may be empty) is called after recording. */
      void attach(itk::Object* object, FunctionCommand::CallbackType extra = nullptr);
      std::vector<Entry> entries() const;
      /** Comments of the events whose name is eventName, in order. */
      std::vector<std::string> comments(const std::string& eventName) const;
      /** Names in order, without the state-change and wrapped component events. */
      std::vector<std::string> protocolNames() const;

    private:
      mutable std::mutex _mutex;
      std::vector<Entry> _entries;
      FunctionCommand::Pointer _command;
      itk::Object::Pointer _observed;
      unsigned long _tag = 0;
    };

    /** Settings seen at the first iteration of a level, and the step length reached before the
     * level began. */
    struct LevelSettings
    {
      std::vector<double> scales;
      double maximumStep = 0.0;
      double minimumStep = 0.0;
      bool useAllPixels = false;
      itk::SizeValueType samples = 0;
      double stepReachedBefore = 0.0;
      unsigned int iterations = 0;
    };

    /** Records the events and the settings of each level while an algorithm runs. */
    class RunObserver
    {
    public:
      /** extra (may be empty) is called for every event after recording. */
      void attach(const LoadedAlgorithm& loaded, FunctionCommand::CallbackType extra = nullptr);

      EventRecorder recorder;
      /** Filled in the run's thread; read after the run. */
      std::vector<LevelSettings> levels;
    };
  } // namespace testing
} // namespace crg

#endif
