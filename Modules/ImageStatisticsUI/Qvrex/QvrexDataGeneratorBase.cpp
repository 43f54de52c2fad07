/*
 * Keeps the results for pairs of image and optional ROI complete by running passes over them. A
 * pass (DoGenerate) asks the derived class for the state of a pair and starts a pool job where a
 * result is missing; the job's signals come back to OnFinalResultsAvailable() or OnJobError(),
 * which store results or mark the placeholder as failed and then request another pass. Changed
 * nodes in the storage request passes too. Passes never nest: a request during a pass only sets
 * m_RestartRequested, and RunPassLoop() repeats until no request is left.
 */
#include "QvrexDataGeneratorBase.h"

#include <vrexException.h>
#include <vrexImageStatisticsConstants.h>
#include <vrexMessage.h>
#include <vrexProperties.h>
#include <vrexPseudoLogStream.h>
#include <vrexStringProperty.h>

#include <QThreadPool>

#include <exception>
#include <memory>

namespace
{
using ListenerType = vrex::MessageDelegate1<QvrexDataGeneratorBase, const vrex::DataNode*>;

// Call only inside a catch block: the rethrow needs a current exception, and without one the
// program terminates.
std::string DescribeCurrentException()
{
  try
  {
    throw;
  }
  catch (const std::exception& e)
  {
    return e.what();
  }
  catch (...)
  {
    return "Unknown exception";
  }
}

bool IsFailedPlaceholder(const vrex::DataNode* node)
{
  std::string status;
  return node != nullptr && node->GetStringProperty(vrex::STATS_GENERATION_STATUS_PROPERTY_NAME, status) &&
         status == vrex::STATS_GENERATION_STATUS_VALUE_BASE_DATA_FAILED;
}

// The status is written to the node's data, so a null node or one without data is left as it is.
void SetGenerationStatus(const vrex::DataNode* node, const std::string& status)
{
  if (node != nullptr && node->GetData() != nullptr)
  {
    node->GetData()->SetProperty(vrex::STATS_GENERATION_STATUS_PROPERTY_NAME, vrex::StringProperty::New(status));
  }
}
} // namespace

QvrexDataGeneratorBase::QvrexDataGeneratorBase(vrex::DataStorage::Pointer storage, QObject* parent)
  : QObject(parent)
{
  SetDataStorage(storage);
}

QvrexDataGeneratorBase::QvrexDataGeneratorBase(QObject* parent) : QObject(parent) {}

// Unsubscribes, since the storage may outlive the generator and would otherwise call a destroyed
// object.
QvrexDataGeneratorBase::~QvrexDataGeneratorBase()
{
  std::lock_guard<std::mutex> lock(m_DataMutex);
  ListenTo(m_Storage.Lock(), false);
}

void QvrexDataGeneratorBase::ListenTo(vrex::DataStorage* storage, bool listen)
{
  if (storage == nullptr)
  {
    return;
  }
  // A new delegate is made for each call, so removal depends on delegates with the same object and
  // method comparing equal.
  const ListenerType listener(this, &QvrexDataGeneratorBase::NodeAddedOrModified);
  if (listen)
  {
    storage->ChangedNodeEvent.AddListener(listener);
  }
  else
  {
    storage->ChangedNodeEvent.RemoveListener(listener);
  }
}

vrex::DataStorage::Pointer QvrexDataGeneratorBase::GetDataStorage() const
{
  // Not under the data mutex: the weak pointer locks by itself, and listeners
  // of storage messages sent while the generator holds the mutex may ask.
  return m_Storage.Lock();
}

void QvrexDataGeneratorBase::SetDataStorage(vrex::DataStorage* storage)
{
  // Covers null as well: with no storage set, or one that is already gone, passing null changes
  // nothing.
  if (storage == m_Storage.Lock().GetPointer())
  {
    return;
  }
  std::lock_guard<std::mutex> lock(m_DataMutex);
  // Has to come before the assignment, as afterwards the old storage could no longer be reached to
  // unsubscribe from it.
  ListenTo(m_Storage.Lock(), false);
  m_Storage = storage;
  ListenTo(storage, true);
}

void QvrexDataGeneratorBase::SetAutoUpdate(bool autoUpdate)
{
  m_AutoUpdate = autoUpdate;
}

bool QvrexDataGeneratorBase::GetAutoUpdate() const
{
  return m_AutoUpdate;
}

bool QvrexDataGeneratorBase::IsGenerating() const
{
  // Stays true between passes while jobs are running, from the first missing result until a pass
  // finds nothing left to wait for.
  return m_Generating;
}

bool QvrexDataGeneratorBase::Generate() const
{
  // Happens when a slot or a storage listener calls back during a pass. The false means "not known
  // to be complete"; the running loop makes the extra pass.
  if (m_InPass)
  {
    m_RestartRequested = true;
    return false;
  }
  return RunPassLoop();
}

void QvrexDataGeneratorBase::EnsureRecheckingAndGeneration() const
{
  m_RestartRequested = true;
  if (m_InPass)
  {
    return;
  }
  RunPassLoop();
}

