#ifndef QVREXIMAGESTATISTICSWIDGET_H
#define QVREXIMAGESTATISTICSWIDGET_H

#include "vrexImageStatisticsUIExports.h"

#include "QvrexImageStatisticsTreeModel.h"

#include <vrexDataStorage.h>

#include <QWidget>

#include <memory>

class QSortFilterProxyModel;
class Ui_QvrexImageStatisticsControls;

// The statistics table panel: the statistics tree model in a tree view, a
// button that copies the whole table to the clipboard as tab-separated text
// with a header line, and a check box that asks the owner to ignore
// zero-valued voxels (the widget only passes its state on; the owner calls
// SetIgnoreZeroValueVoxel).
//
// The model belongs to the widget's Qt parent, or to the widget itself when
// it has none.
class VREXIMAGESTATISTICSUI_EXPORT QvrexImageStatisticsWidget : public QWidget
{
  Q_OBJECT

public:
  explicit QvrexImageStatisticsWidget(QWidget* parent = nullptr);
  ~QvrexImageStatisticsWidget() override;

  void SetDataStorage(vrex::DataStorage* dataStorage);
  void SetImageNodes(const QvrexImageStatisticsTreeModel::NodeVectorType& nodes);
  void SetMaskNodes(const QvrexImageStatisticsTreeModel::NodeVectorType& nodes);
  void SetIgnoreZeroValueVoxel(bool ignoreZeroValueVoxel);
  bool GetIgnoreZeroValueVoxel() const;
  void SetHistogramNBins(unsigned int nbins);
  unsigned int GetHistogramNBins() const;
  // Empties the table and disables its controls until statistics arrive.
  void Reset();

signals:
  // The check box's state: 0 unchecked, 2 checked.
  void IgnoreZeroValuedVoxelStateChanged(int status);

private slots:
  void OnDataAvailable();
  void OnClipboardButtonClicked();

private:
  void CreateConnections();

  std::unique_ptr<Ui_QvrexImageStatisticsControls> m_Controls;
  QvrexImageStatisticsTreeModel* m_imageStatisticsModel = nullptr;
  QSortFilterProxyModel* m_ProxyModel = nullptr;
};

#endif
