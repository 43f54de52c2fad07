#ifndef QVREXDATAGENERATORBASE_H
#define QVREXDATAGENERATORBASE_H

#include "QvrexDataGenerationJobBase.h"
#include "vrexImageStatisticsUIExports.h"

#include <vrexDataNode.h>
#include <vrexDataStorage.h>
#include <vrexWeakPointer.h>

#include <itkTimeStamp.h>

#include <QObject>
#include <QString>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Keeps derived data of one data storage up to date in the background.
//
// A pass (DoGenerate) goes through every input combination, an image node
// and an optional ROI node, that is in the storage: a combination with a
// valid result only has its replaced results removed; for a missing one the
// subclass puts placeholder nodes into the storage and hands out a job,
// which the pass starts on QThreadPool::globalInstance() (no limit of its
// own). A finished job's results are stored as new nodes, and a recheck pass
// follows. What a result is, and how it is found again, is the subclass's
// business (the seven pure virtual operations).
//
// Passes start from Generate(), from the subclasses' setters, from the
// storage's changed-node message (when ChangedNodeIsRelevant says so) and
// after stored results or a failed job. A pass started inside a pass only
// asks the running loop for one more pass.
//
// Failures:
// - An exception of a subclass leaves the pass; the pass loop is reset (a
//   later pass runs normally) and the exception reaches the caller of
//   Generate() or of the setter. Passes the generator starts by itself (a
//   storage change, stored results, a failed job) catch it and log it at
//   Error, naming the combination; the generator stays usable and the other
//   listeners of the storage still get the change.
// - A failed job (its Error signal) gives the failed job's placeholder the
//   status STATS_GENERATION_STATUS_VALUE_BASE_DATA_FAILED, then JobError,
//   then a recheck pass. A pass starts no job for a failed placeholder and
//   does not wait for it, so IsGenerating() ends and GenerationFinished()
//   follows; a failure removes no node. A change of the inputs that makes the
//   placeholder outdated gives a new placeholder and job.
// - A deleted storage ends all work quietly: passes see no combinations,
//   results are announced by NewDataAvailable but not stored.
//
// Threads: the generator, its passes, its slots and the storage listener run
// in the generator's thread (the GUI thread); the storage must report changes
// in that thread. The jobs' Error and ResultsAvailable are connected
// blocking-queued: the job's thread waits until the generator handled them.
// Therefore the owner destroys the generator before its thread waits for the
// thread pool (QThreadPool::waitForDone(), which QCoreApplication's
// destructor also calls): a job waiting for the living generator would never
// end. Destroying the generator while jobs run is safe: Qt drops their
// connections, the jobs end and the pool finishes.
//
// The data mutex (not recursive) guards the storage reference, the input
// lists of subclasses and every look-up in, addition to and removal from the
// storage that the generator makes. It is never held while a pass could
// start. Listeners of the storage's add and remove messages run while the
// generator holds it, so they must not call the generator's setters
// synchronously (post the call to the event loop instead).
class VREXIMAGESTATISTICSUI_EXPORT QvrexDataGeneratorBase : public QObject
{
  Q_OBJECT

public:
  using JobResultMapType = QvrexDataGenerationJobBase::ResultMapType;

  QvrexDataGeneratorBase(vrex::DataStorage::Pointer storage, QObject* parent = nullptr);
  explicit QvrexDataGeneratorBase(QObject* parent = nullptr);
  ~QvrexDataGeneratorBase() override;

  // A strong reference to the watched storage; null when none is set or it
  // was deleted.
  vrex::DataStorage::Pointer GetDataStorage() const;

  bool GetAutoUpdate() const;
  bool IsGenerating() const;

