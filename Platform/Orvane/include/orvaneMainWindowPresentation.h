#ifndef ORVANEMAINWINDOWPRESENTATION_H
#define ORVANEMAINWINDOWPRESENTATION_H

#include "orvaneIWorkbenchPresentation.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>

class QDockWidget;
class QMainWindow;
class QTabWidget;
class QWidget;

namespace orvane
{
  // The presentation of the workbench program and of the test harness, on a
  // QMainWindow: a QDockWidget per view (object name = view id, title = view
  // name, icon from the plug-in's resources; placed where the layout last
  // restored or the view's last dock had it, else on the left; tabbed with
  // the dock above it where the window would outgrow its screen), a
  // QTabWidget editor area as the central widget. Part activation follows
  // focus and tab changes; visibility follows dock and tab state; the
  // dock's and tab's close buttons close the part. The host adds its menus
  // and docks around it.
  class ORVANE_EXPORT MainWindowPresentation : public QObject, public IWorkbenchPresentation
  {
    Q_OBJECT

  public:
    // Uses window (not owned), or a new main window when null (owned).
    explicit MainWindowPresentation(QMainWindow* window = nullptr);
    ~MainWindowPresentation() override;

    QMainWindow* GetMainWindow() const;
    QTabWidget* GetEditorArea() const;
    // The dock of a view container (null for editors).
    QDockWidget* GetDock(QWidget* container) const;
    QDockWidget* FindDock(const QString& viewId) const;

    // Shrinks a shown window, down to `before` (when that was larger than
    // the screen already) but not below, and moves it inside the available
    // geometry of its screen (not when maximized or full screen). The
    // workbench program calls it with an empty size once it has shown its
    // window.
    static void KeepInsideScreen(QWidget* window, const QSize& before = QSize());
    // Joins docks of the left or right side into tab groups (the dock
    // stacked last onto the one before it, on the side with the most
    // places) until the window's minimum height is at most height, or one
    // place is left on each side; a window taller than height (not
    // maximized or full screen) is then made as low as it can, down to
    // height. Opening a view and restoring a layout do so for the height
    // the window may have: its screen's available height without the
    // frame, or its own height before where that was more.
    void FitDocksInto(int height);
    // The least height the view's dock is given (-1 without such a dock):
    // its title and the view laid out at its minimum, with room for a few
    // rows of its lists (200 pixels where it asks for that much), and with
    // each of its shown push buttons in sight.
    int UsableHeight(const QString& viewId) const;

    void SetListener(Listener* listener) override;
    QWidget* GetShell() const override;
    QWidget* AddPart(PartKind kind, const QString& id, const QString& title, const QIcon& icon) override;
    void RemovePart(QWidget* container) override;
    void ShowPart(QWidget* container) override;
    void HidePart(QWidget* container) override;
    void ActivatePart(QWidget* container) override;
    bool IsPartVisible(QWidget* container) const override;
    void SetPartTitle(QWidget* container, const QString& title) override;
    QByteArray SaveLayout() const override;
    bool RestoreLayout(const QByteArray& state) override;
    void ApplyDefaultLayout(bool editorAreaOnly, const QStringList& viewIds) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnCurrentTabChanged(int index);
    void OnTabCloseRequested(int index);
    void OnFocusChanged(QWidget* old, QWidget* now);
    QWidget* ContainerOf(QWidget* widget) const;
    void NotifyVisibility(QWidget* container, bool visible);
    // Gives the docks of newly opened views the height their views ask for
    // (see AddPart).
    void PostFitNewDocks();
    void FitNewDocks();
    struct DockHeights
    {
      int usable = 0;
      int preferred = 0;
    };
    DockHeights MeasureDock(QDockWidget* dock) const;
    // The height of the side areas' columns.
    int ColumnHeight() const;
    // Plans the heights of the places (docks or tab groups) of the area's
    // column: each keeps its usable height, and the favoured dock's place
    // gets the height its view asks for (needsPreferred) or at least its
    // usable height. Where the column cannot give that, joinTabs joins
    // places into tab groups until it can, else false is answered and
    // nothing changes. The room left goes to the places up to what they
    // ask for, the favoured one first.
    bool ArrangeColumn(Qt::DockWidgetArea area, QDockWidget* favoured, bool needsPreferred, bool joinTabs);
    // The height the window may have (see FitDocksInto).
    int AllowedHeight() const;
    // The views' docks shown docked in the area, one list per place (a
    // single dock or a tab group).
    QList<QList<QDockWidget*>> DockPlaces(Qt::DockWidgetArea area) const;

    QMainWindow* m_Window;
    bool m_OwnsWindow;
    QTabWidget* m_EditorArea;
    Listener* m_Listener = nullptr;
    QHash<QWidget*, QDockWidget*> m_Docks;
    // The views' docks in the order they were made.
    QList<QDockWidget*> m_DockOrder;
    QHash<QWidget*, bool> m_Visible;
    QPointer<QWidget> m_CurrentEditor;
    QList<QPointer<QDockWidget>> m_NewDocks;
    // The window's height when the first of the new docks was added (0:
    // none, or not shown then).
    int m_HeightBeforeNewDocks = 0;
  };
}

#endif
