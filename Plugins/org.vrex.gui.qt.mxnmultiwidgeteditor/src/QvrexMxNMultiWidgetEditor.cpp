/*
 * Builds the editor's control, a grid of render windows and a time row between two tool bars, and
 * ties it to the workbench. CreateQtPartControl makes the widgets, connects the tool bar signals,
 * registers the editor as a part listener and ends by applying the preferences. From then on the
 * signals arrive in the On... slots, while part events pass through MultiWidgetFor before they
 * switch the windows' menus. The guarded pointers and the remembered page in Impl are the state
 * that these steps share with the destructor.
 */
#include "QvrexMxNMultiWidgetEditor.h"

#include "vrexMxNMultiWidgetEditorPreferenceKeys.h"

#include <QvrexInteractionSchemeToolBar.h>
#include <QvrexMultiWidgetConfigurationToolBar.h>
#include <QvrexMxNMultiWidget.h>
#include <QvrexTimeControl.h>
#include <orvaneIWorkbenchPage.h>
#include <orvaneIWorkbenchPartConstants.h>
#include <orvaneIWorkbenchPartSite.h>
#include <vrexIPreferences.h>
#include <vrexRenderingManager.h>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

// Serves both as the part id compared in MultiWidgetFor and as the name of the preferences node,
// so changing it also cuts the editor off from values stored earlier.
const char* const QvrexMxNMultiWidgetEditor::EDITOR_ID = "org.vrex.editors.mxnmultiwidget";

using vrex::mxneditor::ConstrainedKey;
using vrex::mxneditor::CrosshairGapKey;
using vrex::mxneditor::PacsKey;

// The tool bars and the time row belong to the part's control, which may
// go before the editor.
struct QvrexMxNMultiWidgetEditor::Impl
{
  // Each QPointer turns null when Qt deletes its widget, so the getters can return null even after
  // the control was created.
  QPointer<QvrexInteractionSchemeToolBar> m_SchemeToolBar;
  QPointer<QvrexMultiWidgetConfigurationToolBar> m_ConfigToolBar;
  QPointer<QvrexTimeControl> m_TimeControl;
  // The page the editor listens to (null when it never did).
  orvane::IWorkbenchPage* m_ListenedPage = nullptr;
};

QvrexMxNMultiWidgetEditor::QvrexMxNMultiWidgetEditor()
  : d(new Impl)
{
}

QvrexMxNMultiWidgetEditor::~QvrexMxNMultiWidgetEditor()
{
  // While the workbench closes the page may be gone before the editor: the
  // site then answers no page.
  if (d->m_ListenedPage)
  {
    const orvane::IWorkbenchPartSite::Pointer site = GetSite();
    const orvane::IWorkbenchPage::Pointer page = site ? site->GetPage() : orvane::IWorkbenchPage::Pointer();
    // The remembered pointer is only compared, never dereferenced, because its page may be gone;
    // the call goes through the page the site has just answered.
    if (page && page.GetPointer() == d->m_ListenedPage)
      page->RemovePartListener(this);
  }
}

