#ifndef QVREXVREXWORKBENCHINTROPART_H
#define QVREXVREXWORKBENCHINTROPART_H

#include <orvaneQtIntroPart.h>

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
// closes it, true when the workbench closes with it open. GUI thread only.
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

  // Null until the control exists.
  QWebEngineView* GetWebView() const;
  QvrexWebEnginePage* GetWebPage() const;

protected:
  void CreateConnections();

protected Q_SLOTS:
  void OnLoadFinished(bool ok);

private:
  std::unique_ptr<Ui::QvrexWelcomeScreenViewControls> m_Controls;
  struct ViewHolder;
  std::unique_ptr<ViewHolder> m_View;
};

#endif
