/*
 * Registers the frames of a 4D image with the given algorithm in run() and reports through
 * signals. One ITK command listens to both the algorithm and the frame helper, so the events of
 * both arrive in OnMapConstAlgorithmEvent, which sorts them by type. Inputs and options are read
 * from members when run() starts, so they have to be set before. The algorithm observer is
 * attached on construction and detached at the end of run(), so a job relays algorithm events for
 * one run only.
 */
#include "QvrexFramesRegistrationJob.h"

#include "QvrexAlgorithmEventRelay.h"

#include <crgEventObject.h>
#include <vrexRunningJobs.h>

#include <itkEventObject.h>

#include <exception>
#include <stdexcept>

QvrexFramesRegistrationJob::QvrexFramesRegistrationJob(crg::algorithm::RegistrationAlgorithmBase* algorithm)
  : m_spLoadedAlgorithm(algorithm)
{
  m_MappedName = "Unnamed RegJob";
  m_spCommand = CommandType::New();
  // An ITK member command keeps separate callbacks for const and non-const callers. Both are set,
  // since an event raised on a const object reaches only the second.
  m_spCommand->SetCallbackFunction(this, &QvrexFramesRegistrationJob::OnMapAlgorithmEvent);
  m_spCommand->SetCallbackFunction(this, &QvrexFramesRegistrationJob::OnMapConstAlgorithmEvent);
  if (m_spLoadedAlgorithm.IsNotNull())
  {
    m_ObserverTag = m_spLoadedAlgorithm->AddObserver(crg::events::AlgorithmEvent(), m_spCommand);
    m_ObserverAttached = true;
  }
}

QvrexFramesRegistrationJob::~QvrexFramesRegistrationJob()
{
  // The command holds a bare pointer to this job, so an algorithm that outlives the job must not
  // keep it. run() makes the same call when it ends; this one covers a job that never ran.
  vrex::internal::DetachAlgorithmObserver(m_spLoadedAlgorithm, m_ObserverTag, m_ObserverAttached);
}

const crg::algorithm::RegistrationAlgorithmBase* QvrexFramesRegistrationJob::GetLoadedAlgorithm() const
{
  return m_spLoadedAlgorithm;
}

const vrex::Image* QvrexFramesRegistrationJob::GetTargetDataAsImage() const
{
  return dynamic_cast<const vrex::Image*>(m_spTargetData.GetPointer());
}

void QvrexFramesRegistrationJob::run()
{
  // Listed while it runs, so that a quit can name it and stop it.
  const vrex::RunningJobs::Registration running("the frame registration",
                                                vrex::internal::AlgorithmStopFunction(m_spLoadedAlgorithm));
  try
  {
    if (m_spLoadedAlgorithm.IsNull())
    {
      // Thrown inside the try block so that a missing algorithm ends like other failures: Error,
      // then Finished.
      throw std::invalid_argument("The frame registration job has no algorithm to run.");
    }
    // Kept in a member, and set before the observers are added, because the event callback asks it
    // for the progress.
    m_helper = vrex::TimeFramesRegistrationHelper::New();
    m_helper->Set4DImage(this->GetTargetDataAsImage());
    m_helper->SetTargetMask(m_spTargetMask);
    m_helper->SetAlgorithm(m_spLoadedAlgorithm);
    m_helper->SetIgnoreList(m_IgnoreList);
    m_helper->SetAllowUndefPixels(m_AllowUndefPixels);
    m_helper->SetAllowUnregPixels(m_AllowUnregPixels);
    m_helper->SetErrorValue(m_ErrorValue);
    m_helper->SetPaddingValue(m_PaddingValue);
    m_helper->SetInterpolatorType(m_InterpolatorType);

    // ITK also notifies an observer of events derived from the class it names, so this base class
    // covers a family of events. itk::ProgressEvent is ITK's own and is added separately.
    m_helper->AddObserver(crg::core::EventObject(), m_spCommand);
    m_helper->AddObserver(itk::ProgressEvent(), m_spCommand);

    m_spResult = m_helper->GetRegisteredImage();
    if (m_spResult.IsNull())
    {
      Q_EMIT Error(QStringLiteral("Error. No registration was determined. No results to store."));
    }
    else
    {
      // The job passes itself along, so it must stay alive until a queued receiver has handled the
      // signal.
      Q_EMIT ResultIsAvailable(m_spResult, this);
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

  vrex::internal::DetachAlgorithmObserver(m_spLoadedAlgorithm, m_ObserverTag, m_ObserverAttached);
  // Emitted after success and failure alike, once the algorithm no longer reports to this job.
  Q_EMIT Finished();
}

void QvrexFramesRegistrationJob::OnMapAlgorithmEvent(itk::Object* caller, const itk::EventObject& event)
{
  this->OnMapConstAlgorithmEvent(caller, event);
}

void QvrexFramesRegistrationJob::OnMapConstAlgorithmEvent(const itk::Object*, const itk::EventObject& event)
{
  // The frame helper's own events carry its progress; their comments are not relayed.
  if (dynamic_cast<const itk::ProgressEvent*>(&event) != nullptr)
  {
    Q_EMIT FrameProcessed(m_helper->GetProgress());
  }
  else if (dynamic_cast<const vrex::FrameRegistrationEvent*>(&event) != nullptr)
  {
    Q_EMIT FrameRegistered(m_helper->GetProgress());
  }
  else if (dynamic_cast<const vrex::FrameMappingEvent*>(&event) != nullptr)
  {
    Q_EMIT FrameMapped(m_helper->GetProgress());
  }
  else
  {
    vrex::internal::RelayAlgorithmEvent(*this, m_spLoadedAlgorithm, event);
  }
}
