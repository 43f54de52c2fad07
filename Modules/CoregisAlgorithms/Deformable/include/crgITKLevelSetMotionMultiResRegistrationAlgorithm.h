#ifndef CRG_ITK_LEVEL_SET_MOTION_MULTI_RES_REGISTRATION_ALGORITHM_H
#define CRG_ITK_LEVEL_SET_MOTION_MULTI_RES_REGISTRATION_ALGORITHM_H

#include "crgITKMultiResPDEDeformableRegistrationAlgorithm.h"
#include "crgITKRaceFreeTimeStepFilter.h"
#include "crgNoComponentInitializationPolicy.h"
#include "crgSealedImagePyramidesPolicy.h"

#include <itkArray.h>
#include <itkLevelSetMotionRegistrationFilter.h>
#include <itkImage.h>
#include <itkMultiResolutionPyramidImageFilter.h>
#include <itkVector.h>

namespace crg
{
  namespace algorithm
  {
    namespace boxed
    {
      /** Monomodal deformable registration by level-set motion on four resolution levels (ten
       * filter iterations each by default). The intensity difference threshold, alpha, the gradient
       * magnitude threshold and the gradient smoothing standard deviation are set per level through
       * the meta properties "IntensityDifferenceThreshold.<k>", "Alpha.<k>",
       * "GradientMagnitudeThreshold.<k>" and "GradientSmoothingStandardDeviations.<k>", k = 1
       * (coarsest) to 4.
       *
       * Thread rule: as its template; set meta properties while no determination runs. */
      template <class TImageType, class TIdentificationPolicy,
                class TDisplacementField = ::itk::Image<::itk::Vector<double, TImageType::ImageDimension>,
                                                        TImageType::ImageDimension>,
                class TPyramideInitializationPolicy = ::crg::algorithm::itk::NoComponentInitializationPolicy>
      class ITKLevelSetMotionMultiResRegistrationAlgorithm
        : public ::crg::algorithm::itk::ITKMultiResPDEDeformableRegistrationAlgorithm<
            TImageType, TIdentificationPolicy,
            ::crg::algorithm::itk::RaceFreeTimeStepFilter<
              ::itk::LevelSetMotionRegistrationFilter<TImageType, TImageType, TDisplacementField>>,
            TDisplacementField,
            SealedImagePyramidesPolicy<::itk::MultiResolutionPyramidImageFilter<TImageType, TImageType>,
                                       ::itk::MultiResolutionPyramidImageFilter<TImageType, TImageType>,
                                       TPyramideInitializationPolicy>>
      {
      public:
        using Self = ITKLevelSetMotionMultiResRegistrationAlgorithm<TImageType, TIdentificationPolicy,
                                                                                TDisplacementField,
                                                                                TPyramideInitializationPolicy>;
        using InternalRegistrationFilterType =
          ::crg::algorithm::itk::RaceFreeTimeStepFilter<
              ::itk::LevelSetMotionRegistrationFilter<TImageType, TImageType, TDisplacementField>>;
        using PyramidesPolicyType =
          SealedImagePyramidesPolicy<::itk::MultiResolutionPyramidImageFilter<TImageType, TImageType>,
                                     ::itk::MultiResolutionPyramidImageFilter<TImageType, TImageType>,
                                     TPyramideInitializationPolicy>;
        using Superclass =
          ::crg::algorithm::itk::ITKMultiResPDEDeformableRegistrationAlgorithm<TImageType, TIdentificationPolicy,
                                                                                InternalRegistrationFilterType,
                                                                                TDisplacementField, PyramidesPolicyType>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKLevelSetMotionMultiResRegistrationAlgorithm,
                     ITKMultiResPDEDeformableRegistrationAlgorithm);

        using typename Superclass::MetaPropertyPointer;
        using typename Superclass::MetaPropertyNameType;
        using typename Superclass::MetaPropertyVectorType;

        /** Constructed, configured and with its first configuration marked done. */
        static Pointer New();

        /** The template's configuration, then four levels and the per-level defaults. */
        void configureAlgorithm() override;

        ITKLevelSetMotionMultiResRegistrationAlgorithm(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ITKLevelSetMotionMultiResRegistrationAlgorithm();
        ~ITKLevelSetMotionMultiResRegistrationAlgorithm() override;

        void compileInfos(MetaPropertyVectorType& infos) const override;
        MetaPropertyPointer doGetProperty(const MetaPropertyNameType& name) const override;
        /** A level-1 value also reaches the current filter at once. */
        void doSetProperty(const MetaPropertyNameType& name, const ::crg::core::MetaPropertyBase* pProperty) override;

        /** The four settings of the current level to the filter; nothing past the tables. */
        void adaptToLevel() override;

      private:
        /** Level index (0-based) and setting of a per-level property name; false for other names. */
        static bool parseLevelPropertyName(const MetaPropertyNameType& name, unsigned int& level,
                                           unsigned int& setting);

        /** The table of a setting index, in the order of the property infos. */
        ::itk::Array<double>& table(unsigned int setting);
        const ::itk::Array<double>& table(unsigned int setting) const;

        ::itk::Array<double> _intensityDifferenceThresholds;
        ::itk::Array<double> _alphas;
        ::itk::Array<double> _gradientMagnitudeThresholds;
        ::itk::Array<double> _gradientSmoothingStandardDeviations;
      };
    } // namespace boxed
  }   // namespace algorithm
} // namespace crg

#include "crgITKLevelSetMotionMultiResRegistrationAlgorithm.hxx"

#endif