bool QvrexDataGeneratorBase::RunPassLoop() const
{
  // An exception out of a pass must not leave the loop marked as running:
  // every later request would only ask that dead loop for another pass.
  struct LoopReset
  {
    const QvrexDataGeneratorBase* generator;
    ~LoopReset()
    {
      generator->m_InPass = false;
      generator->m_RestartRequested = false;
    }
  } reset{ this };

  m_InPass = true;
  bool allValid = false;
  do
  {
    // Cleared before the pass, not after it, so that a request made during the pass survives to
    // the loop condition. If a slot of DataGenerationStarted calls Generate() in pass 1, pass 2
    // follows and its result is returned.
    m_RestartRequested = false;
    allValid = DoGenerate();
  } while (m_RestartRequested);
  return allValid;
}

void QvrexDataGeneratorBase::RecheckAndLogFailures(const char* occasion) const
{
  m_FailedPairDescription.clear();
  try
  {
    EnsureRecheckingAndGeneration();
  }
  catch (...)
  {
    const std::string what = DescribeCurrentException();
    // DoGenerate() fills the description only when a pair throws. Empty means that the failure
    // came from elsewhere, such as collecting the combinations.
    if (m_FailedPairDescription.empty())
    {
      VREX_ERROR << "Data generation after " << occasion << " failed: " << what;
    }
    else
    {
      VREX_ERROR << "Data generation after " << occasion << " failed for " << m_FailedPairDescription << ": "
                 << what;
    }
  }
}

void QvrexDataGeneratorBase::NodeAddedOrModified(const vrex::DataNode* node)
{
  // The storage's message must not see an exception: the listeners after
  // this one would miss the change.
  try
  {
    // The flag is tested first: while results are being added, OnFinalResultsAvailable() holds the
    // data mutex, and a pass started from here would lock it again in
    // FilterImageROICombinations().
    if (m_StoringResults || !ChangedNodeIsRelevant(node))
    {
      return;
    }
  }
  catch (...)
  {
    VREX_ERROR << "Data generation could not judge the change of a node: " << DescribeCurrentException();
    return;
  }
  const std::string occasion = "a change of the node \"" + (node != nullptr ? node->GetName() : std::string()) + "\"";
  RecheckAndLogFailures(occasion.c_str());
}

bool QvrexDataGeneratorBase::DoGenerate() const
{
  const InputPairVectorType pairs = FilterImageROICombinations(GetAllImageROICombinations());
  QThreadPool* pool = QThreadPool::globalInstance();
  bool allValid = true;

  for (const InputPairType& pair : pairs)
  {
    const vrex::DataNode* imageNode = pair.first;
    const vrex::DataNode* roiNode = pair.second;
    try
    {
      if (IsValidResultAvailable(imageNode, roiNode))
      {
        RemoveObsoleteDataNodes(imageNode, roiNode);
        continue;
      }
      IndicateFutureResults(imageNode, roiNode);
      const auto next = GetNextMissingGenerationJob(imageNode, roiNode);
      // Owns the job until it is handed to the pool, so leaving the iteration early or by an
      // exception destroys it.
      std::unique_ptr<QvrexDataGenerationJobBase> job(next.first);
      const vrex::DataNode::Pointer resultNode = next.second;
      if (!job && IsFailedPlaceholder(resultNode))
      {
        // Its job failed: nothing to wait for until an input or a setting
        // changes (which makes the placeholder outdated).
        continue;
      }
      // Done for the first incomplete pair only. With pairs valid, missing, missing, the second
      // sets both flags and the third just starts its job; the pass then returns false.
      if (allValid)
      {
        m_Generating = true;
        allValid = false;
      }
      if (job && resultNode)
      {
        job->setAutoDelete(true);
        SetGenerationStatus(resultNode, vrex::STATS_GENERATION_STATUS_VALUE_WORK_IN_PROGRESS);
        connect(job.get(), &QvrexDataGenerationJobBase::Error, this, &QvrexDataGeneratorBase::OnJobError,
                Qt::BlockingQueuedConnection);
        connect(job.get(), &QvrexDataGenerationJobBase::ResultsAvailable, this,
                &QvrexDataGeneratorBase::OnFinalResultsAvailable, Qt::BlockingQueuedConnection);
        // Both result slots look up the job by its address and erase the entry while the job still
        // waits in its signal, so a later job at the same address cannot meet a stale entry.
        m_JobPlaceholders[job.get()] = resultNode;
        emit DataGenerationStarted(imageNode, roiNode, job.get());
        // From here the pool owns the job and may delete it at any time, so it must not be used
        // afterwards.
        pool->start(job.release(), 0);
      }
      // A job without a placeholder is not started; unique_ptr destroys it.
    }
    catch (...)
    {
      // Noted for the log message in RecheckAndLogFailures(). The rethrow ends the pass, and the
      // pairs after this one are not looked at.
      m_FailedPairDescription = GetPairDescription(pair);
      throw;
    }
  }

  // Pairs whose job failed do not count as incomplete, so a pass that finds only valid and failed
  // pairs goes on to the end and returns true.
  if (!allValid)
  {
    return false;
  }
  // The signal is sent once per period of generation: a pass that finds everything complete
  // without an earlier wait sends none. The flag is cleared first, so that slots read
  // IsGenerating() as false.
  if (m_Generating)
  {
    m_Generating = false;
    emit GenerationFinished();
  }
  m_GenerationTime.Modified();
  return true;
}

