#ifndef QVREX_MAPPING_JOB_H
#define QVREX_MAPPING_JOB_H

#include "QvrexMappingJobSettings.h"
#include "vrexCoregisRegistrationUIExports.h"

#include <crgRegistrationBase.h>
#include <vrexBaseData.h>
#include <vrexBaseGeometry.h>
#include <vrexDataNode.h>
#include <vrexImage.h>
#include <vrexPointSet.h>

#include <QObject>
#include <QRunnable>
#include <QString>

#include <string>

/** Maps one image or point set through the registration of a registration node away from the GUI
 * thread, or, for an image with m_DoGeometryRefinement set, only places the image by the
 * registration's affine part. A run ends with exactly one MapResultIsAvailable or one Error; there
 * is no finished signal.
 *
 * Thread rule: start the job only with QThreadPool::globalInstance()->start(job); the pool
 * deletes it when run() returns, and its signals are emitted from the pool thread. Connect
 * MapResultIsAvailable with Qt::BlockingQueuedConnection (the slot may then read the job's fields
 * through the job pointer while the job still exists) and the other signals automatically. Never
 * call run() from the thread of the result's receiver: the blocking result signal would deadlock.
 * Fill the fields before the start and leave them alone afterwards. */
class VREXCOREGISREGISTRATIONUI_EXPORT QvrexMappingJob : public QObject,
                                                         public QRunnable,
                                                         public QvrexMappingJobSettings
{
  Q_OBJECT

public:
  QvrexMappingJob();
  ~QvrexMappingJob() override;

  QvrexMappingJob(const QvrexMappingJob&) = delete;
  QvrexMappingJob& operator=(const QvrexMappingJob&) = delete;

  /** Node whose data is the registration data object to map with. */
  vrex::DataNode::Pointer m_spRegNode;
  vrex::BaseData::ConstPointer m_spInputData;
  /** Carried for the receiver's provenance; not read here. */
  std::string m_InputDataUID;
  /** Result geometry of an image mapping; null maps onto the input's own grid. */
  vrex::BaseGeometry::ConstPointer m_spRefGeometry;

  /** The registration carried by the node's data; null without node or when the data is no
   * registration data object. */
  const crg::core::RegistrationBase* GetRegistration() const;
  /** The input as an image or point set; null when it is missing or of the other kind. */
  const vrex::Image* GetInputDataAsImage() const;
  const vrex::PointSet* GetInputDataAsPointSet() const;

  /** Maps (or refines) the input and emits the result or one Error. No exception leaves it. */
  void run() override;

Q_SIGNALS:
  void Error(QString err);
  void MapResultIsAvailable(vrex::BaseData::Pointer spMappedData, const QvrexMappingJob* job);
  /** Declared for the receivers; the mapping reports no events, so it is never emitted. */
  void AlgorithmInfo(QString info);

private:
  void RefineGeometry(const vrex::Image* image);
  void Map(const vrex::Image* image, const vrex::PointSet* pointSet);

  vrex::BaseData::Pointer m_spMappedData;
};

#endif
