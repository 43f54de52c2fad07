#ifndef QVREXREGISTRATIONRUNVIEWHELPER_H
#define QVREXREGISTRATIONRUNVIEWHELPER_H

#include "org_vrex_coregis_core_helper_Export.h"

#include <crgDeploymentDLLHandle.h>
#include <crgDeploymentDLLInfo.h>
#include <crgRegistrationAlgorithmBase.h>

#include <orvaneISelection.h>
#include <orvaneISelectionListener.h>
#include <orvaneISelectionService.h>
#include <orvaneIWorkbenchPart.h>

#include <QString>

class QLabel;
class QObject;
class QProgressBar;
class QTextEdit;
class QWidget;

// What the registration run views (the algorithm control view and the frame
// correction view) do alike, written once:
// - following the algorithm browser: listening to the window's selection
//   service, filtering the calls, taking the first record of a
//   vrex::CRGAlgorithmInfoSelection, and taking over the browser's current
//   selection when the view opens;
// - loading the selected algorithm through the deployment with every
//   failure caught and turned into a text;
// - the error report: status bar, toolkit log and the view's log panel;
// - the progress bars and the log lines of a running registration;
// - saving the view's log to a text file.
// Stateless: every function works on what it is given, and the view keeps
// its own members. GUI thread only.
class ORG_VREX_COREGIS_CORE_HELPER_EXPORT QvrexRegistrationRunViewHelper
{
public:
  using AlgorithmPointer = crg::algorithm::RegistrationAlgorithmBase::Pointer;

  QvrexRegistrationRunViewHelper() = delete;

  // --- Following the algorithm browser

  // The id of the browser's part, whose current selection a view takes over when it opens.
  static const QString& BrowserPartId();
  // The selection service of the view's window; null when the site or its window is gone.
  static orvane::ISelectionService* GetSelectionService(const orvane::IWorkbenchPart* view);
  // Adds the listener for the selections of every part and answers the
  // browser's current selection (null when it has none or there is no
  // service), to be handed to the view's own update.
  static orvane::ISelection::ConstPointer ListenToAlgorithmSelections(const orvane::IWorkbenchPart* view,
                                                                      orvane::ISelectionListener* listener);
  // Removes the listener from the window's service, when there still is one.
  static void StopListening(const orvane::IWorkbenchPart* view, orvane::ISelectionListener* listener);
  // Whether a selection-changed call is one the view takes in: false for a
  // null selection and for a selection the view itself sent.
  static bool IsForeignSelection(const orvane::IWorkbenchPart* view, const orvane::IWorkbenchPart::Pointer& part,
                                 const orvane::ISelection::ConstPointer& selection);
  // False, leaving info as it is, for a null selection or one that is no
  // vrex::CRGAlgorithmInfoSelection. Otherwise the first record, when the
  // selection holds one, replaces info (further records are ignored; an
  // empty selection keeps the earlier record) and the answer is true: the
  // view then shows info again.
  static bool TakeAlgorithmSelection(const orvane::ISelection* selection, crg::deployment::DLLInfo::ConstPointer& info);

  // --- Loading

  // Opens the record's library and creates an algorithm of it. True with
  // handle and algorithm set; false with error set and both left as they
  // were: "No valid algorithm is selected. Cannot load algorithm. ABORTING."
  // without record, the text of the deployment's exception (std::exception::what,
  // for example a library removed since the scan), "Error. Cannot load
  // selected algorithm." for a null instance, and a fixed text for any other
  // exception. The caller replaces its algorithm first, then its handle;
  // libraries are never closed, so the code of an algorithm a job still
  // holds stays in the process.
  static bool LoadAlgorithm(const crg::deployment::DLLInfo* info, crg::deployment::DLLHandle::Pointer& handle,
                            AlgorithmPointer& algorithm, QString& error);
  // The name part of the record's algorithm UID; empty without record.
  static QString SelectedAlgorithmName(const crg::deployment::DLLInfo* info);
  // The algorithm's full UID string (namespace, name, version and build tag
  // joined by "::"), or the red "no algorithm loaded!" without algorithm.
  static QString LoadedAlgorithmText(const crg::algorithm::RegistrationAlgorithmBase* algorithm);
  // Whether the algorithm takes masks for 3D moving and 3D target data.
  static bool TakesMasks(const crg::algorithm::RegistrationAlgorithmBase* algorithm);
  // Whether the algorithm is stoppable and a stop request would be taken now.
  static bool CanStop(const crg::algorithm::RegistrationAlgorithmBase* algorithm);
  // Sends the stop request when CanStop; answers whether it was sent.
  static bool RequestStop(crg::algorithm::RegistrationAlgorithmBase* algorithm);

  // --- Errors

  // The status bar shows the message as error text (Latin-1), the toolkit
  // log records it at error level (UTF-8) and the log panel, when given,
  // appends it as a red bold line.
  static void ReportError(const QString& message, QTextEdit* log);

  // --- Progress bars and run log

  enum class LevelBarVisibility
  {
    FollowsFacet, // shown only for multi-resolution algorithms
    Always
  };
  struct ProgressBars
  {
    QProgressBar* iteration = nullptr;
    QWidget* iterationLabel = nullptr;
    QProgressBar* level = nullptr;
    QWidget* levelLabel = nullptr;
  };
  // The iteration bar (and its label) is shown for iterative algorithms only:
  // format "%p% (%v/%m)" up to the maximum iteration count, or a busy bar
  // "%v" (maximum 0) when the algorithm knows no maximum. The level bar goes
  // up to the algorithm's resolution levels, else 1. Both bars are reset.
  static void ConfigureProgressBars(const crg::algorithm::RegistrationAlgorithmBase* algorithm,
                                    const ProgressBars& bars, LevelBarVisibility levelVisibility);
  // The iteration report: the bar takes the iteration when the count is
  // known; the log appends the text unchanged.
  static void ReportIteration(QTextEdit* log, QProgressBar* bar, const QString& info, bool hasIterationCount,
                              unsigned long currentIteration);
  // The level report: the bar takes the level when the count is known; the
  // log appends the text in bold green.
  static void ReportLevel(QTextEdit* log, QProgressBar* bar, const QString& info, bool hasLevelCount,
                          unsigned long currentLevel);
  // Status reports in bold blue, information reports in grey italics.
  static void ReportStatus(QTextEdit* log, const QString& info);
  static void ReportInfo(QTextEdit* log, const QString& info);

  // --- Saving the log

  // "registration_log_" + the local date and time "yyyy-MM-dd_hh-mm-ss" +
  // ".txt", the pieces translated in the context of the view's class.
  static QString SuggestedLogFileName(const QObject* view);
  // Writes text as UTF-8 and a line feed, replacing an existing file.
  // Throws vrex::Exception "Cannot open or create specified file to save.
  // File path: " + path when the file cannot be opened; nothing is written then.
  static void WriteLogFile(const QString& path, const QString& text);
  // Asks for a file with the save dialog (no parent, "Save registration
  // log", the suggested name, "Text files (*.txt)"). Cancelled: the critical
  // message box "No file selected!"; a file that cannot be written: the
  // exception's message through ReportError. The log never changes. True
  // when the file was written.
  static bool SaveLog(const QObject* view, QTextEdit* log);
};

#endif
