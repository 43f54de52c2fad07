#ifndef VREX_FIT_JOB_RECORDER_H
#define VREX_FIT_JOB_RECORDER_H

// Shared by the tests of both model-fit UI libraries: a receiver in the GUI thread that connects to
// a fit job or a description job as the views do (the result blocking-queued by the views'
// signature strings, everything else automatically), records every signal in arrival order and
// keeps what the result slot read through the job while it existed; the start of jobs on the
// application-wide pool with the wait for their end; and a Qt message handler that turns dropped
// queued calls, failed connections and the model tester's findings into test failures.

#include "DescriptionParameterBackgroundJob.h"
#include "ParameterFitBackgroundJob.h"

#include <QObject>
#include <QRunnable>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace vrex::testing
{
  /** One received signal: "Finished", "Error", "Result", "Progress" or "Status". */
  struct FitJobSignal
  {
    QString name;
    QString text;
    double progress = 0.0;
  };

  /** What one result slot got and read through the job pointer. */
  struct FitJobResult
  {
    vrex::modelFit::ModelFitResultNodeVectorType nodes;
    const QObject* job = nullptr;
    vrex::DataNode::Pointer parentNode;
    vrex::modelFit::ModelFitResultNodeVectorType additionalNodes;
  };

  class FitJobRecorder : public QObject
  {
    Q_OBJECT

  public:
    /** Connects by the signatures the views use; false when a connection fails. */
    bool Attach(ParameterFitBackgroundJob* job);
    bool Attach(DescriptionParameterBackgroundJob* job);

    /** Runs inside the result slot, while the job waits (as the views store their results). */
    std::function<void(const vrex::modelFit::ModelFitResultNodeVectorType& nodes, vrex::DataNode* parentNode)> onResult;

    std::vector<FitJobSignal> received;
    std::vector<FitJobResult> results;

    /** The names of all received signals, in order. */
    std::vector<QString> Names() const;
    /** The texts of the received signals of that name, in order. */
    std::vector<QString> Texts(const QString& name) const;
    /** The progress values received, in order. */
    std::vector<double> Progress() const;
    std::size_t Count(const QString& name) const;

  public Q_SLOTS:
    void OnFitResult(vrex::modelFit::ModelFitResultNodeVectorType resultMap, const ParameterFitBackgroundJob* pJob);
    void OnDescriptionResult(vrex::modelFit::ModelFitResultNodeVectorType resultMap,
                             const DescriptionParameterBackgroundJob* pJob);
    void OnFinished();
    void OnError(QString err);
    void OnProgress(double progress);
    void OnStatus(QString info);

  private:
    bool AttachCommon(QObject* job);
    void Record(const QString& name, const QString& text = QString(), double progress = 0.0);
  };

  /** Starts the jobs on QThreadPool::globalInstance() (priority 0) and spins the event loop until
   * the recorder has one more Finished() per job, the pool has deleted every job and is idle, then
   * delivers what is still queued. False on time-out. */
  bool RunOnPool(const std::vector<QRunnable*>& jobs, FitJobRecorder& recorder, int timeoutMs = 180000);
  inline bool RunOnPool(QRunnable* job, FitJobRecorder& recorder, int timeoutMs = 180000)
  {
    return RunOnPool(std::vector<QRunnable*>{ job }, recorder, timeoutMs);
  }

  /** While it lives, Qt's warnings about queued arguments that cannot be queued, about failed
   * connections and the failures QAbstractItemModelTester reports (in its warning mode) are test
   * failures; every message also goes to the previous handler. */
  class QtWarningsFail
  {
  public:
    QtWarningsFail();
    ~QtWarningsFail();
    QtWarningsFail(const QtWarningsFail&) = delete;
    QtWarningsFail& operator=(const QtWarningsFail&) = delete;

  private:
    QtMessageHandler m_Previous;
  };
} // namespace vrex::testing

#endif
