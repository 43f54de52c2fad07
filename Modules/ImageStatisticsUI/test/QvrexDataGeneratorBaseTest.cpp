// The data generation framework with a scripted generator and small jobs on
// the real global thread pool; the event loop is spun with QSignalSpy::wait.

#include "QvrexDataGeneratorBase.h"

#include "vrexGenerationStatusTestSupport.h"
#include "vrexLogTestBackends.h"

#include <vrexException.h>
#include <vrexImageStatisticsConstants.h>
#include <vrexImageStatisticsContainer.h>
#include <vrexStandaloneDataStorage.h>

#include <gtest/gtest.h>

#include <QMetaType>
#include <QSignalSpy>
#include <QThreadPool>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace
{
using vrex::DataNode;
using vrex::statsuitest::GenerationStatusOf;
using vrex::DataStorage;

// Holds jobs in run() until it is opened.
class Gate
{
public:
  // Sets the flag under the mutex and wakes all waiting jobs. The flag is never reset, so a job
  // that reaches Pass() after Open() goes straight through.
  void Open()
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Open = true;
    m_Changed.notify_all();
  }
  void Pass()
  {
    std::unique_lock<std::mutex> lock(m_Mutex);
    // The predicate is checked before the first wait and after every wakeup, so neither an Open()
    // that came first nor a spurious wakeup can break the gate.
    m_Changed.wait(lock, [this] { return m_Open; });
  }

private:
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  bool m_Open = false;
};

// The ways a TestJob can end, one for each path the framework has to tell apart: data, success
// without data, a refusal, and two kinds of exception.
enum class Outcome
{
  Results,
  NoResults,
  ReturnFalse,
  ThrowStd,
  ThrowOther
};

// A job whose end is fixed when it is constructed. RunComputation() runs in a pool thread and
// touches nothing but the job's own members and the shared gate.
class TestJob : public QvrexDataGenerationJobBase
{
public:
  TestJob(std::string pair, Outcome outcome, std::shared_ptr<Gate> gate)
    : m_Pair(std::move(pair)), m_Outcome(outcome), m_Gate(std::move(gate))
  {
  }
  const std::string& Pair() const { return m_Pair; }
  ResultMapType GetResults() const override { return m_Results; }

protected:
  bool RunComputation() override
  {
    // Without a gate the job ends as soon as the pool runs it. With one it stays "running" until
    // the test opens the gate.
    if (m_Gate)
      m_Gate->Pass();
    switch (m_Outcome)
    {
      case Outcome::Results:
        // The key plays no part in these tests, because PrepareResultForStorage() ignores it and
        // names the node after the pair.
        m_Results["result"] = vrex::ImageStatisticsContainer::New().GetPointer();
        return true;
      case Outcome::NoResults:
        return true;
      case Outcome::ReturnFalse:
        // The message has to be set before returning false; the failure test expects exactly this
        // text behind the framework's prefix.
        m_LastErrorMessage = "the computation said no";
        return false;
      case Outcome::ThrowStd:
        throw std::runtime_error("the computation threw");
      case Outcome::ThrowOther:
        // An int is no std::exception, so a handler for that type does not see it and no text can
        // be taken from it. The failure test expects "Unknown exception" here.
        throw 42;
    }
    // Every enumerator returns or throws above, so this line just gives the function a return
    // value on the path after the switch.
    return false;
  }

private:
  std::string m_Pair;
  Outcome m_Outcome;
  // Shared, because the job can outlive the generator and the test's scope while it still waits in
  // Pass().
  std::shared_ptr<Gate> m_Gate;
  ResultMapType m_Results;
};

// Results are the nodes "result <pair>", placeholders "wip <pair>"; the pairs,
// the jobs' outcomes, a gate and failures are set by the test.
class TestGenerator : public QvrexDataGeneratorBase
{
public:
  using QvrexDataGeneratorBase::QvrexDataGeneratorBase;
  using QvrexDataGeneratorBase::CreateWIPDataNode;
  using QvrexDataGeneratorBase::InputPairVectorType;

