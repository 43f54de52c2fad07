/*
 * Carries a view that runs registration algorithms from the choice in the algorithm browser to the
 * saved log. A selection comes from the window's selection service, is filtered by
 * IsForeignSelection and reduced to one DLLInfo by TakeAlgorithmSelection; LoadAlgorithm then
 * opens that library. What the loaded algorithm can do is asked by casting it to facet interfaces,
 * which decides on masks, stopping and progress bars. The caller keeps the handle, the algorithm
 * and the widgets and passes them in; the Report functions accept a null log.
 */
#include "QvrexRegistrationRunViewHelper.h"

#include "CoregisBrowserConstants.h"
#include "vrexCRGAlgorithmInfoSelection.h"

#include <crgAlgorithmIdentificationInterface.h>
#include <crgDeploymentDLLAccess.h>
#include <crgIterativeAlgorithmInterface.h>
#include <crgMaskedRegistrationAlgorithmInterface.h>
#include <crgMultiResRegistrationAlgorithmInterface.h>
#include <crgStoppableAlgorithmInterface.h>

#include <orvaneIWorkbenchPartSite.h>
#include <orvaneIWorkbenchWindow.h>
#include <vrexException.h>
#include <vrexPseudoLogStream.h>
#include <vrexStatusBar.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressBar>
#include <QTextEdit>
#include <QWidget>

#include <exception>

namespace
{
// Uses the view's run-time class name as translation context, so each view finds the texts under
// its own class; without a view the context is "QObject".
QString Translated(const QObject* view, const char* text)
{
  return QCoreApplication::translate(view != nullptr ? view->metaObject()->className() : "QObject", text);
}
} // namespace

const QString& QvrexRegistrationRunViewHelper::BrowserPartId()
{
  // Built on the first call rather than at program start, when VIEW_ID might not be initialised
  // yet. The reference stays valid afterwards.
  static const QString id = QString::fromStdString(CoregisBrowserConstants::VIEW_ID);
  return id;
}

// Walks from the view over its site to the window and gives null as soon as one of them is
// missing, so callers test only the result.
orvane::ISelectionService* QvrexRegistrationRunViewHelper::GetSelectionService(const orvane::IWorkbenchPart* view)
{
  if (view == nullptr)
    return nullptr;
  const orvane::IWorkbenchPartSite::Pointer site = view->GetSite();
  if (site.IsNull())
    return nullptr;
  const orvane::IWorkbenchWindow::Pointer window = site->GetWorkbenchWindow();
  return window.IsNull() ? nullptr : window->GetSelectionService();
}

orvane::ISelection::ConstPointer QvrexRegistrationRunViewHelper::ListenToAlgorithmSelections(
  const orvane::IWorkbenchPart* view, orvane::ISelectionListener* listener)
{
  orvane::ISelectionService* service = GetSelectionService(view);
  if (service == nullptr)
    return orvane::ISelection::ConstPointer();
  if (listener != nullptr)
    service->AddSelectionListener(listener);
  // A listener hears only of later changes, so the browser's present selection is handed back for
  // the caller to process itself; otherwise an algorithm chosen earlier would go unnoticed.
  return service->GetSelection(BrowserPartId());
}

void QvrexRegistrationRunViewHelper::StopListening(const orvane::IWorkbenchPart* view,
                                                   orvane::ISelectionListener* listener)
{
  // The service is reached through the view's site again, so this has to run while the view still
  // has its site and window; without them nothing is removed.
  orvane::ISelectionService* service = GetSelectionService(view);
  if (service != nullptr && listener != nullptr)
    service->RemoveSelectionListener(listener);
}

bool QvrexRegistrationRunViewHelper::IsForeignSelection(const orvane::IWorkbenchPart* view,
                                                        const orvane::IWorkbenchPart::Pointer& part,
                                                        const orvane::ISelection::ConstPointer& selection)
{
  // A selection without a part counts as foreign; a null selection never does.
  return selection.IsNotNull() && !(part.IsNotNull() && part == view);
}

// The result tells whether the selection is of the algorithm kind, not whether it holds an
// algorithm: an empty one returns true and leaves info as it was. Of several algorithms the first
// is taken.
bool QvrexRegistrationRunViewHelper::TakeAlgorithmSelection(const orvane::ISelection* selection,
                                                            crg::deployment::DLLInfo::ConstPointer& info)
{
  const auto* algorithmSelection = dynamic_cast<const vrex::CRGAlgorithmInfoSelection*>(selection);
  if (algorithmSelection == nullptr)
    return false;
  const vrex::CRGAlgorithmInfoSelection::InfoVectorType infos = algorithmSelection->GetSelectedAlgorithmInfo();
  if (!infos.empty())
    info = infos.front();
  return true;
}

