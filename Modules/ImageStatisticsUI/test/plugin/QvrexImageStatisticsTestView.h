#ifndef QVREXIMAGESTATISTICSTESTVIEW_H
#define QVREXIMAGESTATISTICSTESTVIEW_H

#include "QvrexAbstractView.h"

#include <memory>

#define IMAGESTATISTICSTEST_EXPORT __attribute__((visibility("default")))

class QvrexHistogramVisualizationWidget;
class QvrexImageStatisticsDataGenerator;
class QvrexImageStatisticsWidget;

// Plays the outside plug-in that the statistics library serves: a generator
// on the view's data storage with automatic update over the storage's images
// (also those added later), the statistics table and the histogram of each
// new result. The histogram's bin-count requests set the generator's bin
// count. Writes no files of its own.
class IMAGESTATISTICSTEST_EXPORT QvrexImageStatisticsTestView : public QvrexAbstractView
{
  Q_OBJECT

public:
  QvrexImageStatisticsTestView();
  // Destroys the generator first: its jobs must not wait for it while the
  // application waits for the thread pool.
  ~QvrexImageStatisticsTestView() override;

  void SetFocus() override {}

protected:
  void CreateQtPartControl(QWidget* parent) override;
  void NodeAdded(const vrex::DataNode* node) override;
  void NodeRemoved(const vrex::DataNode* node) override;

private:
  // Later in the event loop: the storage's messages may come while the
  // generator holds its lock.
  void ScheduleImageUpdate();
  void UpdateImages();
  void OnNewData(vrex::DataStorage::SetOfObjects::ConstPointer nodes);

  std::unique_ptr<QvrexImageStatisticsDataGenerator> m_Generator;
  QvrexImageStatisticsWidget* m_Statistics = nullptr;
  QvrexHistogramVisualizationWidget* m_Histogram = nullptr;
  bool m_UpdateScheduled = false;
};

#endif
