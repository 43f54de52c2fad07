/*
 * Configures and exposes the metric, optimizer, transform and level count of a Mattes mutual
 * information registration. Settings are not stored in this layer: the property methods read and
 * write them directly in the ITK components, reached through getMetric, getOptimizer and
 * getTransformInternal. configureAlgorithm lays down the base defaults, and deriving classes may
 * then put configureMultiModalDefaults over them. While the registration runs, adaptToLevel
 * rewrites the optimizer's step lengths from the state the previous level left behind. A property
 * therefore shows the value currently in use, not necessarily the one configured at the start.
 */
#ifndef CRG_ITK_MATTES_MI_MULTI_RES_REGISTRATION_ALGORITHM_BASE_HXX
#define CRG_ITK_MATTES_MI_MULTI_RES_REGISTRATION_ALGORITHM_BASE_HXX

#include "crgITKMattesMIMultiResRegistrationAlgorithmBase.h"
#include "crgMetaPropertyValueAccess.h"

namespace crg
{
  namespace algorithm
  {
    namespace boxed
    {
// Must list the same parameters in the same order as the class declaration, or the definitions
// below will not match it.
#define CRG_MATTES_LAYER_TEMPLATE                                                                            \
  template <class TMovingImage, class TTargetImage, class TIdentificationPolicy, class TInterpolatorPolicy,     \
            class TPyramideInitializationPolicy, class TTransform>
#define CRG_MATTES_LAYER_CLASS                                                                               \
  ITKMattesMIMultiResRegistrationAlgorithmBase<TMovingImage, TTargetImage, TIdentificationPolicy,              \
                                               TInterpolatorPolicy, TPyramideInitializationPolicy, TTransform>

      CRG_MATTES_LAYER_TEMPLATE
      CRG_MATTES_LAYER_CLASS::ITKMattesMIMultiResRegistrationAlgorithmBase() = default;

      CRG_MATTES_LAYER_TEMPLATE
      CRG_MATTES_LAYER_CLASS::~ITKMattesMIMultiResRegistrationAlgorithmBase() = default;

      // Reaches through the policy's wrapper to the concrete metric, whose own setters the wrapper
      // type need not offer. The pointer is for immediate use and carries no ownership;
      // getOptimizer works the same way.
      CRG_MATTES_LAYER_TEMPLATE
      typename CRG_MATTES_LAYER_CLASS::MetricType* CRG_MATTES_LAYER_CLASS::getMetric()
      {
        return this->getMetricInternal()->getConcreteMetric();
      }

      CRG_MATTES_LAYER_TEMPLATE
      const typename CRG_MATTES_LAYER_CLASS::MetricType* CRG_MATTES_LAYER_CLASS::getMetric() const
      {
        return this->getMetricInternal()->getConcreteMetric();
      }

      CRG_MATTES_LAYER_TEMPLATE
      typename CRG_MATTES_LAYER_CLASS::OptimizerType* CRG_MATTES_LAYER_CLASS::getOptimizer()
      {
        return this->getOptimizerInternal()->getConcreteOptimizer();
      }

      CRG_MATTES_LAYER_TEMPLATE
      const typename CRG_MATTES_LAYER_CLASS::OptimizerType* CRG_MATTES_LAYER_CLASS::getOptimizer() const
      {
        return this->getOptimizerInternal()->getConcreteOptimizer();
      }

      // The order of the values is the order of the transform parameters. An empty list gives an
      // array of size 0, which configureMultiModalDefaults takes as a request to keep the present
      // scales.
      CRG_MATTES_LAYER_TEMPLATE
      typename CRG_MATTES_LAYER_CLASS::ScalesType CRG_MATTES_LAYER_CLASS::makeScales(std::initializer_list<double> values)
      {
        ScalesType scales(static_cast<unsigned int>(values.size()));
        unsigned int i = 0;
        for (const double value : values)
        {
          scales[i++] = value;
        }
        return scales;
      }

