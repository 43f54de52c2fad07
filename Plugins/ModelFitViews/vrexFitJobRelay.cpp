/*
 * Passes the signals of a background fit to the open fitting view, or deals with them itself once
 * that view is closed. The view pointer is the switch: the slots test it on arrival, and
 * ViewClosed clears it. The failure flag links the slots, so that OnJobFinished does not log a
 * success after a fit that failed, was stopped or fitted nothing. OnJobFinished has to come last,
 * because it schedules the deletion of the relay.
 */
#include "vrexFitJobRelay.h"

#include "vrexFittingViewSupport.h"

#include <vrexPseudoLogStream.h>
#include <vrexRunningJobs.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <exception>
#include <stdexcept>
#include <utility>

namespace vrex::fitview
{
namespace
{
  // The slot name comes from the caller, so that the log entry names the slot and not this helper.
  void RelayLog(vrex::LogLevel level, const char* function, const std::string& text)
  {
    vrex::PseudoLogStream(level, __FILE__, __LINE__, function) << text;
  }
} // namespace

FitJobRelay::FitJobRelay(QObject* view, vrex::DataStorage* storage, std::string fitName, std::string viewTitle)
  : QObject(QCoreApplication::instance())
  , m_View(view)
  , m_Storage(storage)
  , m_FitName(std::move(fitName))
  , m_ViewTitle(std::move(viewTitle))
{
}

FitJobRelay::~FitJobRelay() = default;

void FitJobRelay::ViewClosed()
{
  // QPointer clears itself when the view object is destroyed; clearing it here makes the following
  // signals take the closed-view path from this moment on.
  m_View = nullptr;
  // A quit asks every running job to stop before the views close: the fit
  // ends at the next voxel and leaves nothing.
  if (vrex::RunningJobs::IsStopping())
    RelayLog(vrex::LogLevel::Info, "ViewClosed",
             "The " + m_ViewTitle + " was closed while the fit \"" + m_FitName +
               "\" runs. The program quits: the fit is stopped and its results are dropped.");
  else
    RelayLog(vrex::LogLevel::Info, "ViewClosed",
             "The " + m_ViewTitle + " was closed while the fit \"" + m_FitName +
               "\" runs. The fit goes on; its results are stored in the data storage when it ends.");
}

void FitJobRelay::OnJobError(QString err)
{
  // During a quit the error is the stop the quit asked for, whether or not the view is still open.
  if (vrex::RunningJobs::IsStopping())
  {
    // Keeps OnJobFinished from logging this fit as finished when the view is closed.
    m_Failed = true;
    const std::string text = "The fit \"" + m_FitName + "\" of the " + m_ViewTitle +
                             " was stopped between voxels because the program quits; nothing of it was stored.";
    RelayLog(vrex::LogLevel::Info, "OnJobError", text);
    if (m_View)
      QMetaObject::invokeMethod(m_View, "OnJobStatusChanged", Qt::DirectConnection,
                                Q_ARG(QString, QString::fromStdString(text)));
    return;
  }
  if (m_View)
  {
    // The slot is looked up by name, so the view can be a plain QObject. The direct call returns
    // after the view has dealt with the signal.
    QMetaObject::invokeMethod(m_View, "OnJobError", Qt::DirectConnection, Q_ARG(QString, err));
    return;
  }
  m_Failed = true;
  RelayLog(vrex::LogLevel::Error, "OnJobError",
           "The fit \"" + m_FitName + "\" of the closed " + m_ViewTitle + " failed: " + err.toStdString());
}

void FitJobRelay::OnJobFinished()
{
  if (m_View)
    QMetaObject::invokeMethod(m_View, "OnJobFinished", Qt::DirectConnection);
  else if (!m_Failed)
    RelayLog(vrex::LogLevel::Info, "OnJobFinished",
             "The fit \"" + m_FitName + "\" of the closed " + m_ViewTitle + " finished.");
  // Deletion waits for the event loop, because the relay is still inside its own slot here.
  deleteLater();
}

void FitJobRelay::OnJobResultsAreAvailable(vrex::modelFit::ModelFitResultNodeVectorType results,
                                           const ParameterFitBackgroundJob* pJob)
{
  if (m_View)
  {
    // StartFitJob connects this signal as blocking: the job waits until the slot returns. The
    // direct call keeps the view's use of pJob inside that wait; a queued call would not.
    QMetaObject::invokeMethod(m_View, "OnJobResultsAreAvailable", Qt::DirectConnection,
                              Q_ARG(vrex::modelFit::ModelFitResultNodeVectorType, results),
                              Q_ARG(const ParameterFitBackgroundJob*, pJob));
    return;
  }
  // Asked before anything is stored, so that maps without a fitted value do not reach the data
  // storage.
  const QString nothingFitted = NothingFittedText(pJob);
  if (!nothingFitted.isEmpty())
  {
    // Its end is this warning, not a finished fit.
    m_Failed = true;
    RelayLog(vrex::LogLevel::Warn, "OnJobResultsAreAvailable",
             "The fit \"" + m_FitName + "\" of the closed " + m_ViewTitle + ": " + nothingFitted.toStdString());
    return;
  }
  // Exceptions end here as a log entry, since they must not travel through Qt's signal delivery.
  try
  {
    if (m_Storage.IsNull())
      throw std::runtime_error("there is no data storage");
    vrex::DataNode::Pointer parent = pJob->GetParentNode();
    std::string where = parent.IsNotNull() ? "below \"" + parent->GetName() + "\"" : "at the top level";
    if (parent.IsNotNull() && !m_Storage->Exists(parent))
    {
      // The storage refuses a parent it does not hold; the results must not get lost.
      parent = nullptr;
      where = "at the top level (the fitted node is no longer in the data storage)";
    }
    vrex::modelFit::StoreResultsInDataStorage(m_Storage, results, parent);
    const auto additional = pJob->GetAdditionalRelevantNodes();
    if (!additional.empty())
      vrex::modelFit::StoreResultsInDataStorage(m_Storage, additional, parent);
    RelayLog(vrex::LogLevel::Info, "OnJobResultsAreAvailable",
             "The fit \"" + m_FitName + "\" of the closed " + m_ViewTitle + " stored " +
               std::to_string(results.size() + additional.size()) + " node(s) " + where + ".");
    // Reached after storing has succeeded; the notes qualify results that are in the storage.
    for (const QString& note : FitNotes(pJob))
      RelayLog(vrex::LogLevel::Warn, "OnJobResultsAreAvailable",
               "The fit \"" + m_FitName + "\" of the closed " + m_ViewTitle + ": " + note.toStdString());
  }
  catch (const std::exception& e)
  {
    m_Failed = true;
    RelayLog(vrex::LogLevel::Error, "OnJobResultsAreAvailable",
             "The results of the fit \"" + m_FitName + "\" of the closed " + m_ViewTitle + " cannot be stored: " +
               e.what());
  }
}

void FitJobRelay::OnJobProgress(double progress)
{
  // Without a view, progress and status texts are dropped, as there is no one to show them to.
  if (m_View)
    QMetaObject::invokeMethod(m_View, "OnJobProgress", Qt::DirectConnection, Q_ARG(double, progress));
}

void FitJobRelay::OnJobStatusChanged(QString info)
{
  if (m_View)
    QMetaObject::invokeMethod(m_View, "OnJobStatusChanged", Qt::DirectConnection, Q_ARG(QString, info));
}
} // namespace vrex::fitview
