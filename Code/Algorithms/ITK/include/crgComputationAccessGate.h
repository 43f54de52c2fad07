#ifndef CRG_COMPUTATION_ACCESS_GATE_H
#define CRG_COMPUTATION_ACCESS_GATE_H

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace crg
{
  namespace algorithm
  {
    /** Lets other threads look at the state of a computation (a running ITK filter, its output
     * field and settings) that one worker thread changes while it runs.
     *
     * The worker holds the gate for the whole computation (ComputationScope) and opens it only
     * where the state is consistent, i.e. while it sends its progress events (releaseDuring).
     * Every other access (readers in other threads, and the worker itself outside a computation,
     * e.g. when it replaces the filter) goes through runExclusively, which waits until the gate
     * is open. Waiting readers are let through before the worker closes the gate again, so a reader
     * waits at most until the next progress event. In the worker thread inside its own scope
     * runExclusively runs directly.
     *
     * Thread rule: ComputationScope and releaseDuring belong to the worker thread; runExclusively
     * may be called from any thread, but not while that thread holds a lock the worker needs to
     * reach its next progress event. */
    class ComputationAccessGate
    {
    public:
      /** Holds the gate in the constructing thread until destruction; a scope opened while the
       * thread already holds the gate changes nothing. */
      class ComputationScope
      {
      public:
        explicit ComputationScope(ComputationAccessGate& gate)
          : _gate(gate), _ownsHold(!gate.isHeldByCurrentThread())
        {
          if (_ownsHold)
          {
            _gate.close();
          }
        }
        ~ComputationScope()
        {
          if (_ownsHold && _gate.isHeldByCurrentThread())
          {
            _gate.open();
          }
        }
        ComputationScope(const ComputationScope&) = delete;
        ComputationScope& operator=(const ComputationScope&) = delete;

      private:
        ComputationAccessGate& _gate;
        const bool _ownsHold;
      };

      ComputationAccessGate() = default;
      ComputationAccessGate(const ComputationAccessGate&) = delete;
      ComputationAccessGate& operator=(const ComputationAccessGate&) = delete;

      /** True in the thread that holds the gate inside a ComputationScope. */
      bool isHeldByCurrentThread() const { return _holder.load() == std::this_thread::get_id(); }

      /** Runs f with the computation held still and returns its result. */
      template <class TFunction>
      auto runExclusively(TFunction&& f) const -> decltype(f())
      {
        if (isHeldByCurrentThread())
        {
          return f();
        }
        ++_waitingReaders;
        std::unique_lock<std::mutex> lock(_mutex);
        --_waitingReaders;
        // Wakes a worker that waits for the readers to pass, also when f throws.
        struct NotifyOnExit
        {
          std::unique_lock<std::mutex>& lock;
          std::condition_variable& condition;
          ~NotifyOnExit()
          {
            lock.unlock();
            condition.notify_all();
          }
        } notifyOnExit{lock, _readersPassed};
        return f();
      }

      /** Worker thread inside its scope: opens the gate while f runs and closes it again after the
       * waiting readers have passed. Elsewhere just runs f. */
      template <class TFunction>
      void releaseDuring(TFunction&& f)
      {
        if (!isHeldByCurrentThread())
        {
          f();
          return;
        }
        open();
        try
        {
          f();
        }
        catch (...)
        {
          close();
          throw;
        }
        close();
      }

    private:
      void close()
      {
        std::unique_lock<std::mutex> lock(_mutex);
        _readersPassed.wait(lock, [this]() { return _waitingReaders.load() == 0; });
        _workerLock = std::move(lock);
        _holder.store(std::this_thread::get_id());
      }

      void open()
      {
        _holder.store(std::thread::id());
        _workerLock.unlock();
        _workerLock = std::unique_lock<std::mutex>();
      }

      mutable std::mutex _mutex;
      mutable std::condition_variable _readersPassed;
      mutable std::atomic<unsigned int> _waitingReaders{0};
      std::atomic<std::thread::id> _holder{};
      /** The worker's hold of _mutex; touched only by the holding thread. */
      std::unique_lock<std::mutex> _workerLock;
    };
  } // namespace algorithm
} // namespace crg

#endif