  // Set through SetPairs() and copied by GetAllImageROICombinations(), both under m_DataMutex.
  InputPairVectorType pairs;
  // Outcome and gate are handed to a job when it is created, so changing them later affects the
  // next job and not one already running.
  Outcome outcome = Outcome::Results;
  std::shared_ptr<Gate> gate;
  bool relevant = false;
  // Compared with the text of Describe(), for example "image+roi". Left empty it matches no pair
  // here, as the test nodes all have names.
  std::string throwFor; // the result check of this pair throws
  // The three counters are mutable because the overrides that count are const.
  mutable int passes = 0;
  mutable int relevanceTests = 0;
  mutable int indications = 0;

  void SetPairs(InputPairVectorType newPairs)
  {
    // Replacing the list starts no pass; a test calls Generate() afterwards.
    std::lock_guard<std::mutex> lock(m_DataMutex);
    pairs = std::move(newPairs);
  }

protected:
  static std::string Describe(const DataNode* image, const DataNode* roi)
  {
    // Builds the key shared by node names, jobs and throwFor: "image" with no ROI gives "image",
    // with the ROI "roi" it gives "image+roi". The image must not be null.
    return image->GetName() + (roi ? "+" + roi->GetName() : std::string());
  }
  DataNode::Pointer Find(const std::string& name) const
  {
    const auto storage = GetDataStorage();
    if (!storage)
      return nullptr;
    // m_DataMutex is a plain, non-recursive mutex, so callers must not hold it when they call
    // Find(). That is why the overrides below lock it after Find() has returned.
    std::lock_guard<std::mutex> lock(m_DataMutex);
    return storage->GetNamedNode(name);
  }

  bool IsValidResultAvailable(const DataNode* image, const DataNode* roi) const override
  {
    const std::string pair = Describe(image, roi);
    // The throw comes before the lookup, so it also happens when the result is already stored. The
    // logging test needs that for its recheck after stored results.
    if (pair == throwFor)
      throw std::runtime_error("no result check for " + pair);
    return Find("result " + pair).IsNotNull();
  }
  bool ChangedNodeIsRelevant(const DataNode*) const override
  {
    // Counted before the answer is given, so a test can show that the question was never asked,
    // which a false answer alone would not show.
    ++relevanceTests;
    return relevant;
  }
  InputPairVectorType GetAllImageROICombinations() const override
  {
    ++passes;
    std::lock_guard<std::mutex> lock(m_DataMutex);
    return pairs;
  }
  void IndicateFutureResults(const DataNode* image, const DataNode* roi) const override
  {
    // Counts the calls and not the placeholders created. Two passes over a missing pair give 2,
    // although the second finds the "wip" node and returns early.
    ++indications;
    const std::string pair = Describe(image, roi);
    if (Find("wip " + pair))
      return;
    auto node = CreateWIPDataNode(vrex::ImageStatisticsContainer::New(), "wip " + pair);
    if (const auto storage = GetDataStorage())
    {
      std::lock_guard<std::mutex> lock(m_DataMutex);
      storage->Add(node);
    }
  }
  // Answers with a job and its placeholder, or with a null job and the placeholder when there is
  // nothing to start. The job is a plain new object of which this class keeps no pointer, so the
  // caller takes it over.
  std::pair<QvrexDataGenerationJobBase*, DataNode::Pointer> GetNextMissingGenerationJob(const DataNode* image,
                                                                                        const DataNode* roi) const override
  {
    const std::string pair = Describe(image, roi);
    const auto node = Find("wip " + pair);
    std::string status;
    // A pending placeholder, or none at all, leads to a new job. With any other status, such as
    // work in progress or failed, the pair is not started again; this is what keeps a second pass
    // from doubling a job.
    if (node && node->GetStringProperty(vrex::STATS_GENERATION_STATUS_PROPERTY_NAME, status) &&
        status != vrex::STATS_GENERATION_STATUS_VALUE_PENDING)
      return { nullptr, node };
    return { new TestJob(pair, outcome, gate), node };
  }
  void RemoveObsoleteDataNodes(const DataNode* image, const DataNode* roi) const override
  {
    // Called with a pair whose result is there; a missing placeholder is no error and leaves the
    // storage untouched.
    if (const auto node = Find("wip " + Describe(image, roi)))
    {
      std::lock_guard<std::mutex> lock(m_DataMutex);
      GetDataStorage()->Remove(node);
    }
  }
  DataNode::Pointer PrepareResultForStorage(const std::string&,
                                            vrex::BaseData* result,
                                            const QvrexDataGenerationJobBase* job) const override
  {
    auto node = DataNode::New();
    // The cast is unchecked and relies on GetNextMissingGenerationJob() creating nothing but
    // TestJobs. The name must match what IsValidResultAvailable() looks for, or the pair would
    // count as missing after it was stored.
    node->SetName("result " + static_cast<const TestJob*>(job)->Pair());
    node->SetData(result);
    return node;
  }
};

