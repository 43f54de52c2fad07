#include "QvrexVrexWorkbenchIntroPart.h"

#include "QvrexWebEnginePage.h"
#include "ui_QvrexWelcomeScreenViewControls.h"
#include "vrexIntroPreferenceKeys.h"

#include <orvaneIIntroSite.h>
#include <orvaneIPerspectiveDescriptor.h>
#include <orvaneIPerspectiveRegistry.h>
#include <orvaneIWorkbench.h>
#include <orvaneIWorkbenchPage.h>
#include <orvaneIWorkbenchWindow.h>
#include <orvanePlatformUI.h>
#include <orvaneWorkbenchPreferenceConstants.h>
#include <pxGetModuleContext.h>
#include <vrexCoreServices.h>
#include <vrexIPreferences.h>
#include <vrexIPreferencesService.h>
#include <vrexPseudoLogStream.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineScript>
#include <QWebEngineView>

using vrex::intro::IntroNode;
using vrex::intro::ShowTipsKey;

namespace
{
const char* const PageUrl = "qrc:/org.vrex.gui.qt.welcomescreen/index.html";
const char* const EditorPerspectiveId = "org.vrex.vrexworkbench.perspectives.editor";
// Dynamic property of a widget that is drawing: the workbench's screenshot
// waits while a shown widget has it true.
const char* const BusyProperty = "vrexBusy";
// True once the page has drawn since the first call: the load has finished
// before the page is drawn, and a frame is drawn between two animation frames.
const char* const PaintedScript =
  "(function () { if (window.vrexPainted === undefined) { window.vrexPainted = false;"
  " requestAnimationFrame(function () { requestAnimationFrame(function () { window.vrexPainted = true; }); }); }"
  " return window.vrexPainted; })()";
const int PaintProbeIntervalMs = 50;
// A hidden page draws no frames; it counts as drawn after this long.
const int PaintProbeLimitMs = 10000;

vrex::IPreferences* SystemPreferences()
{
  return vrex::CoreServices::GetPreferencesService(px::GetModuleContext())->GetSystemPreferences();
}

// Stores "showIntro" and writes the file; a file that cannot be written is
// logged, the workbench goes on.
void StoreShowIntro(bool show)
{
  try
  {
    SystemPreferences()->PutBool(orvane::WorkbenchPreferenceConstants::SHOW_INTRO, show);
    vrex::CoreServices::GetPreferencesService(px::GetModuleContext())->Flush();
  }
  catch (const std::exception& e)
  {
    VREX_WARN << "The welcome page setting could not be stored: " << e.what();
  }
}
} // namespace

// The view and its page belong to the part's control; both go with the
// part at the latest, so that no page outlives the web profile.
struct QvrexVrexWorkbenchIntroPart::ViewHolder
{
  QPointer<QWebEngineView> view;
  QPointer<QvrexWebEnginePage> page;

  ~ViewHolder()
  {
    delete view.data();
    delete page.data();
  }
};

QvrexVrexWorkbenchIntroPart::QvrexVrexWorkbenchIntroPart()
  : m_View(new ViewHolder)
{
  StoreShowIntro(true);
}

QvrexVrexWorkbenchIntroPart::~QvrexVrexWorkbenchIntroPart()
{
  // The site's page and window may be gone when the workbench closes.
  const orvane::IIntroSite::Pointer site = GetIntroSite();
  const orvane::IWorkbenchWindow::Pointer window = site ? site->GetWorkbenchWindow() : orvane::IWorkbenchWindow::Pointer();
  orvane::IWorkbench* workbench = window ? window->GetWorkbench().GetPointer() : orvane::PlatformUI::GetWorkbench();
  const bool closing = workbench ? workbench->IsClosing() : true;
  StoreShowIntro(closing);

  // Closed by hand in the editor perspective: that perspective is applied
  // again (its docks hidden), now that the page's tab is gone.
  const orvane::IWorkbenchPage::Pointer page = site ? site->GetPage() : orvane::IWorkbenchPage::Pointer();
  if (page && workbench && !closing)
  {
    const orvane::IPerspectiveDescriptor::Pointer perspective = page->GetPerspective();
    if (perspective && perspective->GetId() == QLatin1String(EditorPerspectiveId))
    {
      if (const orvane::IPerspectiveDescriptor::Pointer editor =
            workbench->GetPerspectiveRegistry()->FindPerspectiveWithId(EditorPerspectiveId))
        page->SetPerspective(editor);
    }
  }
  m_View.reset();
}

