#ifndef QVREXVREXWORKBENCHINTROPART_H
#define QVREXVREXWORKBENCHINTROPART_H

#include <orvaneQtIntroPart.h>

#include <QElapsedTimer>
#include <QPointer>

#include <memory>

class QWebEngineView;
class QvrexWebEnginePage;

namespace Ui
{
class QvrexWelcomeScreenViewControls;
}

// The workbench's welcome page: "qrc:/org.vrex.gui.qt.welcomescreen/index.html"
// in a web view (see QvrexWebEnginePage for its links). Every load shows
// one tip at random, or hides the tips when the preference "show tips" of
// the node "/org.vrex.qt.extapplicationintro" is false. The part keeps the
// root preference "showIntro": true while it is open, false once the user
// closes it, true when the workbench closes with it open. While a load runs
// and until the page has drawn, the view's property "vrexBusy" is true (the
// workbench's screenshot waits for it). Where the web view cannot start (no
// OpenGL context, as on the offscreen platform) the page's text is shown in
// a QTextBrowser ("welcomePageText") instead, with a warning in the log.
// GUI thread only.
class QvrexVrexWorkbenchIntroPart : public orvane::QtIntroPart
{
  Q_OBJECT

public:
  orvaneObjectMacro(QvrexVrexWorkbenchIntroPart, orvane::QtIntroPart)

  QvrexVrexWorkbenchIntroPart();
  ~QvrexVrexWorkbenchIntroPart() override;

  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override;
  void StandbyStateChanged(bool standby) override;

  // Loads the page again (its tips follow the preference anew).
  void ReloadPage();

  // Whether this display gives the web view the OpenGL context it needs.
  static bool WebViewCanStart();

  // Null until the control exists, and where the web view cannot start.
  QWebEngineView* GetWebView() const;
  QvrexWebEnginePage* GetWebPage() const;

protected:
  void CreateConnections();

protected Q_SLOTS:
  void OnLoadFinished(bool ok);

private:
  // The view counts as drawing (its property "vrexBusy") from the start of
  // a load until the page has drawn after it, its load failed or the probe's
  // limit passed.
  void SetDrawing(bool drawing);
  // The page's text in the control, where the web view cannot start.
  void ShowPlainPage(QWidget* control);
  void ProbePainted(unsigned int drawing, QElapsedTimer since);

  std::unique_ptr<Ui::QvrexWelcomeScreenViewControls> m_Controls;
  unsigned int m_Drawing = 0;
  struct ViewHolder;
  std::unique_ptr<ViewHolder> m_View;
};

#endif