// The empty container merely gives the node some data; the scripted generator goes by node names
// and never reads it.
DataNode::Pointer NamedNode(const std::string& name)
{
  auto node = DataNode::New();
  node->SetName(name);
  node->SetData(vrex::ImageStatisticsContainer::New());
  return node;
}

// The node sets of NewDataAvailable, in order (the type is known to Qt by
// name only, so a spy's QVariant cannot hand it out).
class StoredBatches
{
public:
  // Connects twice to the same signal: the spy supplies the waiting, the lambda keeps the typed
  // node sets. m_Context is the lambda's receiver, so the connection ends with this object.
  explicit StoredBatches(const QvrexDataGeneratorBase* generator)
    : m_Spy(generator, &QvrexDataGeneratorBase::NewDataAvailable)
  {
    QObject::connect(generator, &QvrexDataGeneratorBase::NewDataAvailable, &m_Context,
                     [this](DataStorage::SetOfObjects::ConstPointer nodes) { m_Batches.push_back(nodes); });
  }
  // QSignalSpy::wait() counts only emissions that come after its call. Without the check for a
  // batch already received it would run into the 20 second timeout.
  bool wait() { return !m_Batches.empty() || m_Spy.wait(20000); }
  // The pointer stays valid as long as this object lives, because m_Batches holds a reference to
  // the set.
  const DataStorage::SetOfObjects* front() const { return m_Batches.empty() ? nullptr : m_Batches.front().GetPointer(); }
  std::size_t size() const { return m_Batches.size(); }

private:
  QObject m_Context;
  QSignalSpy m_Spy;
  std::vector<DataStorage::SetOfObjects::ConstPointer> m_Batches;
};

class DataGeneratorBaseTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The nodes are stored before the generator exists, so it sees no change from them, and every
    // test starts with zero counters.
    storage = vrex::StandaloneDataStorage::New();
    image = NamedNode("image");
    roi = NamedNode("roi");
    storage->Add(image);
    storage->Add(roi);
    generator = std::make_unique<TestGenerator>(storage);
  }
  void TearDown() override
  {
    // The generator has to go first. waitForDone() blocks this thread without running its event
    // loop, so a job waiting in a blocking queued call to a living generator would never be
    // answered.
    generator.reset();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
  }

  // The tests count on this being the storage's last strong reference: setting it to null deletes
  // the storage while the generator lives on.
  vrex::StandaloneDataStorage::Pointer storage;
  DataNode::Pointer image;
  DataNode::Pointer roi;
  std::unique_ptr<TestGenerator> generator;
};

TEST(DataGenerationMetaTypes, TheLibraryRegistersTheQueuedTypesUnderTheirSpellings)
{
  // Queued connections look argument types up by their spelled name, so every spelling needs its
  // own registration. No generator is created here, so the registration cannot depend on one.
  for (const char* name : { "QvrexDataGenerationJobBase::ResultMapType", "JobResultMapType",
                            "const QvrexDataGenerationJobBase*", "vrex::DataStorage::SetOfObjects::ConstPointer" })
    EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
  // The short spelling has to be an alias with the same type id, not a second type.
  EXPECT_EQ(QMetaType::type("JobResultMapType"), QMetaType::type("QvrexDataGenerationJobBase::ResultMapType"));
}