  // Runs passes until no further pass is requested. True when the last pass
  // found every combination with a valid result; false while results are
  // being generated, and at once when called from inside a running pass
  // (which then passes once more). Exceptions of the pass reach the caller.
  bool Generate() const;

public slots:
  // Moves the generator's storage listener to the new storage (nothing for
  // the storage already watched). Starts no pass.
  void SetDataStorage(vrex::DataStorage* storage);
  // Consulted by subclasses (relevance of changes, setters). Starts no pass.
  void SetAutoUpdate(bool autoUpdate);

signals:
  // Just before the job goes to the pool; the job pointer is valid for direct
  // listeners only.
  void DataGenerationStarted(const vrex::DataNode* imageNode,
                             const vrex::DataNode* roiNode,
                             const QvrexDataGenerationJobBase* job) const;
  // The nodes just stored for one finished job (also when the storage was
  // gone and nothing was stored).
  void NewDataAvailable(vrex::DataStorage::SetOfObjects::ConstPointer data) const;
  // Once, by the first pass that finds everything valid after a pass that
  // found results missing.
  void GenerationFinished() const;
  // The error text of a job, unchanged; the job pointer is valid for direct
  // listeners only.
  void JobError(QString error, const QvrexDataGenerationJobBase* failedJob) const;

protected slots:
  void OnJobError(QString error, const QvrexDataGenerationJobBase* failedJob) const;
  void OnFinalResultsAvailable(JobResultMapType results, const QvrexDataGenerationJobBase* job) const;

protected:
  using InputPairType = std::pair<vrex::DataNode::ConstPointer, vrex::DataNode::ConstPointer>;
  // Image node and ROI node; a null ROI node means the whole image.
  using InputPairVectorType = std::vector<InputPairType>;

  // A finished, up-to-date result exists for the pair.
  virtual bool IsValidResultAvailable(const vrex::DataNode* imageNode, const vrex::DataNode* roiNode) const = 0;
  // A change of this node may make results missing or outdated.
  virtual bool ChangedNodeIsRelevant(const vrex::DataNode* changedNode) const = 0;
  virtual InputPairVectorType GetAllImageROICombinations() const = 0;
  // Makes sure placeholders of the pair's missing results are in the storage.
  virtual void IndicateFutureResults(const vrex::DataNode* imageNode, const vrex::DataNode* roiNode) const = 0;
  // A new job and the placeholder whose result it computes; a null job when
  // nothing is to be started (a placeholder without job: it is computed, or
  // it failed).
  virtual std::pair<QvrexDataGenerationJobBase*, vrex::DataNode::Pointer> GetNextMissingGenerationJob(
    const vrex::DataNode* imageNode, const vrex::DataNode* roiNode) const = 0;
  // Removes result and placeholder nodes of the pair that a newer result
  // replaces.
  virtual void RemoveObsoleteDataNodes(const vrex::DataNode* imageNode, const vrex::DataNode* roiNode) const = 0;
  // Wraps one result of a finished job into a new node (not yet stored).
  virtual vrex::DataNode::Pointer PrepareResultForStorage(const std::string& label,
                                                          vrex::BaseData* result,
                                                          const QvrexDataGenerationJobBase* job) const = 0;

  // The storage listener: a relevant change starts a pass (its exceptions
  // are logged); ignored while the generator stores results.
  void NodeAddedOrModified(const vrex::DataNode* node);
  // Asks for a pass: runs the pass loop, or, inside a pass, one more pass.
  void EnsureRecheckingAndGeneration() const;
  // One pass; true when every combination had a valid result.
  bool DoGenerate() const;
  // The pairs whose image node and ROI node (if any) are in the storage.
  InputPairVectorType FilterImageROICombinations(InputPairVectorType&& pairs) const;
  // "<image name>", or "<image name> and ROI <ROI name>".
  std::string GetPairDescription(const InputPairType& pair) const;

  // A new invisible helper node holding data, whose generation status is
  // "pending", named name unless it is empty. Throws vrex::Exception "data is
  // nullptr" for null data.
  static vrex::DataNode::Pointer CreateWIPDataNode(vrex::BaseData* data, const std::string& name);

  vrex::WeakPointer<vrex::DataStorage> m_Storage;
  bool m_AutoUpdate = false;
  mutable std::mutex m_DataMutex;
  // Touched by every pass in which every combination had a valid result.
  mutable itk::TimeStamp m_GenerationTime;

private:
  // Runs passes until none is requested; the flags are reset also when a
  // pass throws.
  bool RunPassLoop() const;
  // For the passes the generator starts by itself: logs instead of throwing.
  void RecheckAndLogFailures(const char* occasion) const;
  void ListenTo(vrex::DataStorage* storage, bool listen);

  mutable bool m_InPass = false;
  mutable bool m_RestartRequested = false;
  mutable bool m_Generating = false;
  mutable bool m_StoringResults = false;
  // The pair whose step threw last; named by the log of self-started passes.
  mutable std::string m_FailedPairDescription;
  // The placeholder of every started job until the job reported back.
  mutable std::map<const QvrexDataGenerationJobBase*, vrex::DataNode::Pointer> m_JobPlaceholders;
};

#endif
