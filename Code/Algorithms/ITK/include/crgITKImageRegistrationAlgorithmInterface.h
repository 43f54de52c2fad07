#ifndef CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_INTERFACE_H
#define CRG_ITK_IMAGE_REGISTRATION_ALGORITHM_INTERFACE_H

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Marks algorithms built on an ITK image registration method of these image and value
       * types. Stateless. */
      template <class TMovingImage, class TTargetImage, class TScalar, class TCoordRep>
      class ITKImageRegistrationAlgorithmInterface
      {
      public:
        virtual ~ITKImageRegistrationAlgorithmInterface() = default;

      protected:
        ITKImageRegistrationAlgorithmInterface() = default;
        ITKImageRegistrationAlgorithmInterface(const ITKImageRegistrationAlgorithmInterface&) = delete;
        ITKImageRegistrationAlgorithmInterface& operator=(const ITKImageRegistrationAlgorithmInterface&) = delete;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
