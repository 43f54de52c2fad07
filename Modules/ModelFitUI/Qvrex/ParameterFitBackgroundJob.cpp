/*
 * Runs a prepared fit on a pool thread and reports it through Qt signals. The constructor checks
 * its inputs and hangs an observer on the generator, so that events raised during Generate() reach
 * OnFitEvent and leave as progress and status signals. run() registers the fit as stoppable, then
 * generates, stores the summary, builds the result nodes and hands them over, all inside
 * RunGuarded. The generator is shared by the observer, the stop callback and run(), and the
 * destructor has to detach the observer again.
 */
#include "ParameterFitBackgroundJob.h"

#include <vrexRunningJobs.h>

#include "shared/vrexBackgroundJobProtocol.h"

#include <vrexException.h>

#include <utility>

namespace
{
  // Called from the initializer list, so both pointers are tested before any member is set and
  // before the observer is attached. A throw here therefore leaves nothing to undo on the
  // generator.
  vrex::ParameterFitImageGeneratorBase* CheckedGenerator(vrex::ParameterFitImageGeneratorBase* generator,
                                                         const vrex::modelFit::ModelFitInfo* fitInfo)
  {
    if (generator == nullptr)
    {
      vrexThrow() << "Cannot create parameter fit background job. Passed fit generator is NULL.";
    }
    if (fitInfo == nullptr)
    {
      vrexThrow() << "Cannot create parameter fit background job. Passed model traits interface is NULL.";
    }
    return generator;
  }
} // namespace

ParameterFitBackgroundJob::ParameterFitBackgroundJob(vrex::ParameterFitImageGeneratorBase* fitGenerator,
                                                     const vrex::modelFit::ModelFitInfo* fitInfo,
                                                     vrex::DataNode* parentNode)
  : ParameterFitBackgroundJob(fitGenerator, fitInfo, parentNode, {})
{
}

ParameterFitBackgroundJob::ParameterFitBackgroundJob(vrex::ParameterFitImageGeneratorBase* fitGenerator,
                                                     const vrex::modelFit::ModelFitInfo* fitInfo,
                                                     vrex::DataNode* parentNode,
                                                     ParentNodeVectorType additionalRelevantNodes)
  : m_spFitGenerator(CheckedGenerator(fitGenerator, fitInfo))
  , m_spModelFitInfo(fitInfo)
  , m_spParentNode(parentNode)
  , m_AdditionalRelevantNodes(std::move(additionalRelevantNodes))
{
  setAutoDelete(true);
  m_spCommand = itk::MemberCommand<ParameterFitBackgroundJob>::New();
  m_spCommand->SetCallbackFunction(this, &ParameterFitBackgroundJob::OnFitEvent);
  // The command calls back through a plain pointer to this job. The returned id is kept because
  // the destructor needs it to remove exactly this observer; a generator that outlives the job
  // would otherwise call into a deleted object.
  m_ObserverID = m_spFitGenerator->AddObserver(itk::AnyEvent(), m_spCommand);
}

ParameterFitBackgroundJob::~ParameterFitBackgroundJob()
{
  m_spFitGenerator->RemoveObserver(m_ObserverID);
}

vrex::DataNode* ParameterFitBackgroundJob::GetParentNode() const
{
  return m_spParentNode;
}

ParameterFitBackgroundJob::ParentNodeVectorType ParameterFitBackgroundJob::GetAdditionalRelevantNodes() const
{
  return m_AdditionalRelevantNodes;
}

const vrex::modelFit::ModelFitInfo* ParameterFitBackgroundJob::GetFitInfo() const
{
  return m_spModelFitInfo;
}

void ParameterFitBackgroundJob::OnFitEvent(itk::Object* caller, const itk::EventObject& event)
{
  // The texts are positional: initializing, started, finished. ITK calls observers synchronously,
  // so this runs in the thread in which the generator raises the event, not in the thread that
  // created the job.
  static constexpr vrex::backgroundJob::EventTexts texts = {
    "Initializing parameter fit generator", "Started fitting process.", "Finished fitting process."
  };
  vrex::backgroundJob::ForwardGeneratorEvent<vrex::ParameterFitImageGeneratorBase>(this, caller, event, texts);
}

void ParameterFitBackgroundJob::run()
{
  // Listed while it runs, so that a quit can name the fit and stop it.
  const vrex::ParameterFitImageGeneratorBase::Pointer generator = m_spFitGenerator;
  // The callback captures its own smart pointer instead of this, so a stop request can reach the
  // generator without touching the job. The registration is a local of run() and so lasts until
  // RunGuarded has returned.
  const vrex::RunningJobs::Registration running("the fit \"" + m_spModelFitInfo->fitName + "\"",
                                                [generator]() { generator->RequestStop(); });
  vrex::backgroundJob::RunGuarded(
    this,
    [this]() {
      Q_EMIT JobStatusChanged(QStringLiteral("Started fit session.Generate UID: ") +
                              QString::fromStdString(m_spModelFitInfo->uid));
      m_spFitGenerator->Generate();
      // Stored before ResultsAreAvailable is emitted, because its receiver may read
      // GetFitSummary() and GetNumberOfUnmovedFits() from the job.
      m_Summary = m_spFitGenerator->GetFitSummary();
      Q_EMIT JobStatusChanged(QStringLiteral("Generate result nodes."));
      m_Results = vrex::modelFit::CreateResultNodeMap(m_spFitGenerator->GetParameterImages(),
                                                      m_spFitGenerator->GetDerivedParameterImages(),
                                                      m_spFitGenerator->GetCriterionImages(),
                                                      m_spFitGenerator->GetEvaluationParameterImages(),
                                                      m_spModelFitInfo);
      Q_EMIT ResultsAreAvailable(m_Results, this);
    },
    "Error while fitting data. Details: ", "Unkown error when fitting the data.");
}
