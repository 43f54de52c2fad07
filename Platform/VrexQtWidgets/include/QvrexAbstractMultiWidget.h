#ifndef QVREXABSTRACTMULTIWIDGET_H
#define QVREXABSTRACTMULTIWIDGET_H

#include "vrexQtWidgetsExports.h"

#include "QvrexRenderWindow.h"

#include <vrexDataStorage.h>
#include <vrexPoint.h>
#include <vrexTypes.h>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace vrex
{
class InteractionEventHandler;
}

// Base of the widgets that show a data storage in several render windows.
// It owns the windows (by id), the interaction event handler they share,
// the selected position, the crosshair settings and the active window.
// Synchronised (the default): one selected position for all windows, and a
// click in one window moves the planes of the others through it. Not
// synchronised: a click and a slice change act on their own window only.
// GUI thread only.
class VREXQTWIDGETS_EXPORT QvrexAbstractMultiWidget : public QWidget
{
  Q_OBJECT

public:
  using RenderWindowHash = QHash<QString, QvrexRenderWindow*>;

  QvrexAbstractMultiWidget(QWidget* parent = nullptr,
                           Qt::WindowFlags flags = Qt::WindowFlags(),
                           const QString& name = "multiwidget");
  ~QvrexAbstractMultiWidget() override;

  QString GetName() const { return m_Name; }

  // Builds the windows (subclasses) and shows the storage's data in them.
  virtual void InitializeMultiWidget() = 0;

  RenderWindowHash GetRenderWindows() const;
  // The ids of the windows in layout order.
  QStringList GetRenderWindowIds() const { return m_Order; }
  QvrexRenderWindow* GetRenderWindow(const QString& id) const;
  // The window of the last mouse press (the first window before one).
  QvrexRenderWindow* GetActiveRenderWindow() const;
  void SetActiveRenderWindow(QvrexRenderWindow* window);
  int GetNumberOfRenderWindows() const { return m_Order.size(); }
  virtual int GetRowCount() const = 0;
  virtual int GetColumnCount() const = 0;

  virtual void SetDataStorage(vrex::DataStorage* storage);
  vrex::DataStorage* GetDataStorage() const { return m_DataStorage; }

  // Empty id: the active window's position.
  vrex::Point3D GetSelectedPosition(const QString& id = QString()) const;
  // Empty id or synchronised: every window; otherwise only window id.
  virtual void SetSelectedPosition(const vrex::Point3D& position, const QString& id = QString());
  // The rendering manager's selected time point (ms).
  vrex::TimePointType GetSelectedTimePoint() const;

  vrex::InteractionEventHandler* GetInteractionEventHandler() const { return m_InteractionEventHandler; }

  void SetCrosshairGap(unsigned int gap);
  unsigned int GetCrosshairGap() const { return m_CrosshairGap; }
  // Shows the crosshair in every window (again).
  void EnableCrosshair();
  void SetCrosshairVisibility(bool visible);
  bool GetCrosshairVisibility() const { return m_CrosshairVisible; }

  // Shows or hides the windows' menus (the multi-widget's part is active or not).
  virtual void ActivateMenuWidget(bool active);
  bool IsMenuWidgetActive() const { return m_MenuWidgetActive; }

  bool IsSynchronized() const { return m_Synchronized; }

  void RequestUpdateAll();
  void ForceImmediateUpdateAll();

public Q_SLOTS:
  void Synchronize(bool synchronized);

Q_SIGNALS:
  void LayoutChanged();
  void SelectedPositionChanged(vrex::Point3D position);
  void ActiveRenderWindowChanged(QvrexRenderWindow* window);

protected:
  // Takes a window into the multi-widget (a child of this widget), giving it
  // the storage, handler and crosshair settings.
  void AddRenderWindow(const QString& id, QvrexRenderWindow* window);
  // Removes and deletes the window.
  void RemoveRenderWindow(const QString& id);

private:
  void OnPositionSelected(QvrexRenderWindow* window, const vrex::Point3D& position);
  void OnSliceChanged(QvrexRenderWindow* window);

  QString m_Name;
  RenderWindowHash m_Windows;
  QStringList m_Order;
  QvrexRenderWindow* m_ActiveWindow = nullptr;
  vrex::DataStorage::Pointer m_DataStorage;
  vrex::InteractionEventHandler* m_InteractionEventHandler;
  unsigned int m_CrosshairGap = 32;
  bool m_CrosshairVisible = true;
  bool m_MenuWidgetActive = false;
  bool m_Synchronized = true;
  bool m_Propagating = false;
};

#endif
