#ifndef QVREX_REGISTRATION_JOB_H
#define QVREX_REGISTRATION_JOB_H

#include "vrexCoregisRegistrationUIExports.h"

#include <vrexCRGRegistrationWrapper.h>

#include <crgRegistrationAlgorithmBase.h>
#include <crgRegistrationBase.h>
#include <vrexBaseData.h>
#include <vrexImage.h>

#include <itkCommand.h>

#include <QObject>
#include <QRunnable>
#include <QString>

#include <string>

/** Runs one registration algorithm on a moving and a target data object (images or point sets,
 * optionally with masks) away from the GUI thread and delivers the registration as a
 * registration data object; the algorithm's events become status, iteration and level signals.
 *
 * Thread rule: start the job only with QThreadPool::globalInstance()->start(job); the pool
 * deletes it when run() returns, and every signal is emitted from the pool thread. Connect
 * RegResultIsAvailable with Qt::BlockingQueuedConnection (the slot may then read the job's fields
 * through the job pointer while the job still exists) and every other signal automatically. Never
 * call run() from the thread of the result's receiver: the blocking result signal would deadlock.
 * Fill the public fields before the start and leave them alone afterwards. */
class VREXCOREGISREGISTRATIONUI_EXPORT QvrexRegistrationJob : public QObject, public QRunnable
{
  Q_OBJECT

public:
  /** Observes the algorithm's events until the job is destroyed. A null algorithm is accepted;
   * such a job reports an error when run. */
  explicit QvrexRegistrationJob(crg::algorithm::RegistrationAlgorithmBase* algorithm);
  ~QvrexRegistrationJob() override;

  QvrexRegistrationJob(const QvrexRegistrationJob&) = delete;
  QvrexRegistrationJob& operator=(const QvrexRegistrationJob&) = delete;

  vrex::BaseData::ConstPointer m_spTargetData;
  vrex::BaseData::ConstPointer m_spMovingData;
  vrex::Image::ConstPointer m_spTargetMask;
  vrex::Image::ConstPointer m_spMovingMask;

  /** Carried for the receiver of the result (whether to store the registration); not read here. */
  bool m_StoreReg = false;
  std::string m_JobName = "Unnamed RegJob";
  std::string m_TargetDataUID = "Missing target UID";
  std::string m_MovingDataUID = "Missing moving UID";
  std::string m_TargetMaskDataUID;
  std::string m_MovingMaskDataUID;
  /** The node names of the data, for the messages of a refusal (empty: not named). */
  std::string m_TargetName;
  std::string m_MovingName;

  const crg::algorithm::RegistrationAlgorithmBase* GetLoadedAlgorithm() const;
  /** The data as an image; null when it is missing or no image. */
  const vrex::Image* GetTargetDataAsImage() const;
  const vrex::Image* GetMovingDataAsImage() const;

  /** Hands the data and masks to the algorithm, lets it determine the registration and emits the
   * result or one Error, then Finished(). No exception leaves it. */
  void run() override;

  /** Translates one event of the algorithm into the job's signals. */
  void OnMapAlgorithmEvent(itk::Object* caller, const itk::EventObject& event);

Q_SIGNALS:
  void Finished();
  void Error(QString err);
  void RegResultIsAvailable(vrex::CRGRegistrationWrapper::Pointer spResultRegistration,
                            const QvrexRegistrationJob* pJob);
  void AlgorithmIterated(QString info, bool hasIterationCount, unsigned long currentIteration);
  void LevelChanged(QString info, bool hasLevelCount, unsigned long currentLevel);
  void AlgorithmStatusChanged(QString info);
  void AlgorithmInfo(QString info);

private:
  using CommandType = itk::MemberCommand<QvrexRegistrationJob>;

  void OnMapConstAlgorithmEvent(const itk::Object* caller, const itk::EventObject& event);

  crg::algorithm::RegistrationAlgorithmBase::Pointer m_spLoadedAlgorithm;
  crg::core::RegistrationBase::Pointer m_spResultRegistration;
  CommandType::Pointer m_spCommand;
  unsigned long m_ObserverTag = 0;
  bool m_ObserverAttached = false;
};

#endif
