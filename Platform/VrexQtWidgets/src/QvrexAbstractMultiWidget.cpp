/*
 * Holds a set of render windows under string ids and keeps their selected position, active window
 * and display settings in step. Settings are stored here as well as passed on, so that
 * AddRenderWindow can give them to windows added later. Clicks arrive through OnPositionSelected
 * and slice changes through OnSliceChanged; both end in SelectedPositionChanged. A second list
 * keeps the ids in the order of adding, and both containers must change together.
 */
#include "QvrexAbstractMultiWidget.h"

#include "vrexInteractionEventHandler.h"
#include "vrexQtRendering.h"

QvrexAbstractMultiWidget::QvrexAbstractMultiWidget(QWidget* parent, Qt::WindowFlags flags, const QString& name)
  : QWidget(parent, flags)
  , m_Name(name)
  , m_InteractionEventHandler(new vrex::InteractionEventHandler(this))
{
  setObjectName(name);
}

QvrexAbstractMultiWidget::~QvrexAbstractMultiWidget() = default;

QvrexAbstractMultiWidget::RenderWindowHash QvrexAbstractMultiWidget::GetRenderWindows() const
{
  return m_Windows;
}

QvrexRenderWindow* QvrexAbstractMultiWidget::GetRenderWindow(const QString& id) const
{
  return m_Windows.value(id, nullptr);
}

// Falls back to the window added first while none is active, so the result is null just when there
// are no windows.
QvrexRenderWindow* QvrexAbstractMultiWidget::GetActiveRenderWindow() const
{
  if (m_ActiveWindow)
    return m_ActiveWindow;
  return m_Order.isEmpty() ? nullptr : m_Windows.value(m_Order.first());
}

void QvrexAbstractMultiWidget::SetActiveRenderWindow(QvrexRenderWindow* window)
{
  // A window that is not registered here is ignored; null is accepted and clears the active
  // window.
  if (window == m_ActiveWindow || (window && !m_Windows.values().contains(window)))
    return;
  m_ActiveWindow = window;
  Q_EMIT ActiveRenderWindowChanged(window);
}

void QvrexAbstractMultiWidget::SetDataStorage(vrex::DataStorage* storage)
{
  m_DataStorage = storage;
  for (QvrexRenderWindow* window : qAsConst(m_Windows))
    window->SetDataStorage(storage);
}

vrex::Point3D QvrexAbstractMultiWidget::GetSelectedPosition(const QString& id) const
{
  // An empty id means the active window. An id without a window gives a default-constructed point,
  // which a caller cannot tell from a real position.
  QvrexRenderWindow* window = id.isEmpty() ? GetActiveRenderWindow() : GetRenderWindow(id);
  return window ? window->GetSelectedPosition() : vrex::Point3D();
}

void QvrexAbstractMultiWidget::SetSelectedPosition(const vrex::Point3D& position, const QString& id)
{
  // While this is set, OnSliceChanged returns at once. Otherwise each slice moved below would send
  // its position back to the other windows and emit a signal of its own.
  m_Propagating = true;
  if (id.isEmpty() || m_Synchronized)
  {
    // Every window knows the new position before the first slice moves, so
    // that listeners of the slice events already read it.
    for (const QString& key : qAsConst(m_Order))
      m_Windows.value(key)->SetSelectedPosition(position, false);
    // With four windows, the two passes make eight calls, followed by a single
    // SelectedPositionChanged.
    for (const QString& key : qAsConst(m_Order))
      m_Windows.value(key)->SetSelectedPosition(position, true);
  }
  else if (QvrexRenderWindow* window = GetRenderWindow(id))
  {
    // Without synchronization just the named window takes the position, and its slice stays where
    // it is.
    window->SetSelectedPosition(position, false);
  }
  m_Propagating = false;
  Q_EMIT SelectedPositionChanged(GetSelectedPosition(id));
}

vrex::TimePointType QvrexAbstractMultiWidget::GetSelectedTimePoint() const
{
  return vrex::qt::GetSelectedTimePoint();
}

