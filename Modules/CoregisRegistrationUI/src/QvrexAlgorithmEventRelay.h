#ifndef QVREX_ALGORITHM_EVENT_RELAY_H
#define QVREX_ALGORITHM_EVENT_RELAY_H

#include <crgAlgorithmEvents.h>
#include <crgAlgorithmWrapperEvent.h>
#include <crgIterativeAlgorithmInterface.h>
#include <crgMultiResRegistrationAlgorithmInterface.h>
#include <crgRegistrationAlgorithmBase.h>
#include <crgStoppableAlgorithmInterface.h>

#include <QString>

#include <functional>

namespace vrex
{
  namespace internal
  {
    /** Removes a job's observer from its algorithm, once. A job calls it at the end of its run, in
     * the run's thread, before it sends Finished: after Finished nothing of the job touches the
     * algorithm any more (the GUI thread may start the next job on it at once), and again in its
     * destructor, where it then does nothing. */
    inline void DetachAlgorithmObserver(crg::algorithm::RegistrationAlgorithmBase* algorithm, unsigned long tag,
                                        bool& attached)
    {
      if (attached && algorithm != nullptr)
      {
        algorithm->RemoveObserver(tag);
      }
      attached = false;
    }

    /** How a quit stops a job's algorithm (its vrex::RunningJobs entry): asks it to stop where it
     * can be stopped now; a quit asks again until the job ends. Holds the algorithm. */
    inline std::function<void()> AlgorithmStopFunction(crg::algorithm::RegistrationAlgorithmBase::Pointer algorithm)
    {
      return [algorithm]() {
        auto* stoppable = dynamic_cast<crg::algorithm::facet::StoppableAlgorithmInterface*>(algorithm.GetPointer());
        if (stoppable != nullptr && stoppable->isStoppable())
          stoppable->stopAlgorithm();
      };
    }

    /** Emits the signals of one algorithm event on a job that declares AlgorithmStatusChanged,
     * AlgorithmInfo, AlgorithmIterated and LevelChanged. Iteration and level numbers are read from
     * the algorithm's facets (0 and a false flag when it has none); levels are counted from 1.
     * Wrapped component events and events of other kinds emit nothing. Runs on the thread that
     * sends the event. */
    template <class TJob>
    void RelayAlgorithmEvent(TJob& job,
                             const crg::algorithm::RegistrationAlgorithmBase* algorithm,
                             const itk::EventObject& event)
    {
      const auto* algorithmEvent = dynamic_cast<const crg::events::AlgorithmEvent*>(&event);
      if (algorithmEvent == nullptr)
      {
        return;
      }
      const QString comment = QString::fromStdString(algorithmEvent->getComment());

      if (dynamic_cast<const crg::events::InitializingAlgorithmEvent*>(&event) != nullptr)
      {
        Q_EMIT job.AlgorithmStatusChanged(QStringLiteral("Initializing algorithm ..."));
      }
      else if (dynamic_cast<const crg::events::StartingAlgorithmEvent*>(&event) != nullptr)
      {
        Q_EMIT job.AlgorithmStatusChanged(QStringLiteral("Starting algorithm ..."));
      }
      else if (dynamic_cast<const crg::events::StoppingAlgorithmEvent*>(&event) != nullptr)
      {
        Q_EMIT job.AlgorithmStatusChanged(QStringLiteral("Stopping algorithm ..."));
      }
      else if (dynamic_cast<const crg::events::StoppedAlgorithmEvent*>(&event) != nullptr)
      {
        Q_EMIT job.AlgorithmStatusChanged(QStringLiteral("Stopped algorithm ..."));
        if (!comment.isEmpty())
        {
          Q_EMIT job.AlgorithmInfo(QStringLiteral("Stopping condition: ") + comment);
        }
      }
      else if (dynamic_cast<const crg::events::FinalizingAlgorithmEvent*>(&event) != nullptr)
      {
        Q_EMIT job.AlgorithmStatusChanged(QStringLiteral("Finalizing algorithm and results ..."));
      }
      else if (dynamic_cast<const crg::events::FinalizedAlgorithmEvent*>(&event) != nullptr)
      {
        Q_EMIT job.AlgorithmStatusChanged(QStringLiteral("Finalized algorithm ..."));
      }
      else if (dynamic_cast<const crg::events::AlgorithmIterationEvent*>(&event) != nullptr)
      {
        const auto* iterative = dynamic_cast<const crg::algorithm::facet::IterativeAlgorithmInterface*>(algorithm);
        const bool hasCount = iterative != nullptr && iterative->hasIterationCount();
        const unsigned long iteration = hasCount ? iterative->getCurrentIteration() : 0;
        Q_EMIT job.AlgorithmIterated(comment, hasCount, iteration);
      }
      else if (dynamic_cast<const crg::events::AlgorithmResolutionLevelEvent*>(&event) != nullptr)
      {
        const auto* multiRes =
          dynamic_cast<const crg::algorithm::facet::MultiResRegistrationAlgorithmInterface*>(algorithm);
        if (multiRes != nullptr && multiRes->hasLevelCount())
        {
          const unsigned long level = static_cast<unsigned long>(multiRes->getCurrentLevel()) + 1;
          Q_EMIT job.LevelChanged(QStringLiteral("Level #") + QString::number(level) + QStringLiteral(" ") + comment,
                                  true, level);
        }
        else
        {
          Q_EMIT job.LevelChanged(comment, false, 0);
        }
      }
      else if (dynamic_cast<const crg::events::AlgorithmWrapperEvent*>(&event) == nullptr)
      {
        Q_EMIT job.AlgorithmInfo(comment);
      }
    }
  } // namespace internal
} // namespace vrex

#endif
