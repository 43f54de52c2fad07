#include "QvrexWebEnginePage.h"

#include "QvrexVrexWorkbenchIntroPart.h"
#include "QvrexVrexWorkbenchIntroPlugin.h"

#include <orvaneIIntroSite.h>
#include <orvaneIWorkbench.h>
#include <orvaneIWorkbenchPage.h>
#include <orvaneIWorkbenchWindow.h>
#include <vrexDataStorageEditorInput.h>
#include <vrexIDataStorageService.h>

#include <ctkPluginContext.h>

#include <QDesktopServices>
#include <QUrl>

namespace
{
const char* const WorkbenchScheme = "vrex";
const char* const PerspectivesHost = "perspectives";
} // namespace

QvrexWebEnginePage::QvrexWebEnginePage(QvrexVrexWorkbenchIntroPart* introPart, QObject* parent)
  : QWebEnginePage(parent), m_IntroPart(introPart)
{
}

QvrexWebEnginePage::~QvrexWebEnginePage() = default;

bool QvrexWebEnginePage::acceptNavigationRequest(const QUrl& url, NavigationType, bool)
{
  return FollowLink(m_IntroPart, url);
}

bool QvrexWebEnginePage::FollowLink(QvrexVrexWorkbenchIntroPart* introPart, const QUrl& url)
{
  // QUrl keeps schemes and hosts in lower case. Every scheme that contains
  // the workbench's name is the workbench's own; those links never load.
  const QString scheme = url.scheme();
  if (scheme.contains(QLatin1String(WorkbenchScheme)))
  {
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.isEmpty() && url.host(QUrl::FullyDecoded) == QLatin1String(PerspectivesHost))
      ShowPerspective(introPart, QString(path).remove('/').simplified());
    return false;
  }
  // Only https itself goes to the desktop's browser. A look-alike scheme
  // ("xhttps-foo") could start whatever program is registered for it, so it
  // is neither handed to the desktop nor loaded here.
  if (scheme == QLatin1String("https"))
  {
    QDesktopServices::openUrl(url);
    return false;
  }
  if (scheme.contains(QLatin1String("https")))
    return false;
  // Everything else (the page's own qrc files, http) stays inside the view.
  return true;
}

void QvrexWebEnginePage::ShowPerspective(QvrexVrexWorkbenchIntroPart* introPart, const QString& perspectiveId)
{
  if (introPart == nullptr)
    return;
  const orvane::IIntroSite::Pointer site = introPart->GetIntroSite();
  const orvane::IWorkbenchWindow::Pointer window = site ? site->GetWorkbenchWindow() : orvane::IWorkbenchWindow::Pointer();
  const orvane::IWorkbench::Pointer workbench = window ? window->GetWorkbench() : orvane::IWorkbench::Pointer();
  if (!workbench)
    return;
  // An id that names no perspective is the workbench's to report; it
  // changes nothing, so no editor comes to the front either.
  if (!workbench->ShowPerspective(perspectiveId, window))
    return;

  // The display editor of the active storage to the front, when one is open.
  QvrexVrexWorkbenchIntroPlugin* plugin = QvrexVrexWorkbenchIntroPlugin::GetDefault();
  ctkPluginContext* context = plugin ? plugin->GetPluginContext() : nullptr;
  if (!context)
    return;
  const ctkServiceReference reference = context->getServiceReference("org.vrex.service.IDataStorageService");
  if (!reference)
    return;
  auto* service = context->getService<vrex::IDataStorageService>(reference);
  if (!service || !service->GetActiveDataStorage())
    return;
  const orvane::IEditorInput::Pointer input(new vrex::DataStorageEditorInput(service->GetActiveDataStorage()));
  const orvane::IWorkbenchPage::Pointer page = site->GetPage();
  if (!page)
    return;
  if (const orvane::IEditorPart::Pointer editor = page->FindEditor(input))
    page->Activate(editor);
}
