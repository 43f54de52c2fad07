/*
 * Records what jobs on the thread pool emit and runs such a job to its end. The Attach overloads
 * connect a job's signals to the recorder, whose slots append them in order of arrival and copy
 * the job's fields while a result is delivered. RunOnPool starts the job and keeps the event loop
 * turning until Done arrives and the pool is idle. A recorder has to be attached before the run,
 * and the job must not be used after it.
 */
#include "QvrexJobTestSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThreadPool>

namespace vrex::testing
{
  // The string-based connect works on a plain QObject, so two unrelated job types can share it. A
  // misspelt signature fails only at run time, which is why the results are gathered; the compound
  // operator still makes the remaining connections after a failure.
  bool JobRecorder::AttachAlgorithmEvents(QObject* job)
  {
    bool ok = true;
    ok &= bool(connect(job, SIGNAL(Finished()), this, SLOT(OnFinished())));
    ok &= bool(connect(job, SIGNAL(Error(QString)), this, SLOT(OnError(QString))));
    ok &= bool(connect(job, SIGNAL(AlgorithmIterated(QString, bool, unsigned long)), this,
                       SLOT(OnIterated(QString, bool, unsigned long))));
    ok &= bool(connect(job, SIGNAL(LevelChanged(QString, bool, unsigned long)), this,
                       SLOT(OnLevel(QString, bool, unsigned long))));
    ok &= bool(connect(job, SIGNAL(AlgorithmStatusChanged(QString)), this, SLOT(OnStatus(QString))));
    ok &= bool(connect(job, SIGNAL(AlgorithmInfo(QString)), this, SLOT(OnInfo(QString))));
    return ok;
  }

  bool JobRecorder::Attach(QvrexRegistrationJob* job)
  {
    bool ok = true;
    // The blocking connection holds the job's thread until the slot returns, so the job pointer is
    // valid inside the slot. It requires the job to emit from another thread, since Qt deadlocks
    // when sender and receiver share one.
    ok &= bool(connect(job, SIGNAL(RegResultIsAvailable(vrex::CRGRegistrationWrapper::Pointer, const QvrexRegistrationJob*)),
                       this, SLOT(OnRegistrationResult(vrex::CRGRegistrationWrapper::Pointer, const QvrexRegistrationJob*)),
                       Qt::BlockingQueuedConnection));
    ok &= AttachAlgorithmEvents(job);
    return ok;
  }

  bool JobRecorder::Attach(QvrexMappingJob* job)
  {
    bool ok = true;
    ok &= bool(connect(job, SIGNAL(MapResultIsAvailable(vrex::BaseData::Pointer, const QvrexMappingJob*)), this,
                       SLOT(OnMappingResult(vrex::BaseData::Pointer, const QvrexMappingJob*)),
                       Qt::BlockingQueuedConnection));
    // Errors of a mapping job go to a slot of their own, because here an error ends the run and no
    // Finished signal is connected.
    ok &= bool(connect(job, SIGNAL(Error(QString)), this, SLOT(OnMappingError(QString))));
    ok &= bool(connect(job, SIGNAL(AlgorithmInfo(QString)), this, SLOT(OnInfo(QString))));
    return ok;
  }

  bool JobRecorder::Attach(QvrexFramesRegistrationJob* job)
  {
    bool ok = true;
    ok &= bool(connect(job, SIGNAL(ResultIsAvailable(vrex::Image::Pointer, const QvrexFramesRegistrationJob*)), this,
                       SLOT(OnFramesResult(vrex::Image::Pointer, const QvrexFramesRegistrationJob*)),
                       Qt::BlockingQueuedConnection));
    ok &= AttachAlgorithmEvents(job);
    ok &= bool(connect(job, SIGNAL(FrameProcessed(double)), this, SLOT(OnFrameProcessed(double))));
    ok &= bool(connect(job, SIGNAL(FrameRegistered(double)), this, SLOT(OnFrameRegistered(double))));
    ok &= bool(connect(job, SIGNAL(FrameMapped(double)), this, SLOT(OnFrameMapped(double))));
    return ok;
  }

  std::vector<JobSignal> JobRecorder::Named(const QString& name) const
  {
    std::vector<JobSignal> result;
    for (const auto& s : received)
    {
      if (s.name == name)
      {
        result.push_back(s);
      }
    }
    return result;
  }