// Handle and algorithm are replaced together or not at all: both are first made in locals, so
// after a failure the caller still has the previous pair, and error says why. On success error is
// not touched.
bool QvrexRegistrationRunViewHelper::LoadAlgorithm(const crg::deployment::DLLInfo* info,
                                                   crg::deployment::DLLHandle::Pointer& handle,
                                                   AlgorithmPointer& algorithm, QString& error)
{
  if (info == nullptr)
  {
    error = "No valid algorithm is selected. Cannot load algorithm. ABORTING.";
    return false;
  }
  // The deployment reports a missing, changed or invalid library by throwing;
  // nothing of that may leave a Qt slot.
  try
  {
    crg::deployment::DLLHandle::Pointer newHandle = crg::deployment::openDeploymentDLL(info->getLibraryFilePath());
    AlgorithmPointer newAlgorithm = crg::deployment::getRegistrationAlgorithm(newHandle);
    // A library can open without an exception and still give no algorithm, which is a failure too.
    if (newAlgorithm.IsNull())
    {
      error = "Error. Cannot load selected algorithm.";
      return false;
    }
    // The algorithm is replaced before the handle: the old algorithm's code lies in the old
    // library, which must stay open until that algorithm is released.
    algorithm = newAlgorithm;
    handle = newHandle;
    return true;
  }
  catch (const std::exception& e)
  {
    error = QString::fromUtf8(e.what());
  }
  catch (...)
  {
    error = "Error. Cannot load selected algorithm. Unknown error while opening the algorithm library.";
  }
  return false;
}

QString QvrexRegistrationRunViewHelper::SelectedAlgorithmName(const crg::deployment::DLLInfo* info)
{
  if (info == nullptr || info->getAlgorithmUID() == nullptr)
    return QString();
  return QString::fromStdString(info->getAlgorithmUID()->getName());
}

// Tells three cases apart: a red notice for no algorithm, an empty text for one that does not
// identify itself, and otherwise the full UID.
QString QvrexRegistrationRunViewHelper::LoadedAlgorithmText(const crg::algorithm::RegistrationAlgorithmBase* algorithm)
{
  const auto* identification = dynamic_cast<const crg::algorithm::facet::AlgorithmIdentificationInterface*>(algorithm);
  if (algorithm == nullptr)
    return "<font color='red'>no algorithm loaded!</font>";
  if (identification == nullptr || identification->getUID().IsNull())
    return QString();
  return QString::fromStdString(identification->getUID()->toStr());
}

// The facet is a template on the dimensions, so only algorithms that take masks for 3D to 3D
// registration are recognised.
bool QvrexRegistrationRunViewHelper::TakesMasks(const crg::algorithm::RegistrationAlgorithmBase* algorithm)
{
  return dynamic_cast<const crg::algorithm::facet::MaskedRegistrationAlgorithmInterface<3, 3>*>(algorithm) != nullptr;
}

// Having the interface is not enough: the algorithm must also answer that it is stoppable.
bool QvrexRegistrationRunViewHelper::CanStop(const crg::algorithm::RegistrationAlgorithmBase* algorithm)
{
  const auto* stoppable = dynamic_cast<const crg::algorithm::facet::StoppableAlgorithmInterface*>(algorithm);
  return stoppable != nullptr && stoppable->isStoppable();
}

bool QvrexRegistrationRunViewHelper::RequestStop(crg::algorithm::RegistrationAlgorithmBase* algorithm)
{
  if (!CanStop(algorithm))
    return false;
  // CanStop has already made this cast succeed, so the pointer is not null. True means that the
  // stop was requested, not that the algorithm has ended.
  dynamic_cast<crg::algorithm::facet::StoppableAlgorithmInterface*>(algorithm)->stopAlgorithm();
  return true;
}

void QvrexRegistrationRunViewHelper::ReportError(const QString& message, QTextEdit* log)
{
  vrex::StatusBar::GetInstance()->DisplayErrorText(message.toLatin1().constData());
  VREX_ERROR << message.toStdString();
  if (log != nullptr)
    log->append("<font color='red'><b>" + message + "</b></font>");
}

