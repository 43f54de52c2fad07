#ifndef QVREXDATAGENERATIONJOBBASE_H
#define QVREXDATAGENERATIONJOBBASE_H

#include "vrexImageStatisticsUIExports.h"

#include <vrexBaseData.h>

#include <QObject>
#include <QRunnable>
#include <QString>

#include <map>
#include <string>

// One background computation of a data generator: run() calls
// RunComputation() in a pool thread and reports the outcome through exactly
// one signal, ResultsAvailable with the results or Error with a text.
//
// Auto-delete is on from construction: the thread pool destroys the job once
// run() returned. The generator connects both signals blocking-queued, so the
// job (and the pointer it sends) stays alive until the generator's slot
// returned. Never call run() in the thread of a blocking-queued receiver: the
// emit would wait for itself.
//
// Thread rule: run() and RunComputation() run in one pool thread; the reads
// are plain and meant for the job's own thread, or for the receiver of a
// blocking-queued signal while the job waits.
class VREXIMAGESTATISTICSUI_EXPORT QvrexDataGenerationJobBase : public QObject, public QRunnable
{
  Q_OBJECT

public:
  // Result label to result data, ordered by label.
  using ResultMapType = std::map<std::string, vrex::BaseData::Pointer>;

  ~QvrexDataGenerationJobBase() override;

  virtual ResultMapType GetResults() const = 0;

  // Set running; RunComputation(); on success ResultsAvailable(GetResults()),
  // else Error("Error while running computation. Error description: " + the
  // last error message). An exception (also out of GetResults()) becomes the
  // last error message (its what(), or "Unknown exception") and Error with
  // the same prefix; an exception of RunComputation() leaves the success flag
  // as it was. Clear running.
  void run() override;

  std::string GetLastErrorMessage() const { return m_LastErrorMessage; }
  bool IsRunning() const { return m_IsRunning; }
  bool GetComputationSuccessFlag() const { return m_ComputationSuccessful; }

signals:
  void Error(QString err, const QvrexDataGenerationJobBase* job) const;
  // The argument types are spelled as the library registers them for queued
  // connections.
  void ResultsAvailable(QvrexDataGenerationJobBase::ResultMapType results, const QvrexDataGenerationJobBase* job) const;

protected:
  QvrexDataGenerationJobBase();

  // True on success; on failure the computation puts a text into
  // m_LastErrorMessage. Runs in the pool thread.
  virtual bool RunComputation() = 0;

  std::string m_LastErrorMessage;

private:
  void EmitError() const;

  bool m_ComputationSuccessful = false;
  bool m_IsRunning = false;
};

#endif
