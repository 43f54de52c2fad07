#ifndef CRG_INDEXED_EUCLIDEAN_DISTANCE_POINT_METRIC_H
#define CRG_INDEXED_EUCLIDEAN_DISTANCE_POINT_METRIC_H

#include <itkEuclideanDistancePointMetric.h>
#include <itkImage.h>

#include <cstddef>
#include <mutex>
#include <vector>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** ITK's Euclidean distance point metric with its closest-point search done through a
       * k-d tree over the fixed (target) points and spread over ITK's threads. It computes what
       * ITK's metric computes: for every moving point, in the same order, the distance (squared
       * or not, as ComputeSquaredDistance says) of its transformed position to the closest fixed
       * point, the distance map's value where a distance map covers it, and the largest double
       * when there is no fixed point. The nearest point is found exactly and its distance is
       * computed by the same expression as ITK's exhaustive search, so the values are equal.
       * The tree is built at the first evaluation and again whenever the fixed point set (the
       * object or its points) has changed. Thread rule: GetValue may be called from several
       * threads; the settings are changed from one thread while no evaluation runs. */
      template <class TFixedPointSet, class TMovingPointSet,
                class TDistanceMap = ::itk::Image<unsigned short, TMovingPointSet::PointDimension>>
      class IndexedEuclideanDistancePointMetric
        : public ::itk::EuclideanDistancePointMetric<TFixedPointSet, TMovingPointSet, TDistanceMap>
      {
      public:
        using Self = IndexedEuclideanDistancePointMetric;
        using Superclass = ::itk::EuclideanDistancePointMetric<TFixedPointSet, TMovingPointSet, TDistanceMap>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkNewMacro(Self);
        itkTypeMacro(IndexedEuclideanDistancePointMetric, EuclideanDistancePointMetric);

        using typename Superclass::MeasureType;
        using typename Superclass::TransformParametersType;
        using typename Superclass::FixedPointSetType;
        using typename Superclass::MovingPointSetType;
        using typename Superclass::DistanceMapType;
        using FixedPointType = typename FixedPointSetType::PointType;
        static constexpr unsigned int Dimension = FixedPointSetType::PointDimension;

        /** Work units of one evaluation; 0 (the default) takes ITK's global default number of
         * threads. */
        itkSetMacro(NumberOfWorkUnits, unsigned int);
        itkGetConstMacro(NumberOfWorkUnits, unsigned int);

        MeasureType GetValue(const TransformParametersType& parameters) const override;

        IndexedEuclideanDistancePointMetric(const Self&) = delete;
        Self& operator=(const Self&) = delete;

      protected:
        IndexedEuclideanDistancePointMetric() = default;
        ~IndexedEuclideanDistancePointMetric() override = default;

        void PrintSelf(std::ostream& os, ::itk::Indent indent) const override;

      private:
        /** A k-d tree node: the points of [begin, end) of the point order, split at the median
         * point (stored at the node) along axis. Leaves hold a few points and no split. */
        struct Node
        {
          std::size_t begin;
          std::size_t end;
          std::size_t median;
          std::size_t left;
          std::size_t right;
          unsigned int axis;
          bool leaf;
        };

        /** Builds the tree when the fixed point set has changed since the last build. */
        void UpdateIndex() const;

        /** Squared distance to the fixed point closest to point, computed as ITK's metric
         * computes it; the largest double when there are no fixed points. */
        template <class TPoint>
        double ClosestSquaredDistance(const TPoint& point) const;

        unsigned int m_NumberOfWorkUnits = 0;

        mutable std::mutex m_IndexMutex;
        mutable const FixedPointSetType* m_IndexedPointSet = nullptr;
        mutable ::itk::ModifiedTimeType m_IndexedTime = 0;
        mutable std::vector<FixedPointType> m_Points; // in tree order
        mutable std::vector<Node> m_Nodes;            // the root first
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#ifndef ITK_MANUAL_INSTANTIATION
#include "crgIndexedEuclideanDistancePointMetric.hxx"
#endif

#endif