void QvrexMxNMultiWidgetEditor::CreateQtPartControl(QWidget* parent)
{
  // The control goes into the part's widget, whose layout the presentation
  // may already have set.
  auto* control = new QWidget(parent);
  // Qt refuses a second layout on a widget that already has one, which would leave the control
  // unmanaged, so a new layout is made only when there is none.
  if (parent->layout())
    parent->layout()->addWidget(control);
  else
    (new QVBoxLayout(parent))->addWidget(control);
  // The order of the addWidget calls on this row gives the places from left to right: scheme tool
  // bar, display, configuration tool bar.
  auto* layout = new QHBoxLayout(control);
  layout->setContentsMargins(0, 0, 0, 0);
  const vrex::IPreferences* preferences = GetPreferences();

  // The grid with the time row below it, between the tool bars.
  auto* display = new QWidget(control);
  auto* column = new QVBoxLayout(display);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);

  // Null when there is no multi-widget and also when it is of another type. Creation below depends
  // on GetMultiWidget() instead, so a widget of another type is kept and the MxN connections
  // further down are skipped.
  QvrexMxNMultiWidget* multiWidget = GetMxNMultiWidget();
  if (!GetMultiWidget())
  {
    multiWidget = new QvrexMxNMultiWidget(display, Qt::WindowFlags(), "mxn");
    if (!d->m_SchemeToolBar)
    {
      d->m_SchemeToolBar = new QvrexInteractionSchemeToolBar(control);
      layout->addWidget(d->m_SchemeToolBar);
    }
    // Stands outside the inner test so that a tool bar that already existed also gets the new
    // widget's handler.
    d->m_SchemeToolBar->SetInteractionEventHandler(multiWidget->GetInteractionEventHandler());
    multiWidget->SetDataStorage(GetDataStorage());
    multiWidget->InitializeMultiWidget();
    SetMultiWidget(multiWidget);
    // Connected after InitializeMultiWidget, so layout signals sent during the set-up do not reach
    // OnLayoutChanged.
    connect(multiWidget, &QvrexAbstractMultiWidget::LayoutChanged, this, &QvrexMxNMultiWidgetEditor::OnLayoutChanged);
  }
  // Stretch 1 gives the grid the spare height, and the time row, added without stretch, keeps its
  // own.
  column->addWidget(GetMultiWidget(), 1);
  d->m_TimeControl = new QvrexTimeControl(GetTimeNavigationController(), GetDataStorage(), control, display);
  column->addWidget(d->m_TimeControl);
  layout->addWidget(display, 1);

  if (!d->m_ConfigToolBar)
  {
    d->m_ConfigToolBar = new QvrexMultiWidgetConfigurationToolBar(GetMultiWidget());
    // Puts the bar under the control, beside the grid, so that it is deleted together with the
    // control.
    d->m_ConfigToolBar->setParent(control);
    d->m_ConfigToolBar->SetDataStorage(GetDataStorage());
    layout->addWidget(d->m_ConfigToolBar);
  }

  QvrexMultiWidgetConfigurationToolBar* toolBar = d->m_ConfigToolBar;
  connect(toolBar, &QvrexMultiWidgetConfigurationToolBar::LayoutSet, this, &QvrexMxNMultiWidgetEditor::OnLayoutSet);
  connect(toolBar, &QvrexMultiWidgetConfigurationToolBar::Synchronized, this,
          &QvrexAbstractMultiWidgetEditor::OnSynchronize);
  connect(toolBar, &QvrexMultiWidgetConfigurationToolBar::InteractionSchemeChanged, this,
          &QvrexMxNMultiWidgetEditor::OnInteractionSchemeChanged);
  if (multiWidget)
  {
    connect(toolBar, &QvrexMultiWidgetConfigurationToolBar::SetDataBasedLayout, multiWidget,
            &QvrexMxNMultiWidget::SetDataBasedLayout);
    // The stream is open only while the signal is emitted.
    connect(toolBar, &QvrexMultiWidgetConfigurationToolBar::SaveLayout, multiWidget, &QvrexMxNMultiWidget::SaveLayout,
            Qt::DirectConnection);
    connect(toolBar, &QvrexMultiWidgetConfigurationToolBar::LoadLayout, multiWidget, &QvrexMxNMultiWidget::LoadLayout);
  }

  if (const orvane::IWorkbenchPartSite::Pointer site = GetSite())
  {
    if (const orvane::IWorkbenchPage::Pointer page = site->GetPage())
    {
      page->AddPartListener(this);
      // Set only once the listener was added, so the destructor removes nothing that was never
      // registered.
      d->m_ListenedPage = page.GetPointer();
    }
  }

  // Comes last because it returns early without a multi-widget and can set the scheme tool bar's
  // visibility only once that bar exists.
  OnPreferencesChanged(preferences);
}

void QvrexMxNMultiWidgetEditor::SetFocus()
{
  if (GetMultiWidget())
    GetMultiWidget()->setFocus(Qt::OtherFocusReason);
}

QvrexRenderWindow* QvrexMxNMultiWidgetEditor::GetQvrexRenderWindow(int, int) const
{
  return nullptr;
}

QvrexMxNMultiWidget* QvrexMxNMultiWidgetEditor::GetMxNMultiWidget() const
{
  return qobject_cast<QvrexMxNMultiWidget*>(GetMultiWidget());
}

QvrexInteractionSchemeToolBar* QvrexMxNMultiWidgetEditor::GetSchemeToolBar() const
{
  return d->m_SchemeToolBar;
}

QvrexMultiWidgetConfigurationToolBar* QvrexMxNMultiWidgetEditor::GetConfigurationToolBar() const
{
  return d->m_ConfigToolBar;
}

QvrexTimeControl* QvrexMxNMultiWidgetEditor::GetTimeControl() const
{
  return d->m_TimeControl;
}

void QvrexMxNMultiWidgetEditor::OnLayoutSet(int rows, int columns)
{
  QvrexMxNMultiWidget* multiWidget = GetMxNMultiWidget();
  if (!multiWidget)
    return;
  // The base class takes the new rows and columns first, so the crosshair is enabled on the
  // changed layout.
  QvrexAbstractMultiWidgetEditor::OnLayoutSet(rows, columns);
  multiWidget->EnableCrosshair();
}

