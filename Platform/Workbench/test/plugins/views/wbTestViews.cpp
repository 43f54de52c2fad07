/*
 * Provides views that exercise the window's selection service. One records the selections it
 * hears, a second adds a provider so it can fire them too, and a third registers listeners and
 * then throws while building its control. Listeners are added in CreateQtPartControl; the
 * listening views remove theirs in the destructor and report their end to the diagnostics, so a
 * test can count both listeners and destroyed views.
 */
#include "wbTestViews.h"

#include "orvaneAbstractUICTKPlugin.h"
#include "orvaneExtensionType.h"
#include "orvaneIWorkbenchPage.h"
#include "orvaneIWorkbenchWindow.h"

#include "vrexPlatformDiagnostics.h"

#include <QLabel>
#include <QLayout>

#include <stdexcept>

wbTestListeningView::wbTestListeningView() = default;

wbTestListeningView::~wbTestListeningView()
{
  // The adapter is null if the control was never built. Otherwise the service holds a raw pointer
  // to it, so it is removed here, before the member frees it.
  if (m_Adapter)
    GetSite()->GetWorkbenchWindow()->GetSelectionService()->RemoveSelectionListener(m_Adapter.get());
  vrex::platform::Diagnostics::Info("wbtest destroyed " + GetSite()->GetId().toStdString());
}

void wbTestListeningView::CreateQtPartControl(QWidget* parent)
{
  parent->layout()->addWidget(new QLabel(GetPartName(), parent));
  orvane::ISelectionService* service = GetSite()->GetWorkbenchWindow()->GetSelectionService();
  // Read before this view adds its own listener, while another part is still the active one.
  selectionAtCreation = service->GetSelection();
  m_Adapter.reset(new orvane::SelectionChangedAdapter<wbTestListeningView>(this, &wbTestListeningView::OnSelection));
  service->AddSelectionListener(m_Adapter.get());
}

void wbTestListeningView::SetFocus() {}

void wbTestListeningView::OnSelection(const orvane::IWorkbenchPart::Pointer& part,
                                      const orvane::ISelection::ConstPointer& selection)
{
  // Keeps the id rather than the part, so a record can be read after the part is closed and does
  // not keep it alive.
  received.push_back({part->GetSite()->GetId(), selection});
}

void wbTestSelectionView::CreateQtPartControl(QWidget* parent)
{
  // The base call adds the listener first, so this view also hears the selections it fires itself.
  wbTestListeningView::CreateQtPartControl(parent);
  m_Provider = orvane::SelectionProvider::Pointer(new orvane::SelectionProvider);
  GetSite()->SetSelectionProvider(m_Provider);
}

void wbTestSelectionView::Fire(const orvane::ISelection::ConstPointer& selection)
{
  m_Provider->SetSelection(selection);
}

// The old provider goes back to the caller, who can fire it to prove that the service stopped
// following it.
orvane::SelectionProvider::Pointer wbTestSelectionView::ReplaceProvider()
{
  orvane::SelectionProvider::Pointer old = m_Provider;
  m_Provider = orvane::SelectionProvider::Pointer(new orvane::SelectionProvider);
  GetSite()->SetSelectionProvider(m_Provider);
  return old;
}

wbTestThrowingView::wbTestThrowingView() = default;
wbTestThrowingView::~wbTestThrowingView() = default; // leaves its listeners to the page

void wbTestThrowingView::CreateQtPartControl(QWidget* parent)
{
  // The label has the parent as its owner but is not put in a layout; it stands for a control left
  // half finished.
  new QLabel("half built", parent);
  // One adapter serves both selection lists, and the view itself joins the part listeners. The
  // exception therefore leaves three registrations whose targets end with this view, and the page
  // has to drop them.
  m_Adapter.reset(new orvane::SelectionChangedAdapter<wbTestThrowingView>(this, &wbTestThrowingView::OnSelection));
  GetSite()->GetWorkbenchWindow()->GetSelectionService()->AddSelectionListener(m_Adapter.get());
  GetSite()->GetWorkbenchWindow()->GetSelectionService()->AddPostSelectionListener(m_Adapter.get());
  GetSite()->GetPage()->AddPartListener(this);
  throw std::runtime_error("refuses to build its control");
}

class wbTestViewsPlugin : public orvane::AbstractUICTKPlugin
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_vrex_test_workbench_views")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override
  {
    AbstractUICTKPlugin::start(context);
    using namespace orvane;
    ExtensionType::registerType(wbTestListeningView::staticMetaObject.className(),
                                &extensionTypeDeleteHelper<wbTestListeningView>,
                                &extensionTypeConstructHelper<wbTestListeningView>);
    ExtensionType::registerType(wbTestSelectionView::staticMetaObject.className(),
                                &extensionTypeDeleteHelper<wbTestSelectionView>,
                                &extensionTypeConstructHelper<wbTestSelectionView>);
    ExtensionType::registerType(wbTestThrowingView::staticMetaObject.className(),
                                &extensionTypeConstructHelper<wbTestThrowingView>,
                                &extensionTypeDeleteHelper<wbTestThrowingView>);
  }
};

#include "wbTestViews.moc"