void QvrexVrexWorkbenchIntroPart::CreateQtPartControl(QWidget* parent)
{
  if (m_Controls)
    return;
  // The intro element names no title; the tab shows this one.
  SetPartName(tr("Welcome"));
  // The form goes into the part's widget, whose layout the presentation may
  // already have set.
  auto* control = new QWidget(parent);
  if (parent->layout())
    parent->layout()->addWidget(control);
  else
    (new QVBoxLayout(parent))->addWidget(control);
  m_Controls = std::make_unique<Ui::QvrexWelcomeScreenViewControls>();
  m_Controls->setupUi(control);

  if (!WebViewCanStart())
  {
    ShowPlainPage(control);
    return;
  }
  m_View->view = new QWebEngineView(control);
  connect(m_View->view.data(), &QWebEngineView::loadStarted, this, [this]() { SetDrawing(true); });
  connect(m_View->view.data(), &QWebEngineView::loadFinished, this, &QvrexVrexWorkbenchIntroPart::OnLoadFinished);
  SetDrawing(true);
  m_View->page = new QvrexWebEnginePage(this, control);
  m_View->view->setPage(m_View->page);
  m_View->view->load(QUrl(PageUrl));
  m_Controls->m_WebViewLayout->addWidget(m_View->view);
}

bool QvrexVrexWorkbenchIntroPart::WebViewCanStart()
{
  // The application's shared context is made at its start; it is invalid where the platform makes none.
  const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
  return shared != nullptr && shared->isValid();
}

void QvrexVrexWorkbenchIntroPart::ShowPlainPage(QWidget* control)
{
  // Qt WebEngine ends the program where it gets no OpenGL context: the page's text is shown instead, its
  // links working as in the web view, without the tips (which the page's script shows one at a time).
  VREX_WARN << "The welcome page is shown as plain text: its web view needs an OpenGL context, which this display ("
            << QGuiApplication::platformName().toStdString() << ") does not offer.";
  QString html;
  QFile page(QString(PageUrl).mid(3));
  if (page.open(QIODevice::ReadOnly))
    html = QString::fromUtf8(page.readAll());
  const int tips = html.indexOf("<div class=\"tips\"");
  const int end = html.lastIndexOf("</body>");
  if (tips >= 0 && end > tips)
    html = html.left(tips) + "</div>\n" + html.mid(end);
  auto* text = new QTextBrowser(control);
  text->setObjectName("welcomePageText");
  text->setOpenLinks(false);
  text->setHtml(html);
  connect(text, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& url) { QvrexWebEnginePage::FollowLink(this, url); });
  m_Controls->m_WebViewLayout->addWidget(text);
}

void QvrexVrexWorkbenchIntroPart::CreateConnections()
{
  if (m_View->view)
    connect(m_View->view.data(), &QWebEngineView::loadFinished, this, &QvrexVrexWorkbenchIntroPart::OnLoadFinished);
}

void QvrexVrexWorkbenchIntroPart::OnLoadFinished(bool ok)
{
  if (!ok || !m_View->page)
  {
    SetDrawing(false);
    return;
  }
  const bool showTips = SystemPreferences()->Node(IntroNode)->GetBool(ShowTipsKey, true);
  m_View->page->runJavaScript(showTips ? "showRandomTip(); showTips()" : "hideTips()", QWebEngineScript::MainWorld);
  QElapsedTimer since;
  since.start();
  ProbePainted(m_Drawing, since);
}

void QvrexVrexWorkbenchIntroPart::SetDrawing(bool drawing)
{
  // A new load makes the probes of the one before stale.
  ++m_Drawing;
  if (m_View->view)
    m_View->view->setProperty(BusyProperty, drawing);
}

void QvrexVrexWorkbenchIntroPart::ProbePainted(unsigned int drawing, QElapsedTimer since)
{
  if (!m_View->page || drawing != m_Drawing)
    return;
  QPointer<QvrexVrexWorkbenchIntroPart> self(this);
  m_View->page->runJavaScript(PaintedScript, QWebEngineScript::MainWorld,
                              [self, drawing, since](const QVariant& painted)
                              {
                                if (!self || drawing != self->m_Drawing)
                                  return;
                                if (painted.toBool() || since.elapsed() >= PaintProbeLimitMs)
                                  self->SetDrawing(false);
                                else
                                  QTimer::singleShot(PaintProbeIntervalMs, self.data(),
                                                     [self, drawing, since]()
                                                     {
                                                       if (self)
                                                         self->ProbePainted(drawing, since);
                                                     });
                              });
}

void QvrexVrexWorkbenchIntroPart::ReloadPage()
{
  if (m_View->view)
    m_View->view->reload();
}

void QvrexVrexWorkbenchIntroPart::SetFocus() {}

void QvrexVrexWorkbenchIntroPart::StandbyStateChanged(bool) {}

QWebEngineView* QvrexVrexWorkbenchIntroPart::GetWebView() const
{
  return m_View->view;
}

QvrexWebEnginePage* QvrexVrexWorkbenchIntroPart::GetWebPage() const
{
  return m_View->page;
}
