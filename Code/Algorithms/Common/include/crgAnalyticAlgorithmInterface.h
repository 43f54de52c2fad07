#ifndef CRG_ANALYTIC_ALGORITHM_INTERFACE_H
#define CRG_ANALYTIC_ALGORITHM_INTERFACE_H

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Marker facet of analytic (closed-form, non-iterative) algorithms. */
      class AnalyticAlgorithmInterface
      {
      public:
        virtual ~AnalyticAlgorithmInterface() = default;

      protected:
        AnalyticAlgorithmInterface() = default;
        AnalyticAlgorithmInterface(const AnalyticAlgorithmInterface&) = delete;
        AnalyticAlgorithmInterface& operator=(const AnalyticAlgorithmInterface&) = delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