      CRG_MATTES_LAYER_TEMPLATE
      void CRG_MATTES_LAYER_CLASS::configureOptimizer(double maximumStepLength, double minimumStepLength,
                                                     ::itk::SizeValueType iterations, double relaxationFactor,
                                                     double gradientMagnitudeTolerance)
      {
        // These calls only store values in the optimizer, so they must be made before the level
        // that is to use them starts.
        OptimizerType* pOptimizer = this->getOptimizer();
        pOptimizer->SetMaximumStepLength(maximumStepLength);
        pOptimizer->SetMinimumStepLength(minimumStepLength);
        pOptimizer->SetNumberOfIterations(iterations);
        pOptimizer->SetRelaxationFactor(relaxationFactor);
        pOptimizer->SetGradientMagnitudeTolerance(gradientMagnitudeTolerance);
      }

      // Calls the pure virtual getBaseDefaultScales, so it needs a fully built object and must not
      // be called from this class's constructor.
      CRG_MATTES_LAYER_TEMPLATE
      void CRG_MATTES_LAYER_CLASS::configureAlgorithm()
      {
        this->_preinitialize = false;
        this->_preinitializeByCenterOfGravity = false;
        this->setResolutionLevels(3);
        this->getTransformInternal()->SetIdentity();
        // ITK divides each gradient component by its scale, so a larger scale means a smaller move
        // of that parameter. The number of scales must equal the number of transform parameters;
        // ITK checks this only once the optimization runs.
        this->getOptimizer()->SetScales(this->getBaseDefaultScales());
        // The optimizer multiplies its step by the relaxation factor whenever the gradient turns
        // back, and stops below the minimum step. From 4.0 with factor 0.5, nine such turns give
        // about 0.0078, which is under 0.01.
        this->configureOptimizer(4.0, 0.01, 200, 0.5, 0.0001);
        MetricType* pMetric = this->getMetric();
        pMetric->SetNumberOfHistogramBins(20);
        pMetric->SetNumberOfFixedImageSamples(20000);
        // With a fresh seed the random samples can differ from run to run, so results need not
        // repeat exactly.
        pMetric->ReinitializeSeed();
        pMetric->UseExplicitPDFDerivativesOn();
      }

      // Meant to run after configureAlgorithm: it leaves the identity transform alone and, when
      // scales is empty, relies on the base scales being set already.
      CRG_MATTES_LAYER_TEMPLATE
      void CRG_MATTES_LAYER_CLASS::configureMultiModalDefaults(const ScalesType& scales)
      {
        this->setResolutionLevels(3);
        this->_preinitialize = true;
        this->_preinitializeByCenterOfGravity = false;
        if (scales.Size() != 0)
        {
          this->getOptimizer()->SetScales(scales);
        }
        // A coarser search than the base defaults: from 3.0 with factor 0.8 the step falls to
        // about 0.503 after eight turns and to about 0.403 after the ninth, which is below 0.5 and
        // ends the level.
        this->configureOptimizer(3.0, 0.5, 200, 0.8, 0.0001);
        MetricType* pMetric = this->getMetric();
        pMetric->SetNumberOfHistogramBins(30);
        // Takes the place of the 20000 random samples from the base defaults until
        // useSampledMetric switches back.
        pMetric->SetUseAllPixels(true);
        pMetric->ReinitializeSeed();
        pMetric->UseExplicitPDFDerivativesOn();
      }

      CRG_MATTES_LAYER_TEMPLATE
      void CRG_MATTES_LAYER_CLASS::useSampledMetric(double movingPixelFraction)
      {
        MetricType* pMetric = this->getMetric();
        // Switching all pixels off does not by itself choose a suitable sample count, so the count
        // is set right after it.
        pMetric->SetUseAllPixels(false);
        pMetric->SetNumberOfFixedImageSamples(this->computeMovingImageSampleCount(movingPixelFraction));
      }

