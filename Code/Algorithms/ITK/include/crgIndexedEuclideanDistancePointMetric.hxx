/*
 * Evaluates, for each moving point, the distance to its closest fixed point. GetValue first brings
 * the k-d tree up to date under a mutex, then copies the moving points, sets the transform
 * parameters and runs one lambda per point through ITK's threader. The lambda prefers the distance
 * map and otherwise searches the tree. Tree nodes refer to ranges of the reordered point array by
 * index, so points and nodes belong together and are rebuilt together. The searches read both
 * outside the mutex, which is why the fixed points must stay unchanged during an evaluation.
 */
#ifndef CRG_INDEXED_EUCLIDEAN_DISTANCE_POINT_METRIC_HXX
#define CRG_INDEXED_EUCLIDEAN_DISTANCE_POINT_METRIC_HXX

#include "crgIndexedEuclideanDistancePointMetric.h"

#include <itkMultiThreaderBase.h>
#include <itkNumericTraits.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      namespace detail
      {
        /** Leaves hold at most this many points. */
        constexpr std::size_t indexedMetricLeafSize = 8;
      } // namespace detail

      // Rebuilds points and nodes from scratch unless pointer and time both match the last build.
      // The caller must hold m_IndexMutex and have checked that the fixed point set is not null.
      template <class TFixedPointSet, class TMovingPointSet, class TDistanceMap>
      void IndexedEuclideanDistancePointMetric<TFixedPointSet, TMovingPointSet, TDistanceMap>::UpdateIndex() const
      {
        const FixedPointSetType* pFixed = this->GetFixedPointSet();
        // A point set that never held a point has no container: no points.
        const auto* pPoints = pFixed->GetPoints();
        // The container has a modification time of its own, so the later of both is the key.
        // Coordinates edited in place are noticed only if Modified is called on the set or its
        // container.
        const ::itk::ModifiedTimeType time = std::max(pFixed->GetMTime(), pPoints ? pPoints->GetMTime() : 0);
        if (pFixed == m_IndexedPointSet && time == m_IndexedTime)
        {
          return;
        }

        m_Points.clear();
        if (pPoints)
        {
          m_Points.reserve(pPoints->Size());
          for (auto it = pPoints->Begin(); it != pPoints->End(); ++it)
          {
            m_Points.push_back(it.Value());
          }
        }

        // Each node splits its range at the median along the axis of the widest spread; the
        // median point stays at the node, the lower points go left, the higher ones right.
        m_Nodes.clear();
        if (!m_Points.empty())
        {
          // The root starts as a leaf over all points, and the loop below turns it into an inner
          // node if it is too large. An empty set gets no node, which the search takes as having
          // no points.
          m_Nodes.push_back(Node{ 0, m_Points.size(), 0, 0, 0, 0, true });
        }
        // The vector doubles as the work queue: children appended in the body are visited later,
        // so the size must be read anew on each pass.
        for (std::size_t n = 0; n < m_Nodes.size(); ++n)
        {
          const std::size_t begin = m_Nodes[n].begin;
          const std::size_t end = m_Nodes[n].end;
          if (end - begin <= detail::indexedMetricLeafSize)
          {
            continue;
          }
          unsigned int axis = 0;
          // Below any real spread, so axis 0 is taken even if all points coincide and each spread
          // is 0.
          double widest = -1.0;
          for (unsigned int d = 0; d < Dimension; ++d)
          {
            const auto range = std::minmax_element(
              m_Points.begin() + begin, m_Points.begin() + end,
              [d](const FixedPointType& a, const FixedPointType& b) { return a[d] < b[d]; });
            const double spread = (*range.second)[d] - (*range.first)[d];
            if (spread > widest)
            {
              widest = spread;
              axis = d;
            }
          }
          // Splitting by count rather than by coordinate shrinks the range even with duplicate
          // points. For [0, 20) the median is 10, giving [0, 10) and [11, 20), which hold 10 and 9
          // points and are split once more.
          const std::size_t median = begin + (end - begin) / 2;
          // Reorders only inside this node's range, so the ranges of other branches stay valid.
          // Points equal to the median on the axis may land on either side.
          std::nth_element(m_Points.begin() + begin, m_Points.begin() + median, m_Points.begin() + end,
                           [axis](const FixedPointType& a, const FixedPointType& b) { return a[axis] < b[axis]; });
          const std::size_t left = m_Nodes.size();
          m_Nodes.push_back(Node{ begin, median, 0, 0, 0, 0, true });
          m_Nodes.push_back(Node{ median + 1, end, 0, 0, 0, 0, true });
          // Taken only after both push_back calls, which may reallocate the vector and would leave
          // an earlier reference dangling.
          Node& node = m_Nodes[n];
          node.leaf = false;
          node.axis = axis;
          node.median = median;
          node.left = left;
          node.right = left + 1;
        }

        // Recorded last: if the build throws midway, the old key remains and the next call for
        // this set builds again. The pointer is only compared and holds no reference.
        m_IndexedPointSet = pFixed;
        m_IndexedTime = time;
      }

      template <class TFixedPointSet, class TMovingPointSet, class TDistanceMap>
      template <class TPoint>
      double IndexedEuclideanDistancePointMetric<TFixedPointSet, TMovingPointSet, TDistanceMap>::
        ClosestSquaredDistance(const TPoint& point) const
      {
        double best = ::itk::NumericTraits<double>::max();
        if (m_Nodes.empty())
        {
          return best;
        }
        // Work list of (node, lower bound of the squared distance of its points). A bound is the
        // squared distance to a split plane; every point beyond the plane has a computed distance
        // at least as large (the differences and their squares round monotonically), so pruning
        // by it never skips a closer point.
        std::pair<std::size_t, double> pending[128];
        // Each inner node takes one entry off and puts two on, so the list grows by at most one
        // per tree level. Ranges at least halve per level, so even a 64-bit point count stays well
        // below 128 entries.
        std::size_t count = 0;
        pending[count++] = { 0, 0.0 };
        while (count > 0)
        {
          const auto [index, bound] = pending[--count];
          // Tested when taken off the list, as best may have shrunk since the entry was added.
          // With best 4 and a plane 3 away, the bound 9 rules out the whole far side.
          if (bound > best)
          {
            continue;
          }
          const Node& node = m_Nodes[index];
          if (node.leaf)
          {
            for (std::size_t i = node.begin; i < node.end; ++i)
            {
              best = std::min(best, m_Points[i].SquaredEuclideanDistanceTo(point));
            }
            continue;
          }
          const FixedPointType& split = m_Points[node.median];
          // The median point lies in neither child's range, so it has to be tested here.
          best = std::min(best, split.SquaredEuclideanDistanceTo(point));
          const double difference = static_cast<double>(point[node.axis]) - static_cast<double>(split[node.axis]);
          const std::size_t nearChild = difference < 0.0 ? node.left : node.right;
          const std::size_t farChild = difference < 0.0 ? node.right : node.left;
          // The far side first, so the near side is searched next.
          pending[count++] = { farChild, difference * difference };
          // The near side gets no tighter bound from this plane, so it inherits the node's own.
          pending[count++] = { nearChild, bound };
        }
        return best;
      }

      template <class TFixedPointSet, class TMovingPointSet, class TDistanceMap>
      auto IndexedEuclideanDistancePointMetric<TFixedPointSet, TMovingPointSet, TDistanceMap>::GetValue(
        const TransformParametersType& parameters) const -> MeasureType
      {
        const FixedPointSetType* pFixed = this->GetFixedPointSet();
        if (!pFixed)
        {
          itkExceptionMacro(<< "Fixed point set has not been assigned");
        }
        const MovingPointSetType* pMoving = this->GetMovingPointSet();
        if (!pMoving)
        {
          itkExceptionMacro(<< "Moving point set has not been assigned");
        }

        {
          std::lock_guard<std::mutex> guard(m_IndexMutex);
          // Of several simultaneous calls the first builds the tree; the others wait and then find
          // the key matching.
          UpdateIndex();
        }

        const auto* pMovingPoints = pMoving->GetPoints();
        // Copied into a vector because the threader addresses points by position. Container order
        // is kept, so entry i of the measure belongs to the i-th moving point.
        std::vector<typename MovingPointSetType::PointType> movingPoints;
        if (pMovingPoints)
        {
          movingPoints.reserve(pMovingPoints->Size());
          for (auto it = pMovingPoints->Begin(); it != pMovingPoints->End(); ++it)
          {
            movingPoints.push_back(it.Value());
          }
        }

        MeasureType measure;
        // Sized before the parallel part, where each call writes only its own element. Without
        // moving points the measure is empty.
        measure.set_size(static_cast<unsigned int>(movingPoints.size()));
        // Has to precede the evaluation, since the lambda maps the points through this transform.
        this->SetTransformParameters(parameters);
        const auto* pTransform = this->m_Transform.GetPointer();
        const DistanceMapType* pDistanceMap = this->GetDistanceMap();
        const bool squared = this->GetComputeSquaredDistance();

        const auto evaluate = [&](::itk::SizeValueType i) {
          typename Superclass::InputPointType inputPoint;
          inputPoint.CastFrom(movingPoints[i]);
          const typename Superclass::OutputPointType transformedPoint = pTransform->TransformPoint(inputPoint);
          if (pDistanceMap)
          {
            typename DistanceMapType::IndexType index;
            // False for points outside the map, which then fall through to the tree search.
            if (pDistanceMap->TransformPhysicalPointToIndex(transformedPoint, index))
            {
              const double distance = pDistanceMap->GetPixel(index);
              // Only the sign is dropped: the map's value is not squared or rooted, whatever the
              // squared setting says.
              measure[static_cast<unsigned int>(i)] = distance < 0.0 ? -distance : distance;
              return;
            }
          }
          const double closest = ClosestSquaredDistance(transformedPoint);
          // The root of the smallest square is the smallest root: ITK's metric takes the roots
          // first; both give the same number.
          measure[static_cast<unsigned int>(i)] =
            squared || closest == ::itk::NumericTraits<double>::max() ? closest : std::sqrt(closest);
        };

        // A threader per evaluation keeps the work unit setting from affecting other users; 0
        // leaves the new threader's defaults.
        auto spThreader = ::itk::MultiThreaderBase::New();
        if (m_NumberOfWorkUnits > 0)
        {
          spThreader->SetMaximumNumberOfThreads(m_NumberOfWorkUnits);
          spThreader->SetNumberOfWorkUnits(m_NumberOfWorkUnits);
        }
        // Returns once all points are done, so the lambda may capture locals by reference.
        spThreader->ParallelizeArray(0, movingPoints.size(), evaluate, nullptr);
        return measure;
      }

      template <class TFixedPointSet, class TMovingPointSet, class TDistanceMap>
      void IndexedEuclideanDistancePointMetric<TFixedPointSet, TMovingPointSet, TDistanceMap>::PrintSelf(
        std::ostream& os, ::itk::Indent indent) const
      {
        Superclass::PrintSelf(os, indent);
        os << indent << "NumberOfWorkUnits: " << m_NumberOfWorkUnits << std::endl;
        // Shows the size at the last build, hence 0 before the first evaluation.
        os << indent << "Indexed points: " << m_Points.size() << std::endl;
      }
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