void QvrexAbstractMultiWidget::SetCrosshairGap(unsigned int gap)
{
  m_CrosshairGap = gap;
  for (QvrexRenderWindow* window : qAsConst(m_Windows))
    window->SetCrosshairGap(gap);
}

void QvrexAbstractMultiWidget::EnableCrosshair()
{
  SetCrosshairVisibility(true);
}

void QvrexAbstractMultiWidget::SetCrosshairVisibility(bool visible)
{
  m_CrosshairVisible = visible;
  for (QvrexRenderWindow* window : qAsConst(m_Windows))
    window->SetCrosshairVisibility(visible);
}

void QvrexAbstractMultiWidget::ActivateMenuWidget(bool active)
{
  m_MenuWidgetActive = active;
  for (QvrexRenderWindow* window : qAsConst(m_Windows))
    window->ActivateMenuWidget(active);
}

void QvrexAbstractMultiWidget::RequestUpdateAll()
{
  for (QvrexRenderWindow* window : qAsConst(m_Windows))
    window->RequestUpdate();
}

void QvrexAbstractMultiWidget::ForceImmediateUpdateAll()
{
  for (QvrexRenderWindow* window : qAsConst(m_Windows))
    window->ForceImmediateUpdate();
}

void QvrexAbstractMultiWidget::Synchronize(bool synchronized)
{
  m_Synchronized = synchronized;
}

void QvrexAbstractMultiWidget::AddRenderWindow(const QString& id, QvrexRenderWindow* window)
{
  // An id that is already in use loses its earlier window, which is deleted, and the new one goes
  // to the end of the order.
  RemoveRenderWindow(id);
  window->setParent(this);
  m_Windows.insert(id, window);
  m_Order.append(id);
  window->SetDataStorage(m_DataStorage);
  window->SetInteractionEventHandler(m_InteractionEventHandler);
  window->SetCrosshairGap(m_CrosshairGap);
  window->SetCrosshairVisibility(m_CrosshairVisible);
  window->ActivateMenuWidget(m_MenuWidgetActive);
  connect(window, &QvrexRenderWindow::PositionSelected, this, &QvrexAbstractMultiWidget::OnPositionSelected);
  connect(window, &QvrexRenderWindow::SliceChanged, this, &QvrexAbstractMultiWidget::OnSliceChanged);
  connect(window, &QvrexRenderWindow::Activated, this, &QvrexAbstractMultiWidget::SetActiveRenderWindow);
}

void QvrexAbstractMultiWidget::RemoveRenderWindow(const QString& id)
{
  QvrexRenderWindow* window = m_Windows.take(id);
  if (!window)
    return;
  m_Order.removeAll(id);
  if (m_ActiveWindow == window)
    m_ActiveWindow = nullptr;
  // Cut the connections first, so that nothing the window emits while it is being destroyed
  // reaches this object.
  window->disconnect(this);
  delete window;
}

void QvrexAbstractMultiWidget::OnPositionSelected(QvrexRenderWindow* window, const vrex::Point3D& position)
{
  // Activate first, so that listeners of SelectedPositionChanged already find the clicked window
  // active.
  SetActiveRenderWindow(window);
  SetSelectedPosition(position, m_Windows.key(window));
}

void QvrexAbstractMultiWidget::OnSliceChanged(QvrexRenderWindow* window)
{
  // A 3D window has no plane of its own to move the position onto.
  if (m_Propagating || window->Is3D())
    return;
  // The window has moved its own position onto its new plane; the others
  // follow without moving their slices.
  const vrex::Point3D position = window->GetSelectedPosition();
  // Unsynchronized windows keep their own positions, yet the signal below still reports the new
  // one.
  if (m_Synchronized)
  {
    for (QvrexRenderWindow* other : qAsConst(m_Windows))
      if (other != window)
        other->SetSelectedPosition(position, false);
  }
  Q_EMIT SelectedPositionChanged(position);
}
