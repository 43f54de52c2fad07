#ifndef QVREX_JOB_TEST_SUPPORT_H
#define QVREX_JOB_TEST_SUPPORT_H

// Shared by the job tests: a receiver in the GUI thread that connects to a job as the views do
// (the result blocking-queued, everything else automatically), records every signal in arrival
// order and copies what the result slot reads through the job pointer; and the start of a job on
// the application-wide pool with the wait for its end.

#include "QvrexFramesRegistrationJob.h"
#include "QvrexMappingJob.h"
#include "QvrexRegistrationJob.h"

#include <QObject>
#include <QRunnable>
#include <QString>

#include <string>
#include <vector>

namespace vrex::testing
{
  /** One received signal. */
  struct JobSignal
  {
    QString name;  // "Finished", "Error", "Result", "Status", "Info", "Iterated", "Level",
                   // "FrameProcessed", "FrameRegistered", "FrameMapped"
    QString text;
    bool flag = false;
    unsigned long number = 0;
    double progress = 0.0;
  };

  /** What a result slot read through the job pointer while the job existed. */
  struct ReadThroughJob
  {
    std::string name;
    std::string targetUID;
    std::string movingUID;
    std::string inputUID;
    std::string interpolatorLabel;
    bool storeReg = false;
    const void* algorithm = nullptr;
    const void* registration = nullptr;
    const void* inputImage = nullptr;
  };

  class JobRecorder : public QObject
  {
    Q_OBJECT

  public:
    /** Connects by the signatures the views use; false when a connection fails. */
    bool Attach(QvrexRegistrationJob* job);
    bool Attach(QvrexMappingJob* job);
    bool Attach(QvrexFramesRegistrationJob* job);

    std::vector<JobSignal> received;
    ReadThroughJob read;
    vrex::CRGRegistrationWrapper::Pointer registrationResult;
    vrex::BaseData::Pointer mappingResult;
    vrex::Image::Pointer framesResult;

    /** The received signals of the name, in order. */
    std::vector<JobSignal> Named(const QString& name) const;
    /** The names of all received signals, in order. */
    std::vector<QString> Names() const;

  Q_SIGNALS:
    /** The run is over: Finished() arrived, or for a mapping job its result or error. */
    void Done();

  public Q_SLOTS:
    void OnRegistrationResult(vrex::CRGRegistrationWrapper::Pointer spResultRegistration,
                              const QvrexRegistrationJob* pJob);
    void OnMappingResult(vrex::BaseData::Pointer spMappedData, const QvrexMappingJob* job);
    void OnFramesResult(vrex::Image::Pointer spResult, const QvrexFramesRegistrationJob* pJob);
    void OnFinished();
    void OnError(QString err);
    void OnMappingError(QString err);
    void OnIterated(QString info, bool hasIterationCount, unsigned long currentIteration);
    void OnLevel(QString info, bool hasLevelCount, unsigned long currentLevel);
    void OnStatus(QString info);
    void OnInfo(QString info);
    void OnFrameProcessed(double progress);
    void OnFrameRegistered(double progress);
    void OnFrameMapped(double progress);

  private:
    /** The end, error and algorithm event signals that registration and frame jobs share. */
    bool AttachAlgorithmEvents(QObject* job);
    void Record(const QString& name, const QString& text = QString(), bool flag = false, unsigned long number = 0,
                double progress = 0.0);
  };

  /** Starts the job on QThreadPool::globalInstance() and spins the event loop until the recorder
   * reports the end; then waits for the pool to delete the job and delivers what is still queued.
   * False on time-out. */
  bool RunOnPool(QRunnable* job, JobRecorder& recorder, int timeoutMs = 120000);
} // namespace vrex::testing

#endif
