#ifndef QVREXSTDMULTIWIDGET_H
#define QVREXSTDMULTIWIDGET_H

#include "QvrexAbstractMultiWidget.h"

class QvrexLevelWindowWidget;

// The standard display: four render windows in a 2 x 2 grid, "axial" (top
// left), "sagittal" (top right), "coronal" (bottom left) and "3d" (bottom
// right), and beside them the level window control of the storage's images.
// GUI thread only.
class VREXQTWIDGETS_EXPORT QvrexStdMultiWidget : public QvrexAbstractMultiWidget
{
  Q_OBJECT

public:
  QvrexStdMultiWidget(QWidget* parent = nullptr,
                      Qt::WindowFlags flags = Qt::WindowFlags(),
                      const QString& name = "stdmulti");
  ~QvrexStdMultiWidget() override;

  // Creates the four windows (once) and fits the views to the storage's data.
  void InitializeMultiWidget() override;
  int GetRowCount() const override { return 2; }
  int GetColumnCount() const override { return 2; }

  QvrexRenderWindow* GetRenderWindow1() const { return GetRenderWindow("axial"); }
  QvrexRenderWindow* GetRenderWindow2() const { return GetRenderWindow("sagittal"); }
  QvrexRenderWindow* GetRenderWindow3() const { return GetRenderWindow("coronal"); }
  QvrexRenderWindow* GetRenderWindow4() const { return GetRenderWindow("3d"); }

  void SetDataStorage(vrex::DataStorage* storage) override;
  QvrexLevelWindowWidget* GetLevelWindowWidget() const { return m_LevelWindowWidget; }

private:
  QvrexLevelWindowWidget* m_LevelWindowWidget;
};

#endif