TEST_F(DataGeneratorBaseTest, AResultCrossesTheBlockingQueuedConnectionAndIsStored)
{
  generator->SetPairs({ { image, nullptr } });
  StoredBatches stored(generator.get());
  QSignalSpy finished(generator.get(), &QvrexDataGeneratorBase::GenerationFinished);
  // False means that something is still missing. The result is handed over through this thread's
  // event loop, so nothing can be stored before wait() runs and IsGenerating() is reliably true on
  // the next line.
  EXPECT_FALSE(generator->Generate());
  EXPECT_TRUE(generator->IsGenerating());
  ASSERT_TRUE(finished.wait(20000));
  ASSERT_EQ(stored.size(), 1u);
  const auto* nodes = stored.front();
  ASSERT_TRUE(nodes);
  ASSERT_EQ(nodes->Size(), 1u);
  EXPECT_EQ(nodes->GetElement(0)->GetName(), "result image");
  EXPECT_TRUE(dynamic_cast<vrex::ImageStatisticsContainer*>(nodes->GetElement(0)->GetData()));
  EXPECT_EQ(storage->GetNamedNode("result image"), nodes->GetElement(0));
  EXPECT_FALSE(storage->GetNamedNode("wip image")) << "the recheck removed the placeholder";
  EXPECT_FALSE(generator->IsGenerating());
  // With the result stored, another call finds everything valid, and the spy below shows that it
  // does not announce the end a second time.
  EXPECT_TRUE(generator->Generate());
  EXPECT_EQ(finished.size(), 1);
}

// An empty or fully filtered list counts as valid; GenerationFinished comes
// once after a miss, from the first pass that finds everything valid.
TEST_F(DataGeneratorBaseTest, EmptyAndFilteredListsCountAsValid)
{
  QSignalSpy finished(generator.get(), &QvrexDataGeneratorBase::GenerationFinished);
  EXPECT_TRUE(generator->Generate());
  EXPECT_EQ(finished.size(), 0) << "nothing was owed";

  // The closed gate keeps the job for "image" running while the list of pairs changes under it.
  generator->gate = std::make_shared<Gate>();
  generator->SetPairs({ { image, nullptr } });
  EXPECT_FALSE(generator->Generate());
  EXPECT_TRUE(generator->IsGenerating());

  const auto elsewhere = NamedNode("not stored");
  // The only pair names a node outside the storage and is filtered out. The pass then counts as
  // complete and reports the end, although the earlier job is still held at its gate.
  generator->SetPairs({ { elsewhere, nullptr } });
  EXPECT_TRUE(generator->Generate());
  EXPECT_EQ(finished.size(), 1);
  EXPECT_FALSE(generator->IsGenerating());

  StoredBatches stored(generator.get());
  // The held job now delivers a result nobody lists any more. It still arrives as a batch, but
  // must not lead to a second GenerationFinished.
  generator->gate->Open();
  ASSERT_TRUE(stored.wait());
  QCoreApplication::processEvents();
  EXPECT_EQ(finished.size(), 1) << "the recheck after the late result owed nothing";
}

TEST_F(DataGeneratorBaseTest, GenerateInsideAPassReturnsFalseAndCausesOneMorePass)
{
  generator->SetPairs({ { image, nullptr } });
  std::vector<bool> answers;
  // The slot runs directly inside Generate(), so its own call to Generate() is a nested one.
  QObject::connect(generator.get(), &QvrexDataGeneratorBase::DataGenerationStarted, generator.get(),
          [this, &answers](const DataNode* startedImage, const DataNode* startedRoi, const QvrexDataGenerationJobBase* job)
          {
            EXPECT_EQ(startedImage, image.GetPointer());
            EXPECT_EQ(startedRoi, nullptr);
            EXPECT_TRUE(job);
            // The status must have moved from pending to work in progress before the signal, since
            // otherwise the repeated pass would start a second job for this pair.
            EXPECT_EQ(GenerationStatusOf(storage->GetNamedNode("wip image")), vrex::STATS_GENERATION_STATUS_VALUE_WORK_IN_PROGRESS);
            answers.push_back(generator->Generate());
          });
  EXPECT_FALSE(generator->Generate());
  // One single answer also shows that the repeated pass started no job; a second start would have
  // called the slot again.
  EXPECT_EQ(answers, std::vector<bool>{ false });
  EXPECT_EQ(generator->passes, 2);
  EXPECT_EQ(generator->indications, 2) << "the second pass found the pair still missing";
  // The spy can be created this late because the result needs the event loop, which has not run
  // since Generate().
  QSignalSpy finished(generator.get(), &QvrexDataGeneratorBase::GenerationFinished);
  ASSERT_TRUE(finished.wait(20000));
}

