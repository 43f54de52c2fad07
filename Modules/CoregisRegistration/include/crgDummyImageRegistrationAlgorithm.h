/*
 * Provides a registration algorithm that computes nothing from its images and hands out an
 * identity mapping, usable wherever the algorithm interface is required but no alignment is
 * wanted. Its state is a single pointer to the determined registration: doDetermineRegistration()
 * fills it, registrationIsOutdated() tests it for null and doGetRegistration() returns it. Once it
 * is set, nothing in the class clears it, so later image changes do not make the result outdated.
 * Instances come from New(), since the constructor is protected.
 */
#ifndef CRG_DUMMY_IMAGE_REGISTRATION_ALGORITHM_H
#define CRG_DUMMY_IMAGE_REGISTRATION_ALGORITHM_H

#include <crgAlgorithmProfileHelper.h>
#include <crgAnalyticAlgorithmInterface.h>
#include <crgImageRegistrationAlgorithmBase.h>
#include <crgPreCachedRegistrationKernel.h>
#include <crgRegistrationAlgorithm.h>

#include <itkAffineTransform.h>

namespace crg
{
  namespace algorithm
  {
    /** Analytic algorithm whose result is the identity registration: both kernels share one
     * identity affine transform, and the registration's tag "AlgorithmUID" names the algorithm.
     * The images are never looked at. TIdentificationPolicy supplies the static UID().
     * Thread rule: as RegistrationAlgorithm (getRegistration is serialised). */
    template <class TMovingImage, class TTargetImage, class TIdentificationPolicy>
    class DummyImageRegistrationAlgorithm
      : public facet::AnalyticAlgorithmInterface,
        public ImageRegistrationAlgorithmBase<TMovingImage, TTargetImage>,
        public RegistrationAlgorithm<TMovingImage::ImageDimension, TTargetImage::ImageDimension>,
        public TIdentificationPolicy
    {
    public:
      using Self = DummyImageRegistrationAlgorithm<TMovingImage, TTargetImage, TIdentificationPolicy>;
      using Superclass = RegistrationAlgorithm<TMovingImage::ImageDimension, TTargetImage::ImageDimension>;
      using ImageBaseType = ImageRegistrationAlgorithmBase<TMovingImage, TTargetImage>;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      itkTypeMacro(DummyImageRegistrationAlgorithm, RegistrationAlgorithm);

      using typename Superclass::RegistrationType;
      using typename Superclass::RegistrationPointer;
      using typename Superclass::UIDPointer;

      static constexpr unsigned int MovingDimensions = TMovingImage::ImageDimension;
      static constexpr unsigned int TargetDimensions = TTargetImage::ImageDimension;

      /** A new algorithm, configured (the configuration sets nothing) and past its first
       * configuration. */
      static Pointer New()
      {
        // An ITK object starts with a reference count of 1 and the smart pointer adds another. The
        // UnRegister() that follows drops the extra one; without it the object would never be
        // freed.
        Pointer algorithm = new Self;
        algorithm->UnRegister();
        algorithm->configureAlgorithm();
        algorithm->doneFirstConfiguration();
        return algorithm;
      }

      // The policy's UID() must not yield null, because doDetermineRegistration() dereferences
      // this result to write the tag.
      UIDPointer getUID() const override { return TIdentificationPolicy::UID().GetPointer(); }

      std::string getAlgorithmProfile() const override { return std::string(); }

      std::string getAlgorithmDescription() const override
      {
        return profile::getDescription(this->getAlgorithmProfile());
      }

      typename Superclass::AlgorithmType getAlgorithmType() const override { return Superclass::Analytic; }

      bool isReusable() const override { return true; }

      void configureAlgorithm() override {}

      // Neither image has to be described up front, which fits doDetermineRegistration(), where no
      // image is read.
      bool isMovingRepresentationRequired() const override { return false; }
      bool isTargetRepresentationRequired() const override { return false; }

      bool registrationIsOutdated() const override { return _spDeterminedRegistration.IsNull(); }

      DummyImageRegistrationAlgorithm(const Self&) = delete;
      Self& operator=(const Self&) = delete;

    protected:
      DummyImageRegistrationAlgorithm() = default;
      ~DummyImageRegistrationAlgorithm() override = default;

      // Builds the complete registration in local variables and stores it last, so an exception on
      // the way leaves the earlier result in place. There is no other way to fail, hence the
      // constant true.
      bool doDetermineRegistration() override
      {
        using TransformType = ::itk::AffineTransform<double, MovingDimensions>;
        using InverseKernelType = core::PreCachedRegistrationKernel<TargetDimensions, MovingDimensions>;
        using DirectKernelType = core::PreCachedRegistrationKernel<MovingDimensions, TargetDimensions>;

        // The identity is its own inverse, so one transform can serve both kernels. It has
        // MovingDimensions on its input and output side, which fits both kernels when moving and
        // target images have the same dimension.
        auto transform = TransformType::New();
        transform->SetIdentity();

        auto inverseKernel = InverseKernelType::New();
        auto directKernel = DirectKernelType::New();
        inverseKernel->setTransformModel(transform);
        directKernel->setTransformModel(transform);

        auto registration = RegistrationType::New();
        registration->setDirectMapping(directKernel);
        registration->setInverseMapping(inverseKernel);
        registration->getTagValues()["AlgorithmUID"] = this->getUID()->toStr();

        _spDeterminedRegistration = registration;
        return true;
      }

      // Gives null as long as no registration has been determined.
      RegistrationPointer doGetRegistration() const override { return _spDeterminedRegistration; }

      void PrintSelf(std::ostream& os, ::itk::Indent indent) const override
      {
        // Two of the bases print their own state, so each is called by name; a plain override
        // would drop one of them.
        Superclass::PrintSelf(os, indent);
        ImageBaseType::PrintSelf(os, indent);
      }

    private:
      RegistrationPointer _spDeterminedRegistration;
    };
  } // namespace algorithm
} // namespace crg

#endif
