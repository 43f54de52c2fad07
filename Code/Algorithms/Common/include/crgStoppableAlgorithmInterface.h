#ifndef CRG_STOPPABLE_ALGORITHM_INTERFACE_H
#define CRG_STOPPABLE_ALGORITHM_INTERFACE_H

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Facet of algorithms that can be asked to stop. stopAlgorithm may be called from another
       * thread than the one that runs the algorithm. Stateless. */
      class StoppableAlgorithmInterface
      {
      public:
        /** Asks the algorithm to stop; true when the request was accepted or the algorithm is
         * already stopping or past. */
        virtual bool stopAlgorithm() = 0;
        /** Whether a stop request can be honoured now. */
        virtual bool isStoppable() const = 0;

        virtual ~StoppableAlgorithmInterface() = default;

      protected:
        StoppableAlgorithmInterface() = default;
        StoppableAlgorithmInterface(const StoppableAlgorithmInterface&) = delete;
        StoppableAlgorithmInterface& operator=(const StoppableAlgorithmInterface&) = delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