  std::vector<QString> JobRecorder::Names() const
  {
    std::vector<QString> result;
    for (const auto& s : received)
    {
      result.push_back(s.name);
    }
    return result;
  }

  void JobRecorder::OnRegistrationResult(vrex::CRGRegistrationWrapper::Pointer spResultRegistration,
                                         const QvrexRegistrationJob* pJob)
  {
    // Done is not sent here, because the run counts as ended only with the Finished signal that
    // follows the result.
    Record("Result");
    registrationResult = spResultRegistration;
    read.name = pJob->m_JobName;
    read.targetUID = pJob->m_TargetDataUID;
    read.movingUID = pJob->m_MovingDataUID;
    read.storeReg = pJob->m_StoreReg;
    // The fields are copied now because the job may be deleted soon after this slot returns.
    // Algorithm and image are kept for comparing identity.
    read.algorithm = pJob->GetLoadedAlgorithm();
    read.inputImage = pJob->GetMovingDataAsImage();
  }

  void JobRecorder::OnMappingResult(vrex::BaseData::Pointer spMappedData, const QvrexMappingJob* job)
  {
    Record("Result");
    mappingResult = spMappedData;
    read.name = job->m_MappedName;
    read.inputUID = job->m_InputDataUID;
    read.interpolatorLabel = job->m_InterpolatorLabel;
    read.registration = job->GetRegistration();
    read.inputImage = job->GetInputDataAsImage();
    // The result is the last signal awaited from a mapping job, so it releases RunOnPool itself.
    Q_EMIT Done();
  }

  void JobRecorder::OnFramesResult(vrex::Image::Pointer spResult, const QvrexFramesRegistrationJob* pJob)
  {
    Record("Result");
    framesResult = spResult;
    read.name = pJob->m_MappedName;
    read.targetUID = pJob->m_TargetDataUID;
    read.interpolatorLabel = pJob->m_InterpolatorLabel;
    read.algorithm = pJob->GetLoadedAlgorithm();
    read.inputImage = pJob->GetTargetDataAsImage();
  }

  void JobRecorder::OnFinished()
  {
    Record("Finished");
    Q_EMIT Done();
  }

  void JobRecorder::OnError(QString err) { Record("Error", err); }

  void JobRecorder::OnMappingError(QString err)
  {
    Record("Error", err);
    Q_EMIT Done();
  }

  void JobRecorder::OnIterated(QString info, bool hasIterationCount, unsigned long currentIteration)
  {
    Record("Iterated", info, hasIterationCount, currentIteration);
  }

  void JobRecorder::OnLevel(QString info, bool hasLevelCount, unsigned long currentLevel)
  {
    Record("Level", info, hasLevelCount, currentLevel);
  }

  void JobRecorder::OnStatus(QString info) { Record("Status", info); }
  void JobRecorder::OnInfo(QString info) { Record("Info", info); }
  void JobRecorder::OnFrameProcessed(double progress) { Record("FrameProcessed", {}, false, 0, progress); }
  void JobRecorder::OnFrameRegistered(double progress) { Record("FrameRegistered", {}, false, 0, progress); }
  void JobRecorder::OnFrameMapped(double progress) { Record("FrameMapped", {}, false, 0, progress); }

  void JobRecorder::Record(const QString& name, const QString& text, bool flag, unsigned long number, double progress)
  {
    // The slots run in the recorder's thread, also for signals from a pool thread, so the list
    // needs no lock.
    received.push_back({ name, text, flag, number, progress });
  }

  bool RunOnPool(QRunnable* job, JobRecorder& recorder, int timeoutMs)
  {
    // The spy must exist before the start, so that the end of a very short job is not missed.
    QSignalSpy done(&recorder, &JobRecorder::Done);
    QThreadPool::globalInstance()->start(job);
    // Waiting runs an event loop, which delivers the queued signals and the blocking result. The
    // value is false when Done did not arrive within the timeout.
    const bool ended = done.wait(timeoutMs);
    // The end signal is the job's last; once the pool is idle the job is deleted (and detached
    // from its algorithm). The loop keeps delivering, so a signal sent after the end, even a
    // blocking one, still arrives and is recorded.
    while (!QThreadPool::globalInstance()->waitForDone(10))
    {
      QCoreApplication::processEvents();
    }
    // Delivers signals that were queued between the last pass of the loop and the end of the job.
    QCoreApplication::processEvents();
    return ended;
  }
} // namespace vrex::testing