// The generator's own additions reach no relevance test; a stored batch
// causes one recheck pass, an empty batch none.
TEST_F(DataGeneratorBaseTest, StoringStartsNoPassAndOnlyANonEmptyBatchRechecks)
{
  // A listener that changes every added node: its change message comes while
  // the generator stores.
  const vrex::MessageFunctionDelegate1<const DataNode*> touch(
    [](const DataNode* node) { const_cast<DataNode*>(node)->SetBoolProperty("touched", true); });
  // The listener is removed again at the end of the test with the same delegate.
  storage->AddNodeEvent.AddListener(touch);

  for (const Outcome outcome : { Outcome::Results, Outcome::NoResults })
  {
    SCOPED_TRACE(outcome == Outcome::Results ? "one result" : "no result");
    // A pair of its own for each case.
    const DataNode::Pointer subject = outcome == Outcome::Results ? image : roi;
    generator->outcome = outcome;
    generator->gate = std::make_shared<Gate>();
    // The first case leaves "result image" in the storage, so using that pair again would start no
    // job in the second.
    generator->SetPairs({ { subject, nullptr } });
    generator->relevant = false;
    EXPECT_FALSE(generator->Generate());
    // Taken while the job is held at its gate, so the difference checked below comes from the
    // delivery alone.
    const int passes = generator->passes;
    // Switched on only now: from here on any relevance test would start an extra pass and show up
    // in both counters.
    generator->relevant = true;
    generator->relevanceTests = 0;

    StoredBatches stored(generator.get());
    generator->gate->Open();
    ASSERT_TRUE(stored.wait());
    const auto* nodes = stored.front();
    ASSERT_TRUE(nodes);
    EXPECT_EQ(nodes->Size(), outcome == Outcome::Results ? 1u : 0u);
    EXPECT_EQ(generator->relevanceTests, 0);
    // The recheck is already counted when wait() returns, because the event loop is left only
    // after the slot that delivers the results has finished.
    EXPECT_EQ(generator->passes, passes + (outcome == Outcome::Results ? 1 : 0));
    generator->relevant = false;
  }
  EXPECT_TRUE(storage->GetNamedNode("result image"));
  EXPECT_FALSE(storage->GetNamedNode("result roi"));
  storage->AddNodeEvent.RemoveListener(touch);
}

TEST_F(DataGeneratorBaseTest, NewDataAvailableComesAlsoWhenTheStorageWasDeleted)
{
  generator->gate = std::make_shared<Gate>();
  generator->SetPairs({ { image, nullptr } });
  EXPECT_FALSE(generator->Generate());
  // Drops the last reference and so deletes the storage while the job is still waiting at the
  // gate.
  storage = nullptr;
  EXPECT_FALSE(generator->GetDataStorage());

  StoredBatches stored(generator.get());
  QSignalSpy finished(generator.get(), &QvrexDataGeneratorBase::GenerationFinished);
  generator->gate->Open();
  ASSERT_TRUE(stored.wait());
  const auto* nodes = stored.front();
  ASSERT_TRUE(nodes);
  ASSERT_EQ(nodes->Size(), 1u) << "the unstored node";
  EXPECT_EQ(nodes->GetElement(0)->GetName(), "result image");
  EXPECT_EQ(finished.size(), 1) << "the recheck sees no combination";
  EXPECT_FALSE(generator->IsGenerating());
}

TEST_F(DataGeneratorBaseTest, APairWhoseRoiIsNotStoredIsSkippedUntilItIsBack)
{
  // The pair stays in the list throughout; it is the storage's content alone that decides whether
  // the pass takes it up.
  storage->Remove(roi);
  generator->SetPairs({ { image, roi } });
  QSignalSpy started(generator.get(), &QvrexDataGeneratorBase::DataGenerationStarted);
  EXPECT_TRUE(generator->Generate());
  // A skipped pair does not even get a placeholder.
  EXPECT_EQ(generator->indications, 0);
  EXPECT_EQ(started.size(), 0);

  storage->Add(roi);
  EXPECT_FALSE(generator->Generate());
  EXPECT_EQ(started.size(), 1);
  EXPECT_TRUE(storage->GetNamedNode("wip image+roi"));
  QSignalSpy finished(generator.get(), &QvrexDataGeneratorBase::GenerationFinished);
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_TRUE(storage->GetNamedNode("result image+roi"));
}

