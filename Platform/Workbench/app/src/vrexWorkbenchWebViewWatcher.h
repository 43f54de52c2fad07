#ifndef VREXWORKBENCHWEBVIEWWATCHER_H
#define VREXWORKBENCHWEBVIEWWATCHER_H

#include <QHash>
#include <QObject>
#include <QStringList>

class QWidget;

namespace vrex
{
// Follows the loading of every web view (a QWebEngineView or subclass,
// recognised by its meta-object, so that the host needs no WebEngine) from
// the moment it exists: while it lives, an application-wide event filter
// finds each new widget once its construction is complete (and each widget
// that is shown), and the watcher connects to its loadStarted and
// loadFinished signals. GUI thread.
class WebViewWatcher : public QObject
{
  Q_OBJECT

public:
  explicit WebViewWatcher(QObject* parent = nullptr);
  ~WebViewWatcher() override;

  static bool IsWebView(const QObject* object);

  // Watches object when it is a web view not watched yet.
  void Watch(QObject* object);
  // The URLs of the shown web views inside within that are loading: they
  // started loading a page and have not finished it, or they were given a
  // page (their URL is set) and have not finished any yet (the page's load
  // starts a little later).
  QStringList LoadingPages(const QWidget* within) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
  void OnLoadStarted();
  void OnLoadFinished();

private:
  struct State
  {
    bool loading = false;
    bool finishedOnce = false;
  };
  QHash<QObject*, State> m_States;
};
} // namespace vrex

#endif
