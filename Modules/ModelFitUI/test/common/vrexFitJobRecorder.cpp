/*
 * Turns the signals of background fit jobs into ordered records that a test can inspect after the
 * jobs are gone. Attaching links a job's signals to slots that append to one shared list, and the
 * result slots also store what they read through the job pointer. A recorder has to be attached
 * before its jobs go to the pool, because the pool run ends successfully only once enough
 * "Finished" entries have arrived. A separate guard routes Qt's messages through a check that adds
 * test failures while the guard exists.
 */
#include "vrexFitJobRecorder.h"

#include <gtest/gtest.h>

#include "vrexViewTestSupport.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace vrex::testing
{
  bool FitJobRecorder::AttachCommon(QObject* job)
  {
    // The views' order: error, finished, then progress and status, all automatic.
    bool ok = true;
    // The &= does not short-circuit, so the remaining connections are still tried after one fails.
    ok &= bool(connect(job, SIGNAL(Error(QString)), this, SLOT(OnError(QString))));
    ok &= bool(connect(job, SIGNAL(Finished()), this, SLOT(OnFinished())));
    ok &= bool(connect(job, SIGNAL(JobProgress(double)), this, SLOT(OnProgress(double))));
    ok &= bool(connect(job, SIGNAL(JobStatusChanged(QString)), this, SLOT(OnStatus(QString))));
    return ok;
  }

  bool FitJobRecorder::Attach(ParameterFitBackgroundJob* job)
  {
    // The emitting thread sleeps until the slot returns, which keeps the job alive while the slot
    // reads from it. Emitting from the recorder's own thread would deadlock.
    bool ok = bool(connect(job,
                           SIGNAL(ResultsAreAvailable(vrex::modelFit::ModelFitResultNodeVectorType,
                                                      const ParameterFitBackgroundJob*)),
                           this,
                           SLOT(OnFitResult(vrex::modelFit::ModelFitResultNodeVectorType,
                                            const ParameterFitBackgroundJob*)),
                           Qt::BlockingQueuedConnection));
    // AttachCommon stands on the left so that && cannot skip it when the result connection failed.
    return AttachCommon(job) && ok;
  }

  bool FitJobRecorder::Attach(DescriptionParameterBackgroundJob* job)
  {
    bool ok = bool(connect(job,
                           SIGNAL(ResultsAreAvailable(vrex::modelFit::ModelFitResultNodeVectorType,
                                                      const DescriptionParameterBackgroundJob*)),
                           this,
                           SLOT(OnDescriptionResult(vrex::modelFit::ModelFitResultNodeVectorType,
                                                    const DescriptionParameterBackgroundJob*)),
                           Qt::BlockingQueuedConnection));
    return AttachCommon(job) && ok;
  }

  std::vector<QString> FitJobRecorder::Names() const
  {
    std::vector<QString> names;
    for (const auto& s : received)
    {
      names.push_back(s.name);
    }
    return names;
  }

  std::vector<QString> FitJobRecorder::Texts(const QString& name) const
  {
    std::vector<QString> texts;
    for (const auto& s : received)
    {
      if (s.name == name)
      {
        texts.push_back(s.text);
      }
    }
    return texts;
  }

  std::vector<double> FitJobRecorder::Progress() const
  {
    std::vector<double> values;
    for (const auto& s : received)
    {
      // The other entries carry the default 0.0, which would otherwise pass for real progress
      // values.
      if (s.name == QLatin1String("Progress"))
      {
        values.push_back(s.progress);
      }
    }
    return values;
  }

  std::size_t FitJobRecorder::Count(const QString& name) const
  {
    return Texts(name).size();
  }

  void FitJobRecorder::OnFitResult(vrex::modelFit::ModelFitResultNodeVectorType resultMap,
                                   const ParameterFitBackgroundJob* pJob)
  {
    // Recorded before the callback runs, so onResult already finds this "Result" in the list.
    Record("Result");
    // The nodes are fetched now because the job may be deleted once this slot returns; afterwards
    // the stored job pointer serves only as an identity and must not be dereferenced.
    results.push_back({ resultMap, pJob, pJob->GetParentNode(), pJob->GetAdditionalRelevantNodes() });
    // Calling an empty std::function would throw, so the callback is optional.
    if (onResult)
    {
      onResult(resultMap, pJob->GetParentNode());
    }
  }

  void FitJobRecorder::OnDescriptionResult(vrex::modelFit::ModelFitResultNodeVectorType resultMap,
                                           const DescriptionParameterBackgroundJob* pJob)
  {
    Record("Result");
    results.push_back({ resultMap, pJob, pJob->GetParentNode(), {} });
    if (onResult)
    {
      onResult(resultMap, pJob->GetParentNode());
    }
  }

  void FitJobRecorder::OnFinished() { Record("Finished"); }
  void FitJobRecorder::OnError(QString err) { Record("Error", err); }
  void FitJobRecorder::OnProgress(double progress) { Record("Progress", QString(), progress); }
  void FitJobRecorder::OnStatus(QString info) { Record("Status", info); }

  void FitJobRecorder::Record(const QString& name, const QString& text, double progress)
  {
    received.push_back({ name, text, progress });
  }

  bool RunOnPool(const std::vector<QRunnable*>& jobs, FitJobRecorder& recorder, int timeoutMs)
  {
    // Counted before any start, so a recorder can be reused: with 2 earlier "Finished" entries and
    // 3 jobs the target is 5.
    const std::size_t finished = recorder.Count("Finished") + jobs.size();
    // Each job tells when the pool has deleted it, from the pool's thread, after its members
    // released their references. The count is an atomic of this (instrumented) code: the
    // ThreadSanitizer build sees that whatever the test frees afterwards (the generator, the fit
    // information) was released by the job first. ITK's reference count and Qt's pool, which order
    // it too, are invisible to it.
    const auto deleted = std::make_shared<std::atomic<std::size_t>>(0);
    // Hooked up in a loop of its own, since a started job may be deleted at any moment.
    for (QRunnable* job : jobs)
    {
      if (auto* object = dynamic_cast<QObject*>(job))
      {
        // The lambda holds its own share of the counter, so a job that outlives a timed-out call
        // still increments valid memory.
        QObject::connect(object, &QObject::destroyed, [deleted]() { deleted->fetch_add(1); });
      }
      else
      {
        // A job that is no QObject cannot announce its deletion; counting it at once keeps the
        // total reachable.
        deleted->fetch_add(1);
      }
    }
    for (QRunnable* job : jobs)
    {
      QThreadPool::globalInstance()->start(job, 0);
    }
    // The loop keeps delivering while the pool runs, so the blocking result signal gets through;
    // once every job is deleted what is still queued is delivered last.
    const bool done = SpinUntil([&]() { return recorder.Count("Finished") >= finished; }, timeoutMs) &&
                      SpinUntil([&]() { return deleted->load() == jobs.size(); }, timeoutMs) &&
                      SpinUntilPoolIdle(timeoutMs);
    // Runs after a time-out too. Each of the three waits above gets the full timeoutMs, so they
    // can add up to about three times that value.
    QCoreApplication::processEvents();
    return done;
  }

  namespace
  {
    // Atomic because Qt may call the message handler from any thread, and global because a plain
    // function has no access to the guard's member.
    std::atomic<QtMessageHandler> previousHandler{ nullptr };

    void FailOnQtWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
      if (message.contains(QLatin1String("Cannot queue arguments")) ||
          message.contains(QLatin1String("QObject::connect")) || message.contains(QLatin1String("FAIL! ")))
      {
        ADD_FAILURE() << message.toStdString();
      }
      // Loaded once, so the null check and the call use the same pointer even if the guard ends in
      // between.
      if (const QtMessageHandler previous = previousHandler.load())
      {
        previous(type, context, message);
      }
    }
  } // namespace

  QtWarningsFail::QtWarningsFail()
    : m_Previous(qInstallMessageHandler(FailOnQtWarnings))
  {
    previousHandler = m_Previous;
  }

  QtWarningsFail::~QtWarningsFail()
  {
    // Restored before the pointer is cleared, so messages arriving between the two steps still
    // reach the earlier handler.
    qInstallMessageHandler(m_Previous);
    previousHandler = nullptr;
  }
} // namespace vrex::testing
