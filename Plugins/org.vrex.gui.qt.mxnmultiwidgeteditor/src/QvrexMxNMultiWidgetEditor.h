#ifndef QVREXMXNMULTIWIDGETEDITOR_H
#define QVREXMXNMULTIWIDGETEDITOR_H

#include <QvrexAbstractMultiWidgetEditor.h>

#include <orvaneIPartListener.h>

#include <QPointer>

#include <memory>

class QvrexInteractionSchemeToolBar;
class QvrexMultiWidgetConfigurationToolBar;
class QvrexMxNMultiWidget;
class QvrexTimeControl;

// The MxN display editor ("org.vrex.editors.mxnmultiwidget"): the storage of
// the editor input in a grid of rows x columns render windows
// (QvrexMxNMultiWidget "mxn"), between the interaction-scheme tool bar (left,
// shown in the PACS scheme) and the configuration tool bar (right). Below
// the grid the time row of the display editors, shown while a node has more
// than one time step. The editor applies the preferences "crosshair gap
// size", "Use constrained zooming and panning" and "PACS like mouse
// interaction" of its node, and shows the windows' menus while its own part
// is open and visible. GUI thread only.
class QvrexMxNMultiWidgetEditor : public QvrexAbstractMultiWidgetEditor, public orvane::IPartListener
{
  Q_OBJECT

public:
  orvaneObjectMacro(QvrexMxNMultiWidgetEditor, QvrexAbstractMultiWidgetEditor)

  static const char* const EDITOR_ID;

  QvrexMxNMultiWidgetEditor();
  ~QvrexMxNMultiWidgetEditor() override;

  void SetFocus() override;
  // The MxN windows are reached by their ids; no window by grid place.
  QvrexRenderWindow* GetQvrexRenderWindow(int row, int column) const override;
  using QvrexAbstractMultiWidgetEditor::GetQvrexRenderWindow;

  QvrexMxNMultiWidget* GetMxNMultiWidget() const;
  QvrexInteractionSchemeToolBar* GetSchemeToolBar() const;
  QvrexMultiWidgetConfigurationToolBar* GetConfigurationToolBar() const;
  QvrexTimeControl* GetTimeControl() const;

  // orvane::IPartListener: closed, opened, hidden and visible.
  Events::Types GetPartEventTypes() const override;
  void PartClosed(const orvane::IWorkbenchPartReference::Pointer& reference) override;
  void PartOpened(const orvane::IWorkbenchPartReference::Pointer& reference) override;
  void PartHidden(const orvane::IWorkbenchPartReference::Pointer& reference) override;
  void PartVisible(const orvane::IWorkbenchPartReference::Pointer& reference) override;

public Q_SLOTS:
  // A layout from the tool bar, then the crosshair shown again.
  void OnLayoutSet(int rows, int columns) override;
  void OnInteractionSchemeChanged(vrex::InteractionSchemeSwitcher::InteractionScheme scheme) override;
  // The windows changed: the views following the render-window part learn
  // of it through the part's input property.
  void OnLayoutChanged();

protected:
  void CreateQtPartControl(QWidget* parent) override;
  void OnPreferencesChanged(const vrex::IPreferences* preferences) override;

private:
  // The MxN multi-widget when the reference is this editor's kind of part.
  QvrexMxNMultiWidget* MultiWidgetFor(const orvane::IWorkbenchPartReference::Pointer& reference) const;

  struct Impl;
  std::unique_ptr<Impl> d;
};

#endif
