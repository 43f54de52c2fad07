#ifndef CRG_ITK_POINT_SET_REGISTRATION_ALGORITHM_INTERFACE_H
#define CRG_ITK_POINT_SET_REGISTRATION_ALGORITHM_INTERFACE_H

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Marker facet of algorithms that register ITK point sets of these types with ITK transforms
       * of this parameter value type. No operations. */
      template <class TMovingPointSet, class TTargetPointSet, class TParametersValueType>
      class ITKPointSetRegistrationAlgorithmInterface
      {
      public:
        virtual ~ITKPointSetRegistrationAlgorithmInterface() = default;

      protected:
        ITKPointSetRegistrationAlgorithmInterface() = default;
        ITKPointSetRegistrationAlgorithmInterface(const ITKPointSetRegistrationAlgorithmInterface&) = delete;
        ITKPointSetRegistrationAlgorithmInterface& operator=(const ITKPointSetRegistrationAlgorithmInterface&) =
          delete;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