TEST(DataGeneratorBaseWIPNode, IsAnInvisiblePendingHelperAndRefusesNullData)
{
  for (const std::string name : { "WIP_x", "" })
  {
    auto data = vrex::ImageStatisticsContainer::New();
    const auto node = TestGenerator::CreateWIPDataNode(data, name);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetData(), data.GetPointer());
    std::string given;
    EXPECT_EQ(node->GetName(given), !name.empty()) << "an empty name gives a node without a name";
    EXPECT_EQ(given, name);
    // The flag is reused on purpose: after the helper check it is true, so the false expected for
    // "visible" must really have been read from the node.
    bool flag = false;
    EXPECT_TRUE(node->GetBoolProperty("helper object", flag) && flag);
    EXPECT_TRUE(node->GetBoolProperty("visible", flag));
    EXPECT_FALSE(flag);
    // The status is a property of the container, not of the node around it.
    const auto status = data->GetProperty(vrex::STATS_GENERATION_STATUS_PROPERTY_NAME);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->GetValueAsString(), vrex::STATS_GENERATION_STATUS_VALUE_PENDING);
  }
  try
  {
    TestGenerator::CreateWIPDataNode(nullptr, "WIP_x");
    ADD_FAILURE() << "no exception";
  }
  catch (const vrex::Exception& e)
  {
    EXPECT_STREQ(e.what(), "data is nullptr");
  }
}

// Every way a job fails ends as one Error with the framework's prefix,
// passed on as JobError; the placeholder becomes "failed", the pass waits
// for it no longer, and it gets no second job.
TEST_F(DataGeneratorBaseTest, AFailedJobIsReportedAndItsPlaceholderMarkedFailed)
{
  const struct
  {
    Outcome outcome;
    const char* description;
  } cases[] = { { Outcome::ReturnFalse, "the computation said no" },
                { Outcome::ThrowStd, "the computation threw" },
                { Outcome::ThrowOther, "Unknown exception" } };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.description);
    // A placeholder marked failed by the previous case would keep the generator from starting a
    // job for the same pair.
    if (const auto old = storage->GetNamedNode("wip image"))
      storage->Remove(old);
    generator->outcome = c.outcome;
    generator->SetPairs({ { image, nullptr } });
    std::string seenMessage;
    // Both flags start with the opposite of what is expected, so a slot that never ran would be
    // noticed.
    bool seenRunning = false;
    bool seenSuccess = true;
    const auto connection = QObject::connect(generator.get(), &QvrexDataGeneratorBase::JobError, generator.get(),
                                    [&](QString, const QvrexDataGenerationJobBase* job)
                                    {
                                      // Direct: the job waits in its thread meanwhile.
                                      seenMessage = job->GetLastErrorMessage();
                                      seenRunning = job->IsRunning();
                                      seenSuccess = job->GetComputationSuccessFlag();
                                    });
    QSignalSpy errors(generator.get(), &QvrexDataGeneratorBase::JobError);
    QSignalSpy finished(generator.get(), &QvrexDataGeneratorBase::GenerationFinished);
    QSignalSpy started(generator.get(), &QvrexDataGeneratorBase::DataGenerationStarted);
    EXPECT_FALSE(generator->Generate());
    ASSERT_TRUE(finished.wait(20000));
    // The slot refers to variables of this loop pass and must not outlive them.
    QObject::disconnect(connection);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.front().front().toString().toStdString(),
              std::string("Error while running computation. Error description: ") + c.description);
    EXPECT_EQ(seenMessage, c.description);
    EXPECT_TRUE(seenRunning);
    EXPECT_FALSE(seenSuccess);
    const auto placeholder = storage->GetNamedNode("wip image");
    ASSERT_TRUE(placeholder) << "a failure removes no node";
    EXPECT_EQ(GenerationStatusOf(placeholder), vrex::STATS_GENERATION_STATUS_VALUE_BASE_DATA_FAILED);
    EXPECT_FALSE(generator->IsGenerating());
    // The pair has no result, yet the pass counts as complete, because the failed placeholder is
    // no longer waited for.
    EXPECT_TRUE(generator->Generate());
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(finished.size(), 1);
  }
}

