#ifndef CRG_DEFORMABLE_TEST_SUPPORT_H
#define CRG_DEFORMABLE_TEST_SUPPORT_H

// Shared by the tests and the benchmark of the deformable algorithms: a real MR head (downsampled)
// and a copy warped by a known smooth field, field and image comparisons, a test identity, access
// to the protected parts of an algorithm class, loading a library through the deployment and
// event recording.

#include "crgDeploymentDLLHandle.h"
#include "crgMetaProperty.h"
#include "crgMetaPropertyAlgorithmInterface.h"
#include "crgRegistration.h"
#include "crgRegistrationAlgorithmBase.h"
#include "crgUID.h"

#include <itkCommand.h>
#include <itkImage.h>
#include <itkVector.h>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace crg
{
  namespace testing
  {
    using ImageType = itk::Image<float, 3>;
    using FieldType = itk::Image<itk::Vector<double, 3>, 3>;
    using RegistrationType = crg::core::Registration<3, 3>;

    /** The two library folders, also the suffix of their library names. */
    extern const std::vector<std::string> DeformableLibraryNames;

    /** Path of the library "<prefix>VREX_<name><suffix>" in the build's library folder. */
    std::string algorithmLibraryPath(const std::string& name);

    /** The Colin27 T1 head (mricron-data), smoothed and resampled to an isotropic spacing (mm) over
     * the same field of view, intensities scaled to 0..255. Cached per spacing; null when the file
     * is missing. */
    ImageType::Pointer loadHeadImage(double spacing);
    bool headImageAvailable();

    /** The head resampled onto a cube of size³ voxels (isotropic, covering the field of view). */
    ImageType::Pointer loadHeadImageOnCube(unsigned int size);

    /** A synthetic image of size³ voxels (spacing 1) with a smooth pattern of blobs (0..200). */
    ImageType::Pointer makeBlobImage(unsigned int size);

    /** A smooth field on the grid of reference, zero at the border, whose largest component
     * reaches amplitudeInVoxels voxels. */
    FieldType::Pointer makeSmoothField(const ImageType* reference, double amplitudeInVoxels);

    /** output(x) = input(x + field(x)) on the field's grid (linear, 0 outside). */
    ImageType::Pointer warpImage(const ImageType* input, const FieldType* field);

    /** Moving image, target image = moving warped by the known field (target to moving). */
    struct DeformablePair
    {
      ImageType::Pointer moving;
      ImageType::Pointer target;
      FieldType::Pointer knownField;
    };
    DeformablePair makeHeadPair(const ImageType* head, double amplitudeInVoxels);

    /** Mean of (a - b)² over the voxels of a. */
    double meanSquaredDifference(const ImageType* a, const ImageType* b);

    struct FieldErrorStatistics
    {
      double mean = 0.0;
      double percentile95 = 0.0;
      std::size_t voxelCount = 0;
    };
    /** Length of actual - expected in voxels (of actual's spacing along x), over the voxels where
     * mask exceeds maskThreshold; the fields share their grid with mask. */
    FieldErrorStatistics fieldError(const FieldType* actual, const FieldType* expected, const ImageType* mask,
                                    float maskThreshold);

    /** The displacement field of the registration's inverse kernel; throws when it has none. */
    const FieldType* inverseKernelField(const RegistrationType* registration);

    /** Identity of algorithm instances made by the tests themselves. */
    class DeformableTestUIDPolicy
    {
    public:
      static crg::algorithm::UID::Pointer createUID()
      {
        return crg::algorithm::UID::New("org.test", "Deformable.test", "0.1.0", "test build");
      }
      static const std::string& getProfile()
      {
        static const std::string profile = "<Profile>;<Description>Deformable test algorithm</Description>;</Profile>";
        return profile;
      }

    protected:
      DeformableTestUIDPolicy() = default;
      ~DeformableTestUIDPolicy() = default;
    };

    /** An algorithm class with its protected parts opened for tests. */
    template <class TAlgorithm>
    class AlgorithmProbe : public TAlgorithm
    {
    public:
      using Self = AlgorithmProbe;
      using Pointer = itk::SmartPointer<Self>;

      static Pointer New()
      {
        Pointer spProbe = new Self();
        spProbe->UnRegister();
        spProbe->configureAlgorithm();
        spProbe->doneFirstConfiguration();
        return spProbe;
      }

      using TAlgorithm::doGetProperty;
      using TAlgorithm::doSetProperty;
      using TAlgorithm::getInternalRegistrationFilter;
      using TAlgorithm::getMultiResRegistrationDriver;
      using TAlgorithm::getInternalMovingImage;
      using TAlgorithm::getInternalTargetImage;
      using TAlgorithm::doGetMaxIterations;
      using TAlgorithm::prepareAlgorithm;
      using TAlgorithm::getMovingPyramideInternal;
      using TAlgorithm::getTargetPyramideInternal;
      using TAlgorithm::doGetRegistration;

    protected:
      AlgorithmProbe() = default;
      ~AlgorithmProbe() override = default;
    };

    /** The typed value of a meta property; throws when it is missing or of another type. */
    template <typename TValue>
    TValue propertyValue(const crg::core::MetaPropertyBase* property, const std::string& name)
    {
      const auto* pAccess = dynamic_cast<const crg::core::MetaPropertyAccessInterface<TValue>*>(property);
      if (pAccess == nullptr)
      {
        throw std::runtime_error("property missing or of another type: " + name);
      }
      return pAccess->getValue();
    }

    template <typename TValue>
    TValue propertyValue(const crg::algorithm::facet::MetaPropertyAlgorithmInterface& algorithm,
                         const std::string& name)
    {
      return propertyValue<TValue>(algorithm.getProperty(name).GetPointer(), name);
    }

    template <typename TValue>
    bool setPropertyValue(crg::algorithm::facet::MetaPropertyAlgorithmInterface& algorithm, const std::string& name,
                          const TValue& value)
    {
      return algorithm.setProperty(name, crg::core::MetaProperty<TValue>::New(value).GetPointer());
    }

    /** A library opened through the deployment and one algorithm created from it. */
    struct LoadedAlgorithm
    {
      crg::deployment::DLLHandle::Pointer handle;
      crg::algorithm::RegistrationAlgorithmBase::Pointer algorithm;

      template <class TFacet>
      TFacet& facet() const
      {
        auto* pFacet = dynamic_cast<TFacet*>(algorithm.GetPointer());
        if (pFacet == nullptr)
        {
          throw std::runtime_error("algorithm lacks a facet");
        }
        return *pFacet;
      }
    };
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

    /** Records the framework events (name and comment) an object sends, until it is destroyed
     * (it keeps the object alive that long).
     * Thread-safe. */
    class EventRecorder
    {
    public:
      EventRecorder() = default;
      ~EventRecorder();
      EventRecorder(const EventRecorder&) = delete;
      EventRecorder& operator=(const EventRecorder&) = delete;

      struct Entry
      {
        std::string name;
        std::string comment;
      };

      /** Records every framework event of the object; extra (may be empty) runs after recording, in
       * the sending thread. */
      void attach(itk::Object* object, std::function<void(const Entry&)> extra = nullptr);
      void clear();
      std::vector<Entry> entries() const;
      /** Comments of the events whose name is eventName, in order. */
      std::vector<std::string> comments(const std::string& eventName) const;

    private:
      mutable std::mutex _mutex;
      std::vector<Entry> _entries;
      FunctionCommand::Pointer _command;
      itk::Object::Pointer _observed;
      unsigned long _observerTag = 0;
    };

    bool startsWith(const std::string& text, const std::string& prefix);
    bool endsWith(const std::string& text, const std::string& suffix);
  } // namespace testing
} // namespace crg

#endif
