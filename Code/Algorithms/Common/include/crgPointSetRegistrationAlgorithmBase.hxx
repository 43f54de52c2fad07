/*
 * Stores the moving and target point sets of a registration algorithm and pairs each with a
 * modification-time watch. Each setter updates the pointer and its watch together, so the time
 * getters always speak about the set that the matching point-set getter returns. The two sides
 * share no state, so they may be set in either order.
 */
#ifndef CRG_POINT_SET_REGISTRATION_ALGORITHM_BASE_HXX
#define CRG_POINT_SET_REGISTRATION_ALGORITHM_BASE_HXX

#include "crgPointSetRegistrationAlgorithmBase.h"

namespace crg
{
  namespace algorithm
  {
    template <class TMovingPointSet, class TTargetPointSet>
    PointSetRegistrationAlgorithmBase<TMovingPointSet, TTargetPointSet>::PointSetRegistrationAlgorithmBase() = default;

    template <class TMovingPointSet, class TTargetPointSet>
    PointSetRegistrationAlgorithmBase<TMovingPointSet, TTargetPointSet>::~PointSetRegistrationAlgorithmBase() = default;

    template <class TMovingPointSet, class TTargetPointSet>
    typename PointSetRegistrationAlgorithmBase<TMovingPointSet, TTargetPointSet>::MovingPointSetConstPointer
    PointSetRegistrationAlgorithmBase<TMovingPointSet, TTargetPointSet>::getMovingPointSet() const
    {
      // Null until a set is given, and again after null was set; callers have to test it.
      return _spMovingPointSet;
    }

    template <class TMovingPointSet, class TTargetPointSet>
    typename PointSetRegistrationAlgorithmBase<TMovingPointSet, TTargetPointSet>::TargetPointSetConstPointer
    PointSetRegistrationAlgorithmBase<TMovingPointSet, TTargetPointSet>::getTargetPointSet() const
    {
      return _spTargetPointSet;
    }

    template <class TMovingPointSet, class TTargetPointSet>
    void PointSetRegistrationAlgorithmBase<TMovingPointSet, TTargetPointSet>::setMovingPointSet(
      const MovingPointSetType* pMovingPointSet)
    {
      _spMovingPointSet = pMovingPointSet;
      // Must follow every change of the pointer: otherwise getMovingPointSetMTime would go on
      // reporting the set held before.
      _movingPointSetMTime.setWatchedObject(pMovingPointSet);
    }

    template <class TMovingPointSet, class TTargetPointSet>
    void PointSetRegistrationAlgorithmBase<TMovingPointSet, TTargetPointSet>::setTargetPointSet(
      const TargetPointSetType* pTargetPointSet)
    {
      _spTargetPointSet = pTargetPointSet;
      _targetPointSetMTime.setWatchedObject(pTargetPointSet);
    }

    template <class TMovingPointSet, class TTargetPointSet>
    typename PointSetRegistrationAlgorithmBase<TMovingPointSet, TTargetPointSet>::MTimeType
    PointSetRegistrationAlgorithmBase<TMovingPointSet, TTargetPointSet>::getTargetPointSetMTime() const
    {
      // Asks the watch, not the point set: replacing a set modified at time 50 by one last
      // modified at time 20 would make the set's own time fall, while the watch's time advances
      // and shows the change.
      return _targetPointSetMTime.getMTime();
    }

    template <class TMovingPointSet, class TTargetPointSet>
    typename PointSetRegistrationAlgorithmBase<TMovingPointSet, TTargetPointSet>::MTimeType
    PointSetRegistrationAlgorithmBase<TMovingPointSet, TTargetPointSet>::getMovingPointSetMTime() const
    {
      return _movingPointSetMTime.getMTime();
    }

    template <class TMovingPointSet, class TTargetPointSet>
    void PointSetRegistrationAlgorithmBase<TMovingPointSet, TTargetPointSet>::PrintSelf(std::ostream& os,
                                                                                      ::itk::Indent indent) const
    {
      // The cast prints the bare address; nothing is dereferenced, so a null point set is fine
      // here.
      os << indent << "Moving point set: " << static_cast<const void*>(_spMovingPointSet.GetPointer()) << std::endl;
      os << indent << "Target point set: " << static_cast<const void*>(_spTargetPointSet.GetPointer()) << std::endl;
    }
  } // namespace algorithm
} // namespace crg

#endif
