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
  // restored or the view's last dock had it, else on the left), a QTabWidget
  // editor area as the central widget. Part activation follows focus and tab changes;
  // visibility follows dock and tab state; the dock's and tab's close
  // buttons close the part. The host adds its menus and docks around it.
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

    QMainWindow* m_Window;
    bool m_OwnsWindow;
    QTabWidget* m_EditorArea;
    Listener* m_Listener = nullptr;
    QHash<QWidget*, QDockWidget*> m_Docks;
    QHash<QWidget*, bool> m_Visible;
    QPointer<QWidget> m_CurrentEditor;
    QList<QPointer<QDockWidget>> m_NewDocks;
  };
}

#endif
