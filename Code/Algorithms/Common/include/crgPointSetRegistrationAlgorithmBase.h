#ifndef CRG_POINT_SET_REGISTRATION_ALGORITHM_BASE_H
#define CRG_POINT_SET_REGISTRATION_ALGORITHM_BASE_H

#include "crgModificationTimeValidator.h"
#include "crgPointSetRegistrationAlgorithmInterface.h"

#include <itkIndent.h>

#include <ostream>

namespace crg
{
  namespace algorithm
  {
    /** Moving and target point set of a point-set registration algorithm, each with a
     * modification-time watch so the algorithm can tell whether its result is older than its
     * inputs. A secondary base of the algorithm object; holds no reference to the algorithm. The
     * point sets are shared with the caller, not copied.
     * Thread rule: no locks; set the point sets before a determination, from the thread that runs
     * it, and do not change them while it runs. */
    template <class TMovingPointSet, class TTargetPointSet>
    class PointSetRegistrationAlgorithmBase
      : public facet::PointSetRegistrationAlgorithmInterface<TMovingPointSet, TTargetPointSet>
    {
    public:
      using Self = PointSetRegistrationAlgorithmBase<TMovingPointSet, TTargetPointSet>;
      using FacetType = facet::PointSetRegistrationAlgorithmInterface<TMovingPointSet, TTargetPointSet>;

      using typename FacetType::MovingPointSetType;
      using typename FacetType::TargetPointSetType;
      using typename FacetType::MovingPointSetConstPointer;
      using typename FacetType::TargetPointSetConstPointer;
      using MTimeType = ::crg::core::ModificationTimeValidator::MTimeType;

      MovingPointSetConstPointer getMovingPointSet() const override;
      TargetPointSetConstPointer getTargetPointSet() const override;
      /** Stores the point set (null allowed) and lets the moving watch follow it; sends no event
       * and does not mark the algorithm modified. */
      void setMovingPointSet(const MovingPointSetType* pMovingPointSet) override;
      /** As setMovingPointSet, for the target side. */
      void setTargetPointSet(const TargetPointSetType* pTargetPointSet) override;

      /** Advances when another target point set is set or the watched one was modified. */
      virtual MTimeType getTargetPointSetMTime() const;
      /** Advances when another moving point set is set or the watched one was modified. */
      virtual MTimeType getMovingPointSetMTime() const;

      ~PointSetRegistrationAlgorithmBase() override;

      PointSetRegistrationAlgorithmBase(const Self&) = delete;
      Self& operator=(const Self&) = delete;

    protected:
      PointSetRegistrationAlgorithmBase();

      /** "Moving point set: <address>" and "Target point set: <address>", one line each. */
      virtual void PrintSelf(std::ostream& os, ::itk::Indent indent) const;

    private:
      // Declaration order fixes the release order: point sets first, then the watches.
      ::crg::core::ModificationTimeValidator _targetPointSetMTime;
      ::crg::core::ModificationTimeValidator _movingPointSetMTime;
      MovingPointSetConstPointer _spMovingPointSet;
      TargetPointSetConstPointer _spTargetPointSet;
    };
  } // namespace algorithm
} // namespace crg

#include "crgPointSetRegistrationAlgorithmBase.hxx"

#endif
