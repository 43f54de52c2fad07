#ifndef DESCRIPTION_PARAMETER_BACKGROUND_JOB_H
#define DESCRIPTION_PARAMETER_BACKGROUND_JOB_H

#include "vrexPharmacokineticsUIExports.h"

#include <vrexDataNode.h>
#include <vrexDescriptionParameterImageGeneratorBase.h>
#include <vrexModelFitResultHelper.h>

#include <itkCommand.h>

#include <QObject>
#include <QRunnable>
#include <QString>

/** Computes curve description parameter images (Generate() of a description generator) away from
 * the GUI thread and hands them over as one visible node per parameter, named by it, through
 * ResultsAreAvailable. Progress and status texts follow the generator's events. Every failure of
 * the run becomes one Error; Finished() is always the last signal, and no exception leaves the job
 * after its construction. Several jobs may run side by side, each on a generator of its own.
 *
 * Thread rule: start the job only with QThreadPool::globalInstance()->start(job) (it deletes itself
 * when run() returns) and leave the generator to it until then. Connect ResultsAreAvailable with
 * Qt::BlockingQueuedConnection, so that its slot may still read GetParentNode(), and the other
 * signals automatically; they are queued and may arrive after the job is gone. Never call run()
 * from the thread of the result's receiver: the blocking result signal would deadlock. The
 * signals' argument types are registered with Qt's meta-type system when the library is loaded,
 * under the names of the declarations below. */
class VREXPHARMACOKINETICSUI_EXPORT DescriptionParameterBackgroundJob : public QObject, public QRunnable
{
  Q_OBJECT

public:
  using ParameterImageMapType = vrex::DescriptionParameterImageGeneratorBase::ParameterImageMapType;

  /** Throws vrex::Exception for a null generator. The parent node may be null. */
  DescriptionParameterBackgroundJob(vrex::DescriptionParameterImageGeneratorBase* generator,
                                    vrex::DataNode* parentNode = nullptr);
  ~DescriptionParameterBackgroundJob() override;

  DescriptionParameterBackgroundJob(const DescriptionParameterBackgroundJob&) = delete;
  DescriptionParameterBackgroundJob& operator=(const DescriptionParameterBackgroundJob&) = delete;

  /** The node of the input image given at construction (may be null). */
  vrex::DataNode* GetParentNode() const;

  void run() override;

  /** Observer of every generator event: progress and status signals. */
  void OnComputeEvent(itk::Object* caller, const itk::EventObject& event);

Q_SIGNALS:
  void Finished();
  void Error(QString err);
  void ResultsAreAvailable(vrex::modelFit::ModelFitResultNodeVectorType resultMap,
                           const DescriptionParameterBackgroundJob* pJob);
  void JobProgress(double progress);
  void JobStatusChanged(QString info);

protected:
  /** One node per image in ascending name order: the image as data, the name as node name,
   * "visible" on. Throws vrex::Exception for a null image (naming its parameter). */
  vrex::modelFit::ModelFitResultNodeVectorType CreateResultNodes(const ParameterImageMapType& paramimages);

private:
  vrex::DescriptionParameterImageGeneratorBase::Pointer m_spGenerator;
  vrex::DataNode::Pointer m_spParentNode;
  vrex::modelFit::ModelFitResultNodeVectorType m_Results;
  itk::MemberCommand<DescriptionParameterBackgroundJob>::Pointer m_spCommand;
  unsigned long m_ObserverID = 0;
};

#endif