TEST_F(DataGeneratorBaseTest, AnExceptionOfAPassReachesTheCallerAndTheNextPassWorks)
{
  generator->SetPairs({ { image, nullptr } });
  generator->throwFor = "image";
  EXPECT_THROW(generator->Generate(), std::runtime_error);
  generator->throwFor.clear();
  QSignalSpy started(generator.get(), &QvrexDataGeneratorBase::DataGenerationStarted);
  // False alone would also be the answer to a nested call. The started job below shows that the
  // exception did not leave the generator stuck inside a pass.
  EXPECT_FALSE(generator->Generate());
  EXPECT_EQ(started.size(), 1);
  QSignalSpy finished(generator.get(), &QvrexDataGeneratorBase::GenerationFinished);
  ASSERT_TRUE(finished.wait(20000));
}

// Passes the generator starts itself (a storage change, stored results) log
// what they throw; the storage's other listeners still get the change, and
// the generator stays usable.
TEST_F(DataGeneratorBaseTest, ExceptionsOfSelfStartedPassesAreLogged)
{
  vrex::testing::RecordingBackend log;
  vrex::testing::ScopedRegistration registration(&log);
  std::vector<const DataNode*> seenAfter;
  // Added after the generator was constructed in SetUp(), to show that a later listener is still
  // reached when the generator's pass throws.
  const vrex::MessageFunctionDelegate1<const DataNode*> after([&](const DataNode* node) { seenAfter.push_back(node); });
  storage->ChangedNodeEvent.AddListener(after);

  generator->SetPairs({ { image, roi } });
  generator->relevant = true;
  generator->throwFor = "image+roi";
  EXPECT_NO_THROW(image->SetStringProperty("changed", "yes"));
  EXPECT_EQ(seenAfter, std::vector<const DataNode*>{ image.GetPointer() });

  // The recheck after stored results.
  generator->throwFor.clear();
  // With relevance off, status changes during the next pass cannot start passes that would add
  // further log entries.
  generator->relevant = false;
  generator->gate = std::make_shared<Gate>();
  EXPECT_FALSE(generator->Generate());
  // Set after the job was started, so the first pass succeeds and only the recheck after storing
  // throws.
  generator->throwFor = "image+roi";
  StoredBatches stored(generator.get());
  generator->gate->Open();
  ASSERT_TRUE(stored.wait());
  storage->ChangedNodeEvent.RemoveListener(after);

  std::vector<std::string> texts;
  for (const auto& record : log.Messages())
    if (record.level == vrex::LogLevel::Error)
    {
      EXPECT_EQ(record.moduleName, "VrexImageStatisticsUI");
      texts.push_back(record.message);
    }
  EXPECT_EQ(texts,
            (std::vector<std::string>{
              "Data generation after a change of the node \"image\" failed for image and ROI roi: no result check for image+roi",
              "Data generation after stored results failed for image and ROI roi: no result check for image+roi" }));

  generator->throwFor.clear();
  // The result was stored before the recheck failed, so nothing has to be computed again.
  EXPECT_TRUE(generator->Generate()) << "the result is there";
}

TEST_F(DataGeneratorBaseTest, DestroyingTheGeneratorWhileAJobRunsEndsQuietly)
{
  // A local reference is needed, since the generator's own one is gone after reset() and the gate
  // must still be opened.
  auto gate = std::make_shared<Gate>();
  generator->gate = gate;
  generator->SetPairs({ { image, nullptr } });
  EXPECT_FALSE(generator->Generate());
  generator.reset();
  gate->Open();
  // The event loop is not running here, so the job must be able to end without anyone answering
  // it.
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(20000));
  QCoreApplication::processEvents();
  EXPECT_FALSE(storage->GetNamedNode("result image"));
  // Destroying the generator does not clean up after it: the placeholder stays in the storage.
  EXPECT_TRUE(storage->GetNamedNode("wip image"));
}
} // namespace
