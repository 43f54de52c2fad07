#ifndef QVREX_FIT_PARAMETER_WIDGET_H
#define QVREX_FIT_PARAMETER_WIDGET_H

#include "vrexModelFitUIExports.h"

#include "QvrexFitParameterModel.h"

#include <QWidget>

#include <memory>

namespace Ui
{
  class QvrexFitParameterWidget;
}

/** The fit inspector's parameter table (QvrexFitParameterModel) with its copy and save actions:
 * the table as comma-separated text on the clipboard or in a file. With several fits there is no
 * text; both actions then say so and change nothing. GUI thread only. */
class VREXMODELFITUI_EXPORT QvrexFitParameterWidget : public QWidget
{
  Q_OBJECT

public:
  using FitVectorType = QvrexFitParameterModel::FitVectorType;

  explicit QvrexFitParameterWidget(QWidget* parent = nullptr);
  ~QvrexFitParameterWidget() override;

  const FitVectorType& getFits() const;
  vrex::Point3D getCurrentPosition() const;
  const vrex::PointSet* getPositionBookmarks() const;

public Q_SLOTS:
  void setFits(const FitVectorType& fits);
  void setCurrentPosition(const vrex::Point3D& currentPos);
  void setPositionBookmarks(const vrex::PointSet* bookmarks);

private Q_SLOTS:
  void OnExportClicked();
  void OnClipboardResultsButtonClicked();

private:
  std::string BuildText() const;

  std::unique_ptr<Ui::QvrexFitParameterWidget> m_Controls;
  QvrexFitParameterModel* m_InternalModel;
};

#endif