// Drops pairs without an image and pairs with a node that is not in the storage; a null ROI is
// allowed and means the image alone. Without a storage the result is empty, and the pass has
// nothing to do. The order is kept.
QvrexDataGeneratorBase::InputPairVectorType QvrexDataGeneratorBase::FilterImageROICombinations(
  InputPairVectorType&& pairs) const
{
  std::lock_guard<std::mutex> lock(m_DataMutex);
  InputPairVectorType kept;
  const vrex::DataStorage::Pointer storage = m_Storage.Lock();
  if (storage.IsNull())
  {
    return kept;
  }
  for (InputPairType& pair : pairs)
  {
    if (pair.first.IsNotNull() && storage->Exists(pair.first) &&
        (pair.second.IsNull() || storage->Exists(pair.second)))
    {
      kept.push_back(std::move(pair));
    }
  }
  return kept;
}

// For an image "A" and a ROI "B" this gives "A and ROI B"; without a ROI just "A".
std::string QvrexDataGeneratorBase::GetPairDescription(const InputPairType& pair) const
{
  std::string description = pair.first.IsNotNull() ? pair.first->GetName() : std::string();
  if (pair.second.IsNotNull())
  {
    description += " and ROI " + pair.second->GetName();
  }
  return description;
}

void QvrexDataGeneratorBase::OnFinalResultsAvailable(JobResultMapType results,
                                                     const QvrexDataGenerationJobBase* job) const
{
  m_JobPlaceholders.erase(job);
  // Runs from the event loop: nothing may be thrown into it.
  auto nodes = vrex::DataStorage::SetOfObjects::New();
  try
  {
    for (const auto& result : results)
    {
      const vrex::DataNode::Pointer node = PrepareResultForStorage(result.first, result.second, job);
      if (node.IsNotNull())
      {
        nodes->push_back(node);
      }
    }
    // Held to the end of the try block only. The recheck below locks the same mutex, so it must
    // not run under this lock.
    std::lock_guard<std::mutex> lock(m_DataMutex);
    const vrex::DataStorage::Pointer storage = m_Storage.Lock();
    if (storage.IsNotNull())
    {
      // Resets the flag even when adding a node throws; if it stayed set, later node changes would
      // be ignored.
      struct StoringFlag
      {
        bool& flag;
        ~StoringFlag() { flag = false; }
      } storing{ m_StoringResults };
      m_StoringResults = true;
      for (const auto& node : *nodes)
      {
        storage->Add(node);
      }
    }
  }
  catch (...)
  {
    VREX_ERROR << "Data generation could not store the results of a job: " << DescribeCurrentException();
  }
  // Also sent after a failure, with the nodes prepared up to then, which may be none.
  emit NewDataAvailable(vrex::DataStorage::SetOfObjects::ConstPointer(nodes.GetPointer()));
  // Without new nodes no recheck is started from here.
  if (nodes->Size() > 0)
  {
    RecheckAndLogFailures("stored results");
  }
}

void QvrexDataGeneratorBase::OnJobError(QString error, const QvrexDataGenerationJobBase* failedJob) const
{
  const auto placeholder = m_JobPlaceholders.find(failedJob);
  if (placeholder != m_JobPlaceholders.end())
  {
    // Copied before the erase, which invalidates the iterator and the pointer stored in the entry.
    const vrex::DataNode::Pointer node = placeholder->second;
    m_JobPlaceholders.erase(placeholder);
    // Has to be set before the recheck below, where DoGenerate() uses the status to pass over the
    // pair and not wait for it.
    SetGenerationStatus(node, vrex::STATS_GENERATION_STATUS_VALUE_BASE_DATA_FAILED);
  }
  emit JobError(error, failedJob);
  RecheckAndLogFailures("a failed job");
}

// Wraps the data in an invisible helper node with the status pending; DoGenerate() changes the
// status when it starts the job. Null data throws, and an empty name leaves the node's name
// untouched.
vrex::DataNode::Pointer QvrexDataGeneratorBase::CreateWIPDataNode(vrex::BaseData* data, const std::string& name)
{
  if (data == nullptr)
  {
    vrexThrow() << "data is nullptr";
  }
  auto node = vrex::DataNode::New();
  node->SetBoolProperty("helper object", true);
  data->SetProperty(vrex::STATS_GENERATION_STATUS_PROPERTY_NAME,
                    vrex::StringProperty::New(vrex::STATS_GENERATION_STATUS_VALUE_PENDING));
  node->SetVisibility(false);
  node->SetData(data);
  if (!name.empty())
  {
    node->SetName(name);
  }
  return node;
}
