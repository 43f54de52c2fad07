/*
 * Implements a render-window part by forwarding its calls to the one multi-widget given to
 * SetMultiWidget. Without a multi-widget, queries that depend on it give zero, null, an empty hash
 * or a default-constructed point, and changes are ignored. Time takes another path: it comes from
 * the rendering manager's time navigation controller and needs no multi-widget. Update requests
 * and the slice controllers both start from the window hash and sort its windows by Is3D.
 */
#include "QvrexAbstractMultiWidgetEditor.h"

#include <QvrexAbstractMultiWidget.h>
#include <QvrexMxNMultiWidget.h>
#include <vrexInteractionEventHandler.h>
#include <vrexRenderingManager.h>
#include <vrexTimeNavigationController.h>

namespace
{
// Whether a window takes part in an update of the request type.
bool Matches(const QvrexRenderWindow* window, int requestType)
{
  // For a 3D window, REQUEST_UPDATE_2DWINDOWS gives false and REQUEST_UPDATE_3DWINDOWS true. Every
  // other value, REQUEST_UPDATE_ALL included, reaches the default and selects the window.
  switch (requestType)
  {
    case vrex::RenderingManager::REQUEST_UPDATE_2DWINDOWS:
      return !window->Is3D();
    case vrex::RenderingManager::REQUEST_UPDATE_3DWINDOWS:
      return window->Is3D();
    default:
      return true;
  }
}
} // namespace

QvrexAbstractMultiWidgetEditor::QvrexAbstractMultiWidgetEditor() = default;

QvrexAbstractMultiWidgetEditor::~QvrexAbstractMultiWidgetEditor() = default;

QvrexAbstractMultiWidget* QvrexAbstractMultiWidgetEditor::GetMultiWidget() const
{
  return m_MultiWidget;
}

void QvrexAbstractMultiWidgetEditor::SetMultiWidget(QvrexAbstractMultiWidget* multiWidget)
{
  m_MultiWidget = multiWidget;
}

void QvrexAbstractMultiWidgetEditor::OnLayoutSet(int rows, int columns)
{
  // The cast yields null both for a missing multi-widget and for one of another kind, so this
  // single test covers both; a layout change then has no effect.
  if (auto* mxn = qobject_cast<QvrexMxNMultiWidget*>(m_MultiWidget.data()))
    mxn->SetLayout(rows, columns);
}

void QvrexAbstractMultiWidgetEditor::OnSynchronize(bool synchronized)
{
  if (m_MultiWidget)
    m_MultiWidget->Synchronize(synchronized);
}

void QvrexAbstractMultiWidgetEditor::OnInteractionSchemeChanged(vrex::InteractionSchemeSwitcher::InteractionScheme scheme)
{
  if (m_MultiWidget)
    m_MultiWidget->GetInteractionEventHandler()->SetInteractionScheme(scheme);
}

int QvrexAbstractMultiWidgetEditor::GetRowCount() const
{
  return m_MultiWidget ? m_MultiWidget->GetRowCount() : 0;
}

int QvrexAbstractMultiWidgetEditor::GetColumnCount() const
{
  return m_MultiWidget ? m_MultiWidget->GetColumnCount() : 0;
}

QvrexRenderWindow* QvrexAbstractMultiWidgetEditor::GetActiveQvrexRenderWindow() const
{
  return m_MultiWidget ? m_MultiWidget->GetActiveRenderWindow() : nullptr;
}

QHash<QString, QvrexRenderWindow*> QvrexAbstractMultiWidgetEditor::GetQvrexRenderWindows() const
{
  return m_MultiWidget ? m_MultiWidget->GetRenderWindows() : QHash<QString, QvrexRenderWindow*>();
}

QvrexRenderWindow* QvrexAbstractMultiWidgetEditor::GetQvrexRenderWindow(const QString& id) const
{
  return m_MultiWidget ? m_MultiWidget->GetRenderWindow(id) : nullptr;
}

vrex::Point3D QvrexAbstractMultiWidgetEditor::GetSelectedPosition(const QString& id) const
{
  return m_MultiWidget ? m_MultiWidget->GetSelectedPosition(id) : vrex::Point3D();
}

void QvrexAbstractMultiWidgetEditor::SetSelectedPosition(const vrex::Point3D& position, const QString& id)
{
  if (m_MultiWidget)
    m_MultiWidget->SetSelectedPosition(position, id);
}

vrex::TimePointType QvrexAbstractMultiWidgetEditor::GetSelectedTimePoint(const QString&) const
{
  // The id is ignored because the windows share one controller and so one time point.
  return GetTimeNavigationController()->GetSelectedTimePoint();
}

void QvrexAbstractMultiWidgetEditor::RequestUpdate(int requestType)
{
  // The hash is empty without a multi-widget, so the loop then does nothing.
  for (QvrexRenderWindow* window : GetQvrexRenderWindows())
    if (Matches(window, requestType))
      window->RequestUpdate();
}

void QvrexAbstractMultiWidgetEditor::ForceImmediateUpdate(int requestType)
{
  // QHash order is unspecified, so nothing may rely on one window rendering before another.
  for (QvrexRenderWindow* window : GetQvrexRenderWindows())
    if (Matches(window, requestType))
      window->ForceImmediateUpdate();
}

vrex::TimeNavigationController* QvrexAbstractMultiWidgetEditor::GetTimeNavigationController() const
{
  return vrex::RenderingManager::GetInstance()->GetTimeNavigationController();
}

QHash<QString, vrex::SliceNavigationController*> QvrexAbstractMultiWidgetEditor::GetSliceNavigationControllers() const
{
  QHash<QString, vrex::SliceNavigationController*> controllers;
  const auto windows = GetQvrexRenderWindows();
  // 3D windows are left out, so the result can have fewer entries than the window hash; look up
  // ids accordingly.
  for (auto it = windows.begin(); it != windows.end(); ++it)
    if (!it.value()->Is3D())
      controllers.insert(it.key(), it.value()->GetSliceNavigationController());
  return controllers;
}
