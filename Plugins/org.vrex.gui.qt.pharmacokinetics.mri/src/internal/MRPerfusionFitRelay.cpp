/*
 * Stands between a running fit job and the perfusion view: while the view exists, each job signal
 * is handed straight to the view's method of the same name. ViewClosed clears m_View; from then on
 * the relay stores the results itself and writes to the log, while progress and status are
 * dropped. An error or a failed storing sets m_Failed, which keeps the closing message from
 * claiming success. The finish signal must come last, since it schedules the relay's deletion.
 */
#include "MRPerfusionFitRelay.h"

#include "MRPerfusionView.h"

#include <vrexPseudoLogStream.h>

#include <QCoreApplication>

#include <exception>
#include <stdexcept>
#include <utility>

namespace
{
  // The record carries this helper's own file and line, so the function argument is what tells
  // where it came from.
  void RelayLog(vrex::LogLevel level, const char* function, const std::string& text)
  {
    vrex::PseudoLogStream(level, __FILE__, __LINE__, function) << text;
  }
} // namespace

// The application object is the Qt parent, so the relay does not die with the view and is deleted
// at the latest with the application.
MRPerfusionFitRelay::MRPerfusionFitRelay(MRPerfusionView* view, vrex::DataStorage* storage, std::string fitName)
  : QObject(QCoreApplication::instance()), m_View(view), m_Storage(storage), m_FitName(std::move(fitName))
{
}

MRPerfusionFitRelay::~MRPerfusionFitRelay() = default;

void MRPerfusionFitRelay::ViewClosed()
{
  m_View = nullptr;
  RelayLog(vrex::LogLevel::Info, "ViewClosed",
           "The DCE MR perfusion view was closed while the fit \"" + m_FitName +
             "\" runs. The fit goes on; its results are stored in the data storage when it ends.");
}

void MRPerfusionFitRelay::OnJobError(QString err)
{
  if (m_View)
  {
    m_View->OnJobError(err);
    return;
  }
  m_Failed = true;
  RelayLog(vrex::LogLevel::Error, "OnJobError",
           "The fit \"" + m_FitName + "\" of the closed DCE MR perfusion view failed: " + err.toStdString());
}

void MRPerfusionFitRelay::OnJobFinished()
{
  if (m_View)
    m_View->OnJobFinished();
  else if (!m_Failed)
    RelayLog(vrex::LogLevel::Info, "OnJobFinished",
             "The fit \"" + m_FitName + "\" of the closed DCE MR perfusion view finished.");
  // Deletion waits for the event loop, so the relay is not destroyed inside its own slot.
  deleteLater();
}

void MRPerfusionFitRelay::OnJobResultsAreAvailable(vrex::modelFit::ModelFitResultNodeVectorType results,
                                                   const ParameterFitBackgroundJob* pJob)
{
  if (m_View)
  {
    m_View->OnJobResultsAreAvailable(results, pJob);
    return;
  }
  // Exceptions end here, because no view is left to report them and they must not pass through
  // Qt's signal delivery.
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
             "The fit \"" + m_FitName + "\" of the closed DCE MR perfusion view stored " +
               std::to_string(results.size() + additional.size()) + " node(s) " + where + ".");
  }
  catch (const std::exception& e)
  {
    m_Failed = true;
    RelayLog(vrex::LogLevel::Error, "OnJobResultsAreAvailable",
             "The results of the fit \"" + m_FitName + "\" of the closed DCE MR perfusion view cannot be stored: " +
               e.what());
  }
}

void MRPerfusionFitRelay::OnJobProgress(double progress)
{
  if (m_View)
    m_View->OnJobProgress(progress);
}

void MRPerfusionFitRelay::OnJobStatusChanged(QString info)
{
  if (m_View)
    m_View->OnJobStatusChanged(info);
}
