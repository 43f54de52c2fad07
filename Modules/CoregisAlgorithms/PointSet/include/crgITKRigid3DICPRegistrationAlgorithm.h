#ifndef CRG_ITK_RIGID_3D_ICP_REGISTRATION_ALGORITHM_H
#define CRG_ITK_RIGID_3D_ICP_REGISTRATION_ALGORITHM_H

// The control specialisations must be visible before the policies instantiate them.
#include "crgITKEuclideanDistancePointMetric.h"
#include "crgITKLevenbergMarquardtOptimizer.h"

#include "crgFixedMVNLOptimizerPolicy.h"
#include "crgFixedPointSetToPointSetMetricPolicy.h"
#include "crgFixedTransformPolicy.h"
#include "crgITKPointSetRegistrationAlgorithm.h"

#include <itkEuler3DTransform.h>

namespace crg
{
  namespace algorithm
  {
    namespace boxed
    {
      /** Rigid 3D iterative-closest-point registration: the Euclidean distance point metric (no point
       * pairs assumed) minimised by Levenberg-Marquardt over the six parameters of an Euler 3D
       * transform (three angles, then three translations). The metric is ITK's, with its closest
       * points found through a k-d tree on all of ITK's threads (same values, same path).
       * Thread rule: as its base. */
      template <class TMovingPointSet, class TTargetPointSet, class TIdentificationPolicy, class TDistanceMap>
      class ITKRigid3DICPRegistrationAlgorithm
        : public ::crg::algorithm::itk::ITKPointSetRegistrationAlgorithm<
            TMovingPointSet, TTargetPointSet, TIdentificationPolicy,
            ::crg::algorithm::itk::FixedPointSetToPointSetMetricPolicy<
              ::crg::algorithm::itk::IndexedEuclideanDistancePointMetric<TTargetPointSet, TMovingPointSet, TDistanceMap>>,
            ::crg::algorithm::itk::FixedMVNLOptimizerPolicy<::itk::LevenbergMarquardtOptimizer>,
            ::crg::algorithm::itk::FixedTransformPolicy<::itk::Euler3DTransform<double>>>
      {
      public:
        using Self = ITKRigid3DICPRegistrationAlgorithm<TMovingPointSet, TTargetPointSet, TIdentificationPolicy,
                                                        TDistanceMap>;
        using Superclass = ::crg::algorithm::itk::ITKPointSetRegistrationAlgorithm<
          TMovingPointSet, TTargetPointSet, TIdentificationPolicy,
          ::crg::algorithm::itk::FixedPointSetToPointSetMetricPolicy<
            ::crg::algorithm::itk::IndexedEuclideanDistancePointMetric<TTargetPointSet, TMovingPointSet, TDistanceMap>>,
          ::crg::algorithm::itk::FixedMVNLOptimizerPolicy<::itk::LevenbergMarquardtOptimizer>,
          ::crg::algorithm::itk::FixedTransformPolicy<::itk::Euler3DTransform<double>>>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKRigid3DICPRegistrationAlgorithm, ITKPointSetRegistrationAlgorithm);

        /** Constructs directly (no object-factory look-up), configures and ends the first
         * configuration. */
        static Pointer New()
        {
          Pointer spAlgorithm = new Self;
          spAlgorithm->UnRegister();
          spAlgorithm->configureAlgorithm();
          spAlgorithm->doneFirstConfiguration();
          return spAlgorithm;
        }

        /** Identity start transform and the optimizer defaults; runs at creation and after every
         * successful determination. */
        void configureAlgorithm() override
        {
          this->getTransformInternal()->SetIdentity();

          ::itk::LevenbergMarquardtOptimizer* pOptimizer = this->getOptimizerInternal()->getConcreteOptimizer();
          ::itk::LevenbergMarquardtOptimizer::ScalesType scales(6);
          scales[0] = 1.0;
          scales[1] = 1.0;
          scales[2] = 1.0;
          scales[3] = 1.0 / 1000.0;
          scales[4] = 1.0 / 1000.0;
          scales[5] = 1.0 / 1000.0;
          pOptimizer->SetScales(scales);
          pOptimizer->SetValueTolerance(1e-5);
          pOptimizer->SetGradientTolerance(1e-5);
          pOptimizer->SetEpsilonFunction(1e-6);
          pOptimizer->SetNumberOfIterations(2000);
          // The Euclidean distance point metric computes no derivative.
          pOptimizer->SetUseCostFunctionGradient(false);
        }

        ITKRigid3DICPRegistrationAlgorithm(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        ITKRigid3DICPRegistrationAlgorithm() = default;
        ~ITKRigid3DICPRegistrationAlgorithm() override = default;
      };
    } // namespace boxed
  }   // namespace algorithm
} // namespace crg

#endif
