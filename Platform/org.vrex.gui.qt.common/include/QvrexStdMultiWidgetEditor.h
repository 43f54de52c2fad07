#ifndef QVREXSTDMULTIWIDGETEDITOR_H
#define QVREXSTDMULTIWIDGETEDITOR_H

#include "QvrexAbstractMultiWidgetEditor.h"
#include "QvrexTimeControl.h"

#include <QPointer>

class QSlider;
class QvrexStdMultiWidget;

// The standard display editor ("org.vrex.editors.stdmultiwidget"): the 2 x 2
// multi-widget on the editor input's storage, and below it the time row
// (QvrexTimeControl) bound to the rendering manager's time navigation
// controller, shown while a node of the storage has more than one time
// step. The editor fits the
// views to the storage's data when it opens, and again when data arrive in
// views that have nothing to show yet. GUI thread only.
class ORG_VREX_GUI_QT_COMMON_EXPORT QvrexStdMultiWidgetEditor : public QvrexAbstractMultiWidgetEditor
{
  Q_OBJECT

public:
  orvaneObjectMacro(QvrexStdMultiWidgetEditor, QvrexAbstractMultiWidgetEditor)

  static const char* const EDITOR_ID;

  QvrexStdMultiWidgetEditor();
  ~QvrexStdMultiWidgetEditor() override;

  void SetFocus() override;
  QvrexRenderWindow* GetQvrexRenderWindow(int row, int column) const override;
  using QvrexAbstractMultiWidgetEditor::GetQvrexRenderWindow;

  QvrexStdMultiWidget* GetStdMultiWidget() const;
  QvrexTimeControl* GetTimeControl() const { return m_TimeControl; }
  QSlider* GetTimeSlider() const;

protected:
  void CreateQtPartControl(QWidget* parent) override;

private:
  void OnNodeAdded();
  void InitializeViewsIfEmpty();

  struct Observers;
  // The widgets belong to the part's control, which may go first.
  QPointer<QvrexTimeControl> m_TimeControl;
  std::unique_ptr<Observers> m_Observers;
  bool m_InitializePending = false;
};

#endif
