/*
 * Runs one curve description as a pool task. The constructor hooks an observer onto the generator,
 * so that while run() is inside Generate() the generator's events come back through OnComputeEvent
 * and leave as progress and status signals. run() then turns the images into nodes and emits them,
 * all inside RunGuarded, which also gets the error texts. The destructor takes the observer off
 * again.
 */
#include "DescriptionParameterBackgroundJob.h"

#include <vrexRunningJobs.h>

#include "vrexBackgroundJobProtocol.h"

#include <vrexException.h>

namespace
{
  // Used in the member initializer list, so a null generator throws before the constructor body
  // calls AddObserver through it.
  vrex::DescriptionParameterImageGeneratorBase* CheckedGenerator(vrex::DescriptionParameterImageGeneratorBase* generator)
  {
    if (generator == nullptr)
    {
      vrexThrow() << "Cannot create description parameter background job. Passed fit generator is NULL.";
    }
    return generator;
  }

  // The queued signals carry these types; registered when the library is loaded, under the
  // spelling of the signal declarations (the model-fit UI library registers the result vector
  // under the same name; whichever comes second leaves it).
  struct DescriptionJobMetaTypeRegistration
  {
    DescriptionJobMetaTypeRegistration()
    {
      using vrex::backgroundJob::RegisterMetaTypeOnce;
      RegisterMetaTypeOnce<vrex::modelFit::ModelFitResultNodeVectorType>("vrex::modelFit::ModelFitResultNodeVectorType");
      RegisterMetaTypeOnce<const DescriptionParameterBackgroundJob*>("const DescriptionParameterBackgroundJob*");
    }
  };

  const DescriptionJobMetaTypeRegistration registrationAtLoad;
} // namespace

DescriptionParameterBackgroundJob::DescriptionParameterBackgroundJob(
  vrex::DescriptionParameterImageGeneratorBase* generator, vrex::DataNode* parentNode)
  : m_spGenerator(CheckedGenerator(generator))
  , m_spParentNode(parentNode)
{
  setAutoDelete(true);
  m_spCommand = itk::MemberCommand<DescriptionParameterBackgroundJob>::New();
  m_spCommand->SetCallbackFunction(this, &DescriptionParameterBackgroundJob::OnComputeEvent);
  // The command holds a plain pointer to this job; the ID is kept so that the destructor can
  // remove exactly this observer.
  m_ObserverID = m_spGenerator->AddObserver(itk::AnyEvent(), m_spCommand);
}

DescriptionParameterBackgroundJob::~DescriptionParameterBackgroundJob()
{
  // The generator may outlive the job when someone else also holds it; an observer left behind
  // would call into a deleted object.
  m_spGenerator->RemoveObserver(m_ObserverID);
}

vrex::DataNode* DescriptionParameterBackgroundJob::GetParentNode() const
{
  return m_spParentNode;
}

void DescriptionParameterBackgroundJob::OnComputeEvent(itk::Object* caller, const itk::EventObject& event)
{
  static constexpr vrex::backgroundJob::EventTexts texts = { "Initializing description parameter generator",
                                                             "Started parameter computation process.",
                                                             "Finished parameter computation process." };
  vrex::backgroundJob::ForwardGeneratorEvent<vrex::DescriptionParameterImageGeneratorBase>(this, caller, event, texts);
}

vrex::modelFit::ModelFitResultNodeVectorType DescriptionParameterBackgroundJob::CreateResultNodes(
  const ParameterImageMapType& paramimages)
{
  vrex::modelFit::ModelFitResultNodeVectorType results;
  for (const auto& [name, image] : paramimages)
  {
    // One null image gives up the whole run: the nodes built so far are dropped with the local
    // vector.
    if (image.IsNull())
    {
      vrexThrow() << "Cannot generate result node. Passed parameterImage is null. parameter name: " << name;
    }
    auto node = vrex::DataNode::New();
    node->SetData(image);
    node->SetName(name);
    node->SetVisibility(true);
    results.push_back(node);
  }
  return results;
}

void DescriptionParameterBackgroundJob::run()
{
  // Listed while it runs, so that a quit can name it; it cannot be stopped
  // halfway.
  const vrex::RunningJobs::Registration running("the perfusion curve description", {});
  vrex::backgroundJob::RunGuarded(
    this,
    [this]() {
      Q_EMIT JobStatusChanged(QStringLiteral("Started session..."));
      m_spGenerator->Generate();
      Q_EMIT JobStatusChanged(QStringLiteral("Generate result nodes."));
      // Assigned only when every node was made; if CreateResultNodes throws, the result signal
      // below is skipped too.
      m_Results = CreateResultNodes(m_spGenerator->GetParameterImages());
      Q_EMIT ResultsAreAvailable(m_Results, this);
    },
    "Error while processing data. Details: ", "Unkown error when processing the data.");
}
