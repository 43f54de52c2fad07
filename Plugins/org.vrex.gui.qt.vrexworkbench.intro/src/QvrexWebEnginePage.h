#ifndef QVREXWEBENGINEPAGE_H
#define QVREXWEBENGINEPAGE_H

#include <QPointer>
#include <QWebEnginePage>

class QvrexVrexWorkbenchIntroPart;

// The welcome page's web page. Its links either stay inside the workbench
// or go to the desktop's browser; the page itself navigates only within its
// own resources:
// - "vrex://perspectives/<id>" shows the perspective <id> (every "/"
//   removed, white space trimmed) and brings the display editor of the
//   active data storage to the front, when one is open;
// - "https:" links open in the desktop's browser;
// - "qrc:" (the page's own files) loads in the view;
// - everything else (other schemes, other "vrex" hosts) is refused and
//   opens nothing: a page shown inside the workbench must not start other
//   applications or load foreign content.
// GUI thread only.
class QvrexWebEnginePage : public QWebEnginePage
{
  Q_OBJECT

public:
  QvrexWebEnginePage(QvrexVrexWorkbenchIntroPart* introPart, QObject* parent = nullptr);
  ~QvrexWebEnginePage() override;

  // Public, so that the navigation rules can be driven directly.
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

  // The rules above for a link of the page shown by introPart (in this page
  // or as plain text): true when the link is to load in the page itself.
  static bool FollowLink(QvrexVrexWorkbenchIntroPart* introPart, const QUrl& url);

private:
  static void ShowPerspective(QvrexVrexWorkbenchIntroPart* introPart, const QString& perspectiveId);

  QPointer<QvrexVrexWorkbenchIntroPart> m_IntroPart;
};

#endif
