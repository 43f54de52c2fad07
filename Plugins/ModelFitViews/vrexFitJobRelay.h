#ifndef VREXFITJOBRELAY_H
#define VREXFITJOBRELAY_H

#include <ParameterFitBackgroundJob.h>

#include <vrexDataStorage.h>
#include <vrexModelFitResultHelper.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <string>

namespace vrex::fitview
{
// The receiver of one fit job of a fitting view. While the view is open it
// hands every signal of the job to the view's slot of the same name
// (OnJobError, OnJobFinished, OnJobResultsAreAvailable, OnJobProgress,
// OnJobStatusChanged). Once the view is closed the fit goes on: the relay
// stores the results (and the job's further nodes) below the job's parent
// node in the view's data storage itself and logs what became of the fit
// (stopped, when the program quits: a quit stops every running fit; a fit
// that fitted no curve stores nothing and is logged as a warning).
// It deletes itself after the job's last signal (Finished). It lives in the
// GUI thread, as a child of the application, so that a fit still running
// at exit cannot hold the job's thread on its blocking result signal. GUI
// thread only.
class FitJobRelay : public QObject
{
  Q_OBJECT

public:
  // viewTitle names the view in the log ("DCE MR perfusion view").
  FitJobRelay(QObject* view, vrex::DataStorage* storage, std::string fitName, std::string viewTitle);
  ~FitJobRelay() override;

  // The view is closing: the relay carries the fit on alone (logged).
  void ViewClosed();

public slots:
  void OnJobError(QString err);
  void OnJobFinished();
  void OnJobResultsAreAvailable(vrex::modelFit::ModelFitResultNodeVectorType results,
                                const ParameterFitBackgroundJob* pJob);
  void OnJobProgress(double progress);
  void OnJobStatusChanged(QString info);

private:
  QPointer<QObject> m_View;
  vrex::DataStorage::Pointer m_Storage;
  std::string m_FitName;
  std::string m_ViewTitle;
  bool m_Failed = false;
};
} // namespace vrex::fitview

#endif
