/*
 * Determines the registration between moving and target data in run() and reports through signals.
 * An observer attached on construction passes the algorithm's events on through
 * RelayAlgorithmEvent while it works. run() refuses unsuitable input, hands data and masks to
 * helpers around the same algorithm and asks for the registration. The outcome goes out as
 * RegResultIsAvailable or Error, followed by Finished.
 */
#include "QvrexRegistrationJob.h"

#include "QvrexAlgorithmEventRelay.h"

#include <vrexCRGAlgorithmHelper.h>
#include <vrexMaskedAlgorithmHelper.h>
#include <vrexRunningJobs.h>

#include <exception>
#include <stdexcept>
#include <tuple>

QvrexRegistrationJob::QvrexRegistrationJob(crg::algorithm::RegistrationAlgorithmBase* algorithm)
  : m_spLoadedAlgorithm(algorithm)
{
  m_spCommand = CommandType::New();
  // Two callbacks for one command: ITK picks by whether the caller is const, and the non-const one
  // simply forwards to the other.
  m_spCommand->SetCallbackFunction(this, &QvrexRegistrationJob::OnMapAlgorithmEvent);
  m_spCommand->SetCallbackFunction(this, &QvrexRegistrationJob::OnMapConstAlgorithmEvent);
  // A null algorithm is accepted here; run() reports it as an error.
  if (m_spLoadedAlgorithm.IsNotNull())
  {
    m_ObserverTag = m_spLoadedAlgorithm->AddObserver(crg::events::AlgorithmEvent(), m_spCommand);
    m_ObserverAttached = true;
  }
}

QvrexRegistrationJob::~QvrexRegistrationJob()
{
  // Needed for a job destroyed without having run: the command points to this object and must not
  // be called after its end.
  vrex::internal::DetachAlgorithmObserver(m_spLoadedAlgorithm, m_ObserverTag, m_ObserverAttached);
}

const crg::algorithm::RegistrationAlgorithmBase* QvrexRegistrationJob::GetLoadedAlgorithm() const
{
  return m_spLoadedAlgorithm;
}

const vrex::Image* QvrexRegistrationJob::GetTargetDataAsImage() const
{
  return dynamic_cast<const vrex::Image*>(m_spTargetData.GetPointer());
}

const vrex::Image* QvrexRegistrationJob::GetMovingDataAsImage() const
{
  // Null if the data is missing or is not an image, for example a point set.
  return dynamic_cast<const vrex::Image*>(m_spMovingData.GetPointer());
}

void QvrexRegistrationJob::run()
{
  // Listed while it runs, so that a quit can name it and stop it.
  const vrex::RunningJobs::Registration running("the registration \"" + m_JobName + "\"",
                                                vrex::internal::AlgorithmStopFunction(m_spLoadedAlgorithm));
  try
  {
    if (m_spLoadedAlgorithm.IsNull())
    {
      // Raised inside the try block, so the listener gets both the message and the closing
      // Finished.
      throw std::invalid_argument("The registration job has no algorithm to run.");
    }
    vrex::CRGAlgorithmHelper helper(m_spLoadedAlgorithm);
    vrex::MaskedAlgorithmHelper maskHelper(m_spLoadedAlgorithm);

    // No algorithm takes a colour image: refused by the node's name before anything is handed over.
    for (const auto& [data, role, name] : { std::make_tuple(m_spMovingData.GetPointer(), "moving image", m_MovingName),
                                            std::make_tuple(m_spTargetData.GetPointer(), "target image", m_TargetName) })
    {
      // A node named "Head" is described as moving image "Head"; without a name the role stands
      // alone. An empty answer means the data is accepted.
      const std::string colour =
        vrex::CRGAlgorithmHelper::ColourImageRefusal(data, name.empty() ? std::string(role) : role + (" \"" + name + "\""));
      if (!colour.empty())
      {
        throw std::invalid_argument(colour);
      }
    }
    helper.SetData(m_spMovingData, m_spTargetData);
    // Masks the algorithm cannot take stay unset; the run goes on without them.
    static_cast<void>(maskHelper.SetMasks(m_spMovingMask, m_spTargetMask));

    m_spResultRegistration = helper.GetRegistration();
    if (m_spResultRegistration.IsNull())
    {
      Q_EMIT Error(QStringLiteral("Error. No registration was determined. No results to store."));
    }
    else
    {
      vrex::CRGRegistrationWrapper::Pointer spWrapper = vrex::CRGRegistrationWrapper::New(m_spResultRegistration);
      // The wrapper travels in a smart pointer, which keeps it alive until a queued receiver takes
      // it. The job itself is passed as a bare pointer and has to live that long by other means.
      Q_EMIT RegResultIsAvailable(spWrapper, this);
    }
  }
  catch (const std::exception& e)
  {
    Q_EMIT Error(QStringLiteral("Error while registering data. Details: ") + QString::fromLatin1(e.what()));
  }
  catch (...)
  {
    Q_EMIT Error(QStringLiteral("Unkown error when registering data."));
  }

  // Detached before Finished goes out, so that a receiver which reuses the algorithm gets no
  // events through this job.
  vrex::internal::DetachAlgorithmObserver(m_spLoadedAlgorithm, m_ObserverTag, m_ObserverAttached);
  Q_EMIT Finished();
}

void QvrexRegistrationJob::OnMapAlgorithmEvent(itk::Object* caller, const itk::EventObject& event)
{
  this->OnMapConstAlgorithmEvent(caller, event);
}

void QvrexRegistrationJob::OnMapConstAlgorithmEvent(const itk::Object*, const itk::EventObject& event)
{
  vrex::internal::RelayAlgorithmEvent(*this, m_spLoadedAlgorithm, event);
}
