#ifndef QVREX_FRAMES_REGISTRATION_JOB_H
#define QVREX_FRAMES_REGISTRATION_JOB_H

#include "QvrexMappingJobSettings.h"
#include "vrexCoregisRegistrationUIExports.h"

#include <vrexTimeFramesRegistrationHelper.h>

#include <crgRegistrationAlgorithmBase.h>
#include <vrexBaseData.h>
#include <vrexImage.h>

#include <itkCommand.h>

#include <QObject>
#include <QRunnable>
#include <QString>

#include <string>
#include <vector>

/** Corrects the motion of a dynamic image away from the GUI thread: every frame but frame 0 and
 * the ignored ones is registered onto frame 0 with one algorithm and mapped into frame 0's
 * geometry with the inherited mapping settings (m_MappedName is the run's name, read by the
 * receiver). Relays the algorithm's events like the registration job and reports the progress
 * of every frame step.
 *
 * Thread rule: start the job only with QThreadPool::globalInstance()->start(job); the pool
 * deletes it when run() returns, and every signal is emitted from the pool thread. Connect
 * ResultIsAvailable with Qt::BlockingQueuedConnection (the slot may then read the job's fields
 * through the job pointer while the job still exists) and every other signal automatically. Never
 * call run() from the thread of the result's receiver: the blocking result signal would deadlock.
 * Fill the fields before the start and leave them alone afterwards. */
class VREXCOREGISREGISTRATIONUI_EXPORT QvrexFramesRegistrationJob : public QObject,
                                                                    public QRunnable,
                                                                    public QvrexMappingJobSettings
{
  Q_OBJECT

public:
  using IgnoreListType = vrex::TimeFramesRegistrationHelper::IgnoreListType;

  /** Observes the algorithm's events until the job is destroyed. A null algorithm is accepted;
   * such a job reports an error when run. */
  explicit QvrexFramesRegistrationJob(crg::algorithm::RegistrationAlgorithmBase* algorithm);
  ~QvrexFramesRegistrationJob() override;

  QvrexFramesRegistrationJob(const QvrexFramesRegistrationJob&) = delete;
  QvrexFramesRegistrationJob& operator=(const QvrexFramesRegistrationJob&) = delete;

  /** The dynamic image to correct (anything but an image counts as none). */
  vrex::BaseData::ConstPointer m_spTargetData;
  vrex::Image::ConstPointer m_spTargetMask;
  /** Indices of the frames that are left as they are. */
  IgnoreListType m_IgnoreList;
  std::string m_TargetDataUID = "Missing target UID";
  std::string m_TargetMaskDataUID;

  const crg::algorithm::RegistrationAlgorithmBase* GetLoadedAlgorithm() const;
  const vrex::Image* GetTargetDataAsImage() const;

  /** Registers and maps the frames and emits the corrected image or one Error, then Finished().
   * No exception leaves it. */
  void run() override;

  /** Translates one event of the frame helper or of the algorithm into the job's signals. */
  void OnMapAlgorithmEvent(itk::Object* caller, const itk::EventObject& event);

Q_SIGNALS:
  void Finished();
  void Error(QString err);
  void ResultIsAvailable(vrex::Image::Pointer spResult, const QvrexFramesRegistrationJob* pJob);
  void AlgorithmIterated(QString info, bool hasIterationCount, unsigned long currentIteration);
  void LevelChanged(QString info, bool hasLevelCount, unsigned long currentLevel);
  void AlgorithmStatusChanged(QString info);
  void AlgorithmInfo(QString info);
  void FrameProcessed(double progress);
  void FrameRegistered(double progress);
  void FrameMapped(double progress);

private:
  using CommandType = itk::MemberCommand<QvrexFramesRegistrationJob>;

  void OnMapConstAlgorithmEvent(const itk::Object* caller, const itk::EventObject& event);

  crg::algorithm::RegistrationAlgorithmBase::Pointer m_spLoadedAlgorithm;
  vrex::TimeFramesRegistrationHelper::Pointer m_helper;
  vrex::Image::Pointer m_spResult;
  CommandType::Pointer m_spCommand;
  unsigned long m_ObserverTag = 0;
  bool m_ObserverAttached = false;
};

#endif