// Shows the scheme tool bar for PACS and hides it for any other scheme. Nothing is written to the
// preferences here, so the next OnPreferencesChanged goes back to the stored choice.
void QvrexMxNMultiWidgetEditor::OnInteractionSchemeChanged(vrex::InteractionSchemeSwitcher::InteractionScheme scheme)
{
  if (!GetMultiWidget())
    return;
  if (d->m_SchemeToolBar)
    d->m_SchemeToolBar->setVisible(scheme == vrex::InteractionSchemeSwitcher::PACS);
  QvrexAbstractMultiWidgetEditor::OnInteractionSchemeChanged(scheme);
}

void QvrexMxNMultiWidgetEditor::OnLayoutChanged()
{
  FirePropertyChange(orvane::IWorkbenchPartConstants::PROP_INPUT);
}

// Runs at creation and on later changes, and does nothing without a multi-widget or a node. A
// stored gap of -5 becomes 0, a missing one 32, and there is no upper limit here. The fallback
// values must match those in the preference page's Update, or the page would show something other
// than what the editor applies.
void QvrexMxNMultiWidgetEditor::OnPreferencesChanged(const vrex::IPreferences* preferences)
{
  QvrexAbstractMultiWidget* multiWidget = GetMultiWidget();
  if (!multiWidget || !preferences)
    return;
  // A negative gap (a hand-edited file) would wrap to a huge unsigned one.
  multiWidget->SetCrosshairGap(static_cast<unsigned int>(std::max(0, preferences->GetInt(CrosshairGapKey, 32))));
  // The rendering manager is a shared instance, so this setting is not confined to this editor's
  // windows.
  vrex::RenderingManager::GetInstance()->SetConstrainedPanningZooming(preferences->GetBool(ConstrainedKey, true));
  const bool pacs = preferences->GetBool(PacsKey, false);
  if (d->m_SchemeToolBar)
    d->m_SchemeToolBar->setVisible(pacs);
  QvrexAbstractMultiWidgetEditor::OnInteractionSchemeChanged(pacs ? vrex::InteractionSchemeSwitcher::PACS
                                                                  : vrex::InteractionSchemeSwitcher::Standard);
  // Requested after all the settings, so that one redraw shows them together.
  vrex::RenderingManager::GetInstance()->RequestUpdateAll(vrex::RenderingManager::REQUEST_UPDATE_ALL);
}

orvane::IPartListener::Events::Types QvrexMxNMultiWidgetEditor::GetPartEventTypes() const
{
  // Has to name each event that is handled below; a handler for a further event needs its flag
  // here as well.
  return Events::CLOSED | Events::OPENED | Events::HIDDEN | Events::VISIBLE;
}

// Checks the id first and then the identity of the part. Null also covers a multi-widget that is
// not an MxN one, so the part handlers need just one test.
QvrexMxNMultiWidget* QvrexMxNMultiWidgetEditor::MultiWidgetFor(
  const orvane::IWorkbenchPartReference::Pointer& reference) const
{
  if (!reference || reference->GetId() != QLatin1String(EDITOR_ID))
    return nullptr;
  // Another MxN editor (on another input) has the same id; a closed part's
  // reference answers no part any more.
  const orvane::IWorkbenchPart::Pointer part = reference->GetPart();
  if (part && dynamic_cast<const QvrexMxNMultiWidgetEditor*>(part.GetPointer()) != this)
    return nullptr;
  return GetMxNMultiWidget();
}

void QvrexMxNMultiWidgetEditor::PartClosed(const orvane::IWorkbenchPartReference::Pointer& reference)
{
  if (QvrexMxNMultiWidget* multiWidget = MultiWidgetFor(reference))
    multiWidget->ActivateMenuWidget(false);
}

void QvrexMxNMultiWidgetEditor::PartOpened(const orvane::IWorkbenchPartReference::Pointer& reference)
{
  if (QvrexMxNMultiWidget* multiWidget = MultiWidgetFor(reference))
  {
    // Done on opening only: PartVisible leaves the crosshair alone, so hiding and showing the part
    // does not switch it on again.
    multiWidget->EnableCrosshair();
    multiWidget->ActivateMenuWidget(true);
  }
}

void QvrexMxNMultiWidgetEditor::PartHidden(const orvane::IWorkbenchPartReference::Pointer& reference)
{
  if (QvrexMxNMultiWidget* multiWidget = MultiWidgetFor(reference))
    multiWidget->ActivateMenuWidget(false);
}

void QvrexMxNMultiWidgetEditor::PartVisible(const orvane::IWorkbenchPartReference::Pointer& reference)
{
  if (QvrexMxNMultiWidget* multiWidget = MultiWidgetFor(reference))
    multiWidget->ActivateMenuWidget(true);
}
