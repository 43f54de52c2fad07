/*
 * Fixes the transform of a multi-resolution Mattes mutual information registration to a 3D affine
 * one with double parameters. The base class template receives the transform type as its last
 * argument, and the class here supplies only what depends on that choice: the default scale of
 * each transform parameter. The identification, interpolator and pyramid initialization policies
 * pass through to the base unchanged.
 */
#ifndef CRG_ITK_AFFINE_MATTES_MI_MULTI_RES_REGISTRATION_ALGORITHM_H
#define CRG_ITK_AFFINE_MATTES_MI_MULTI_RES_REGISTRATION_ALGORITHM_H

#include "crgITKMattesMIMultiResRegistrationAlgorithmBase.h"

#include <itkAffineTransform.h>

namespace crg
{
  namespace algorithm
  {
    namespace boxed
    {
      /** Multi-modal component layer for affine registration: the nine matrix elements row by row, then the translation; base scales 1 for the matrix, 0.001 for the translation. */
      template <class TMovingImage, class TTargetImage, class TIdentificationPolicy, class TInterpolatorPolicy,
                class TPyramideInitializationPolicy>
      class ITKAffineMattesMIMultiResRegistrationAlgorithm
        : public ITKMattesMIMultiResRegistrationAlgorithmBase<TMovingImage, TTargetImage, TIdentificationPolicy,
                                                              TInterpolatorPolicy, TPyramideInitializationPolicy,
                                                              ::itk::AffineTransform<double, 3>>
      {
      public:
        using Self = ITKAffineMattesMIMultiResRegistrationAlgorithm<TMovingImage, TTargetImage, TIdentificationPolicy, TInterpolatorPolicy,
                        TPyramideInitializationPolicy>;
        using Superclass = ITKMattesMIMultiResRegistrationAlgorithmBase<TMovingImage, TTargetImage,
                                                                        TIdentificationPolicy, TInterpolatorPolicy,
                                                                        TPyramideInitializationPolicy,
                                                                        ::itk::AffineTransform<double, 3>>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        // Makes GetNameOfClass() return the bare class name without template arguments, so
        // instantiations with different images or policies report the same name.
        itkTypeMacro(ITKAffineMattesMIMultiResRegistrationAlgorithm, ITKMattesMIMultiResRegistrationAlgorithmBase);

        using typename Superclass::ScalesType;

        ITKAffineMattesMIMultiResRegistrationAlgorithm(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        // Protected, and no New() is declared here, so a more derived class has to provide the
        // creation of objects.
        ITKAffineMattesMIMultiResRegistrationAlgorithm() = default;
        ~ITKAffineMattesMIMultiResRegistrationAlgorithm() override = default;

        // Entries follow the parameter order of the ITK transform, one per parameter: indices 0 to
        // 8 are the matrix, 9 to 11 the translation, 12 in total. A different transform type in
        // the base class needs a list of matching length and order.
        ScalesType getBaseDefaultScales() const override { return Superclass::makeScales({1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.001, 0.001, 0.001}); }
      };
    } // namespace boxed
  }   // namespace algorithm
} // namespace crg

#endif