// Sets the bars up for one algorithm; each bar and label may be null. A null algorithm fails both
// casts and is treated like one without iterations and resolution levels.
void QvrexRegistrationRunViewHelper::ConfigureProgressBars(const crg::algorithm::RegistrationAlgorithmBase* algorithm,
                                                           const ProgressBars& bars,
                                                           LevelBarVisibility levelVisibility)
{
  const auto* iterative = dynamic_cast<const crg::algorithm::facet::IterativeAlgorithmInterface*>(algorithm);
  const auto* multiRes = dynamic_cast<const crg::algorithm::facet::MultiResRegistrationAlgorithmInterface*>(algorithm);

  if (bars.iteration != nullptr)
  {
    bars.iteration->setVisible(iterative != nullptr);
    if (iterative != nullptr && iterative->hasMaxIterationCount())
    {
      // Shows percent, value and maximum: iteration 50 of 200 reads "25% (50/200)".
      bars.iteration->setFormat("%p% (%v/%m)");
      bars.iteration->setMaximum(static_cast<int>(iterative->getMaxIterations()));
    }
    else if (iterative != nullptr)
    {
      // Maximum 0 turns the bar into a busy indicator.
      bars.iteration->setFormat("%v");
      bars.iteration->setMaximum(0);
    }
    // Rewinds the bar so that no progress of an earlier run remains.
    bars.iteration->reset();
  }
  if (bars.iterationLabel != nullptr)
    bars.iterationLabel->setVisible(iterative != nullptr);

  const bool showLevel = levelVisibility == LevelBarVisibility::Always || multiRes != nullptr;
  if (bars.level != nullptr)
  {
    bars.level->setVisible(showLevel);
    // An algorithm without resolution levels gets a maximum of 1, since 0 would make the bar a
    // busy indicator.
    bars.level->setMaximum(multiRes != nullptr ? static_cast<int>(multiRes->getResolutionLevels()) : 1);
    bars.level->reset();
  }
  if (bars.levelLabel != nullptr)
    bars.levelLabel->setVisible(showLevel);
}

void QvrexRegistrationRunViewHelper::ReportIteration(QTextEdit* log, QProgressBar* bar, const QString& info,
                                                     bool hasIterationCount, unsigned long currentIteration)
{
  // Without a count the bar stays as it is and only the text is logged. QProgressBar ignores
  // values outside its range, so ConfigureProgressBars has to set the maximum first.
  if (hasIterationCount && bar != nullptr)
    bar->setValue(static_cast<int>(currentIteration));
  if (log != nullptr)
    log->append(info);
}

void QvrexRegistrationRunViewHelper::ReportLevel(QTextEdit* log, QProgressBar* bar, const QString& info,
                                                 bool hasLevelCount, unsigned long currentLevel)
{
  // The same rule for levels: the bar moves only when the caller has a level number.
  if (hasLevelCount && bar != nullptr)
    bar->setValue(static_cast<int>(currentLevel));
  if (log != nullptr)
    log->append("<b><font color='green'>" + info + "</font></b>");
}

void QvrexRegistrationRunViewHelper::ReportStatus(QTextEdit* log, const QString& info)
{
  if (log != nullptr)
    log->append("<b><font color='blue'>" + info + " </font></b>");
}

void QvrexRegistrationRunViewHelper::ReportInfo(QTextEdit* log, const QString& info)
{
  if (log != nullptr)
    log->append("<font color='gray'><i>" + info + "</i></font>");
}

QString QvrexRegistrationRunViewHelper::SuggestedLogFileName(const QObject* view)
{
  // The time format has no colons, which Windows does not allow in file names. Prefix, format and
  // suffix are all translatable, so a translation must keep them fit for a file name.
  return Translated(view, "registration_log_") +
         QDateTime::currentDateTime().toString(Translated(view, "yyyy-MM-dd_hh-mm-ss")) + Translated(view, ".txt");
}

// Replaces an existing file and writes the text as UTF-8 with a closing line break. A file that
// cannot be opened raises an exception, which SaveLog catches.
void QvrexRegistrationRunViewHelper::WriteLogFile(const QString& path, const QString& text)
{
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    vrexThrow() << "Cannot open or create specified file to save. File path: " << path.toStdString();
  file.write(text.toUtf8());
  file.write("\n");
  file.close();
}

bool QvrexRegistrationRunViewHelper::SaveLog(const QObject* view, QTextEdit* log)
{
  const QString path = QFileDialog::getSaveFileName(nullptr, Translated(view, "Save registration log"),
                                                    SuggestedLogFileName(view), Translated(view, "Text files (*.txt)"));
  // A cancelled dialog returns an empty path, so cancelling also brings up the message and gives
  // false.
  if (path.isEmpty())
  {
    QMessageBox::critical(nullptr, Translated(view, "No file selected!"),
                          Translated(view, "Cannot save registration log file. Please selected a file."));
    return false;
  }
  try
  {
    // The plain text leaves out the colours and fonts of the log entries; a null log gives a file
    // with just a line break.
    WriteLogFile(path, log != nullptr ? log->toPlainText() : QString());
  }
  catch (const std::exception& e)
  {
    // The failure is appended to the same log, so it is part of the text when saving is tried
    // again.
    ReportError(QString::fromUtf8(e.what()), log);
    return false;
  }
  return true;
}