      CRG_MATTES_LAYER_TEMPLATE
      void CRG_MATTES_LAYER_CLASS::compileInfos(MetaPropertyVectorType& infos) const
      {
        // The superclass entries come first, so its properties stay listed ahead of those of this
        // layer. Each entry added here needs a matching branch in doGetProperty and doSetProperty
        // with the same name and type.
        Superclass::compileInfos(infos);
        infos.push_back(
          MetaPropertyInfo::New("TransformParameters", typeid(::itk::OptimizerParameters<double>), true, true)
            .GetPointer());
        infos.push_back(MetaPropertyInfo::New("Scales", typeid(::itk::Array<double>), true, true).GetPointer());
        infos.push_back(MetaPropertyInfo::New("MaximumStepLength", typeid(double), true, true).GetPointer());
        infos.push_back(MetaPropertyInfo::New("MinimumStepLength", typeid(double), true, true).GetPointer());
        infos.push_back(MetaPropertyInfo::New("RelaxationFactor", typeid(double), true, true).GetPointer());
        infos.push_back(MetaPropertyInfo::New("NumberOfIterations", typeid(unsigned long), true, true).GetPointer());
        infos.push_back(MetaPropertyInfo::New("GradientMagnitudeTolerance", typeid(double), true, true).GetPointer());
        infos.push_back(MetaPropertyInfo::New("NumberOfHistogramBins", typeid(unsigned long), true, true).GetPointer());
        infos.push_back(MetaPropertyInfo::New("NumberOfSpatialSamples", typeid(unsigned long), true, true).GetPointer());
        infos.push_back(MetaPropertyInfo::New("UseAllPixels", typeid(bool), true, true).GetPointer());
        infos.push_back(MetaPropertyInfo::New("ResolutionLevels", typeid(unsigned int), true, true).GetPointer());
      }

      CRG_MATTES_LAYER_TEMPLATE
      typename CRG_MATTES_LAYER_CLASS::MetaPropertyPointer
      CRG_MATTES_LAYER_CLASS::doGetProperty(const MetaPropertyNameType& name) const
      {
        // Both components are fetched before the name is checked, so they must exist even for a
        // property that the superclass answers.
        const OptimizerType* pOptimizer = this->getOptimizer();
        const MetricType* pMetric = this->getMetric();
        if (name == "TransformParameters")
        {
          // Read from the live transform, so the value follows pre-initialization and every other
          // change made to that object.
          return makeMetaProperty<::itk::OptimizerParameters<double>>(this->getTransformInternal()->GetParameters());
        }
        if (name == "Scales")
        {
          return makeMetaProperty<::itk::Array<double>>(pOptimizer->GetScales());
        }
        if (name == "MaximumStepLength")
        {
          return makeMetaProperty<double>(pOptimizer->GetMaximumStepLength());
        }
        if (name == "MinimumStepLength")
        {
          return makeMetaProperty<double>(pOptimizer->GetMinimumStepLength());
        }
        if (name == "RelaxationFactor")
        {
          return makeMetaProperty<double>(pOptimizer->GetRelaxationFactor());
        }
        if (name == "NumberOfIterations")
        {
          return makeMetaProperty<unsigned long>(pOptimizer->GetNumberOfIterations());
        }
        if (name == "GradientMagnitudeTolerance")
        {
          return makeMetaProperty<double>(pOptimizer->GetGradientMagnitudeTolerance());
        }
        if (name == "NumberOfHistogramBins")
        {
          return makeMetaProperty<unsigned long>(pMetric->GetNumberOfHistogramBins());
        }
        if (name == "NumberOfSpatialSamples")
        {
          return makeMetaProperty<unsigned long>(pMetric->GetNumberOfFixedImageSamples());
        }
        if (name == "UseAllPixels")
        {
          return makeMetaProperty<bool>(pMetric->GetUseAllPixels());
        }
        if (name == "ResolutionLevels")
        {
          return makeMetaProperty<unsigned int>(this->getResolutionLevels());
        }
        return Superclass::doGetProperty(name);
      }

