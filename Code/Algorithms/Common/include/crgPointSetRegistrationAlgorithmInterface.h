#ifndef CRG_POINT_SET_REGISTRATION_ALGORITHM_INTERFACE_H
#define CRG_POINT_SET_REGISTRATION_ALGORITHM_INTERFACE_H

#include <itkSmartPointer.h>

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Facet of algorithms that take a moving and a target point set of exactly these ITK point-set
       * types. Stateless. */
      template <class TMovingPointSet, class TTargetPointSet>
      class PointSetRegistrationAlgorithmInterface
      {
      public:
        using MovingPointSetType = TMovingPointSet;
        using TargetPointSetType = TTargetPointSet;
        using MovingPointSetConstPointer = ::itk::SmartPointer<const MovingPointSetType>;
        using TargetPointSetConstPointer = ::itk::SmartPointer<const TargetPointSetType>;

        virtual MovingPointSetConstPointer getMovingPointSet() const = 0;
        virtual TargetPointSetConstPointer getTargetPointSet() const = 0;
        /** The algorithm keeps the point set (null allowed). */
        virtual void setMovingPointSet(const MovingPointSetType* pMovingPointSet) = 0;
        /** The algorithm keeps the point set (null allowed). */
        virtual void setTargetPointSet(const TargetPointSetType* pTargetPointSet) = 0;

        virtual ~PointSetRegistrationAlgorithmInterface() = default;

      protected:
        PointSetRegistrationAlgorithmInterface() = default;
        PointSetRegistrationAlgorithmInterface(const PointSetRegistrationAlgorithmInterface&) = delete;
        PointSetRegistrationAlgorithmInterface& operator=(const PointSetRegistrationAlgorithmInterface&) = delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
