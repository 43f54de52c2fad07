#ifndef QVREXABSTRACTMULTIWIDGETEDITOR_H
#define QVREXABSTRACTMULTIWIDGETEDITOR_H

#include "QvrexAbstractRenderEditor.h"

#include <vrexInteractionSchemeSwitcher.h>
#include <vrexQtWidgetsMetaTypes.h>

#include <QPointer>

class QvrexAbstractMultiWidget;

// A display editor built around one multi-widget (set by the subclass when
// it builds its control): the render-window part is answered by the
// multi-widget, and the tool bars' requests (layout, synchronisation,
// interaction scheme) go to it. GUI thread only.
class ORG_VREX_GUI_QT_COMMON_EXPORT QvrexAbstractMultiWidgetEditor : public QvrexAbstractRenderEditor
{
  Q_OBJECT

public:
  orvaneObjectMacro(QvrexAbstractMultiWidgetEditor, QvrexAbstractRenderEditor)

  QvrexAbstractMultiWidgetEditor();
  ~QvrexAbstractMultiWidgetEditor() override;

  QvrexAbstractMultiWidget* GetMultiWidget() const;
  virtual void SetMultiWidget(QvrexAbstractMultiWidget* multiWidget);

  // 0 without a multi-widget.
  int GetRowCount() const;
  int GetColumnCount() const;
  // The window at a grid place; null where the editor has none.
  virtual QvrexRenderWindow* GetQvrexRenderWindow(int row, int column) const = 0;
  using vrex::IRenderWindowPart::GetQvrexRenderWindow;

  // vrex::IRenderWindowPart through the multi-widget.
  QvrexRenderWindow* GetActiveQvrexRenderWindow() const override;
  QHash<QString, QvrexRenderWindow*> GetQvrexRenderWindows() const override;
  QvrexRenderWindow* GetQvrexRenderWindow(const QString& id) const override;
  vrex::Point3D GetSelectedPosition(const QString& id = QString()) const override;
  void SetSelectedPosition(const vrex::Point3D& position, const QString& id = QString()) override;
  vrex::TimePointType GetSelectedTimePoint(const QString& id = QString()) const override;
  void RequestUpdate(int requestType = REQUEST_UPDATE_ALL) override;
  void ForceImmediateUpdate(int requestType = REQUEST_UPDATE_ALL) override;
  vrex::TimeNavigationController* GetTimeNavigationController() const override;
  QHash<QString, vrex::SliceNavigationController*> GetSliceNavigationControllers() const override;

public Q_SLOTS:
  // A new layout for a multi-widget that has a free layout (the MxN one).
  virtual void OnLayoutSet(int rows, int columns);
  virtual void OnSynchronize(bool synchronized);
  virtual void OnInteractionSchemeChanged(vrex::InteractionSchemeSwitcher::InteractionScheme scheme);

private:
  QPointer<QvrexAbstractMultiWidget> m_MultiWidget;
};

#endif
