#ifndef PARAMETER_FIT_BACKGROUND_JOB_H
#define PARAMETER_FIT_BACKGROUND_JOB_H

#include "vrexModelFitUIExports.h"

#include <vrexDataNode.h>
#include <vrexModelFitInfo.h>
#include <vrexModelFitResultHelper.h>
#include <vrexParameterFitImageGeneratorBase.h>

#include <itkCommand.h>

#include <QObject>
#include <QRunnable>
#include <QString>

#include <cstddef>

/** Runs one prepared model fit away from the GUI thread: Generate() of the fit generator, then the
 * result nodes of its four image tables and the fit information (CreateResultNodeMap), handed over
 * by ResultsAreAvailable. Progress and status texts follow the generator's events. Every failure of
 * the run becomes one Error; Finished() is always the last signal, and no exception leaves the job
 * after its construction.
 *
 * Thread rule: start the job only with QThreadPool::globalInstance()->start(job) (it deletes itself
 * when run() returns) and leave the generator to it until then. Connect ResultsAreAvailable with
 * Qt::BlockingQueuedConnection, so that its slot may still read the job (GetParentNode(),
 * GetAdditionalRelevantNodes()), and the other signals automatically; they are queued and may
 * arrive after the job is gone. Never call run() from the thread of the result's receiver: the
 * blocking result signal would deadlock. The signals' argument types are registered with Qt's
 * meta-type system when the library is loaded, under the names of the declarations below. */
class VREXMODELFITUI_EXPORT ParameterFitBackgroundJob : public QObject, public QRunnable
{
  Q_OBJECT

public:
  using ParentNodeVectorType = vrex::modelFit::ModelFitResultNodeVectorType;

  /** Throws vrex::Exception for a null generator (tested first) or a null fit information. The
   * parent node may be null. */
  ParameterFitBackgroundJob(vrex::ParameterFitImageGeneratorBase* fitGenerator,
                            const vrex::modelFit::ModelFitInfo* fitInfo,
                            vrex::DataNode* parentNode);
  /** As above; the additional nodes come back unchanged through GetAdditionalRelevantNodes(). */
  ParameterFitBackgroundJob(vrex::ParameterFitImageGeneratorBase* fitGenerator,
                            const vrex::modelFit::ModelFitInfo* fitInfo,
                            vrex::DataNode* parentNode,
                            ParentNodeVectorType additionalRelevantNodes);
  ~ParameterFitBackgroundJob() override;

  ParameterFitBackgroundJob(const ParameterFitBackgroundJob&) = delete;
  ParameterFitBackgroundJob& operator=(const ParameterFitBackgroundJob&) = delete;

  /** The node of the fitted input given at construction (may be null). */
  vrex::DataNode* GetParentNode() const;
  ParentNodeVectorType GetAdditionalRelevantNodes() const;
  /** The fit being computed, as given at construction. */
  const vrex::modelFit::ModelFitInfo* GetFitInfo() const;
  /** How many fits of the finished run ended at their start values (the generator's count, valid
   * from ResultsAreAvailable on; 0 before). */
  std::size_t GetNumberOfUnmovedFits() const { return m_Summary.unmovedFits; }
  /** What the finished run fitted (the generator's summary, valid from ResultsAreAvailable on; empty
   * before). */
  const vrex::ParameterFitImageGeneratorBase::FitSummary& GetFitSummary() const { return m_Summary; }

  void run() override;

  /** Observer of every generator event: progress and status signals. */
  void OnFitEvent(itk::Object* caller, const itk::EventObject& event);

Q_SIGNALS:
  void Finished();
  void Error(QString err);
  void ResultsAreAvailable(vrex::modelFit::ModelFitResultNodeVectorType resultMap, const ParameterFitBackgroundJob* pJob);
  void JobProgress(double progress);
  void JobStatusChanged(QString info);

private:
  vrex::ParameterFitImageGeneratorBase::Pointer m_spFitGenerator;
  vrex::modelFit::ModelFitInfo::ConstPointer m_spModelFitInfo;
  vrex::DataNode::Pointer m_spParentNode;
  ParentNodeVectorType m_AdditionalRelevantNodes;
  vrex::modelFit::ModelFitResultNodeVectorType m_Results;
  itk::MemberCommand<ParameterFitBackgroundJob>::Pointer m_spCommand;
  unsigned long m_ObserverID = 0;
  vrex::ParameterFitImageGeneratorBase::FitSummary m_Summary;
};

#endif
