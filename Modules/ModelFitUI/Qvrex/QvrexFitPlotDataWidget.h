#ifndef QVREX_FIT_PLOT_DATA_WIDGET_H
#define QVREX_FIT_PLOT_DATA_WIDGET_H

#include "vrexModelFitUIExports.h"

#include <vrexModelFitPlotData.h>

#include <QWidget>

#include <memory>
#include <string>

class QvrexFitPlotDataModel;

namespace Ui
{
  class QvrexFitPlotDataWidget;
}

/** The fit inspector's plot data table (QvrexFitPlotDataModel, which keeps its own copy of the plot
 * data) with its copy and save actions: the table as comma-separated text on the clipboard or in a
 * file. GUI thread only. */
class VREXMODELFITUI_EXPORT QvrexFitPlotDataWidget : public QWidget
{
  Q_OBJECT

public:
  explicit QvrexFitPlotDataWidget(QWidget* parent = nullptr);
  ~QvrexFitPlotDataWidget() override;

  const vrex::ModelFitPlotData* GetPlotData() const;
  const std::string& GetXName() const;

public Q_SLOTS:
  /** Throws vrex::Exception for null (nothing changes). */
  void SetPlotData(const vrex::ModelFitPlotData* data);
  void SetXName(const std::string& xName);

private Q_SLOTS:
  void OnExportClicked();
  void OnClipboardResultsButtonClicked();

private:
  std::string BuildText() const;

  std::unique_ptr<Ui::QvrexFitPlotDataWidget> m_Controls;
  QvrexFitPlotDataModel* m_InternalModel;
};

#endif