      // Each branch of this layer writes to its component only if readMetaPropertyValue reports
      // success; otherwise the former setting stays and no error is raised here. Values are passed
      // on without a range check.
      CRG_MATTES_LAYER_TEMPLATE
      void CRG_MATTES_LAYER_CLASS::doSetProperty(const MetaPropertyNameType& name,
                                                const ::crg::core::MetaPropertyBase* pProperty)
      {
        OptimizerType* pOptimizer = this->getOptimizer();
        MetricType* pMetric = this->getMetric();
        if (name == "TransformParameters")
        {
          ::itk::OptimizerParameters<double> parameters;
          if (readMetaPropertyValue(pProperty, parameters))
          {
            this->getTransformInternal()->SetParameters(parameters);
          }
        }
        else if (name == "Scales")
        {
          ::itk::Array<double> scales;
          if (readMetaPropertyValue(pProperty, scales))
          {
            pOptimizer->SetScales(scales);
          }
        }
        else if (name == "MaximumStepLength" || name == "MinimumStepLength" || name == "RelaxationFactor" ||
                 name == "GradientMagnitudeTolerance")
        {
          // The four double settings share one read, and the local start value is never applied
          // when the read fails.
          double value = 0.0;
          if (readMetaPropertyValue(pProperty, value))
          {
            if (name == "MaximumStepLength")
            {
              pOptimizer->SetMaximumStepLength(value);
            }
            else if (name == "MinimumStepLength")
            {
              pOptimizer->SetMinimumStepLength(value);
            }
            else if (name == "RelaxationFactor")
            {
              pOptimizer->SetRelaxationFactor(value);
            }
            else
            {
              // Only GradientMagnitudeTolerance is left at this point. A further name added to the
              // outer condition needs its own branch, or its value would land here.
              pOptimizer->SetGradientMagnitudeTolerance(value);
            }
          }
        }
        else if (name == "NumberOfIterations" || name == "NumberOfHistogramBins" || name == "NumberOfSpatialSamples")
        {
          unsigned long value = 0;
          if (readMetaPropertyValue(pProperty, value))
          {
            if (name == "NumberOfIterations")
            {
              pOptimizer->SetNumberOfIterations(value);
            }
            else if (name == "NumberOfHistogramBins")
            {
              pMetric->SetNumberOfHistogramBins(value);
            }
            else
            {
              // Takes NumberOfSpatialSamples, the last of the three integer names. The count
              // matters only while the metric samples rather than using all pixels.
              pMetric->SetNumberOfFixedImageSamples(value);
            }
          }
        }
        else if (name == "UseAllPixels")
        {
          bool value = false;
          if (readMetaPropertyValue(pProperty, value))
          {
            pMetric->SetUseAllPixels(value);
          }
        }
        else if (name == "ResolutionLevels")
        {
          unsigned int value = 0;
          if (readMetaPropertyValue(pProperty, value))
          {
            this->setResolutionLevels(value);
          }
        }
        else
        {
          Superclass::doSetProperty(name, pProperty);
        }
      }

      // Level 0 keeps the configured steps because no earlier level has left a step length to
      // build on. With the base defaults, a level 0 that ends at 0.0078125 gives level 1 a maximum
      // step of 0.015625 and a minimum of 0.001.
      CRG_MATTES_LAYER_TEMPLATE
      void CRG_MATTES_LAYER_CLASS::adaptToLevel()
      {
        if (this->getCurrentLevel() != 0)
        {
          OptimizerType* pOptimizer = this->getOptimizer();
          // Uses the step where the last level stopped, not its maximum, so a well converged level
          // is followed by a careful start.
          pOptimizer->SetMaximumStepLength(2.0 * pOptimizer->GetCurrentStepLength());
          // Works on the stored minimum, so the reduction adds up over the levels: 0.01, then
          // 0.001, then 0.0001.
          pOptimizer->SetMinimumStepLength(pOptimizer->GetMinimumStepLength() / 10.0);
        }
      }

#undef CRG_MATTES_LAYER_TEMPLATE
#undef CRG_MATTES_LAYER_CLASS
    } // namespace boxed
  }   // namespace algorithm
} // namespace crg

#endif
