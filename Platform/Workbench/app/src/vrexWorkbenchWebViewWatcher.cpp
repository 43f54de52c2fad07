/*
 * Keeps a loading state for web views found in the running application and lists those still
 * loading. The event filter hands new and shown widgets to Watch, which enters the web views in
 * m_States and connects their load signals. The slots update the entry of the view that sent the
 * signal, and LoadingPages reads the entries.
 */
#include "vrexWorkbenchWebViewWatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWidget>

namespace vrex
{
WebViewWatcher::WebViewWatcher(QObject* parent) : QObject(parent)
{
  QCoreApplication::instance()->installEventFilter(this);
}

WebViewWatcher::~WebViewWatcher()
{
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->removeEventFilter(this);
}

bool WebViewWatcher::IsWebView(const QObject* object)
{
  for (const QMetaObject* meta = object ? object->metaObject() : nullptr; meta != nullptr; meta = meta->superClass())
  {
    // Compared by name up the superclass chain, so a subclass matches too; a null object gives
    // false.
    if (qstrcmp(meta->className(), "QWebEngineView") == 0)
      return true;
  }
  return false;
}

void WebViewWatcher::Watch(QObject* object)
{
  // Show and Polish may come repeatedly for one view; a second connection would run the slots
  // twice.
  if (m_States.contains(object) || !IsWebView(object))
    return;
  m_States.insert(object, State());
  connect(object, SIGNAL(loadStarted()), this, SLOT(OnLoadStarted()));
  connect(object, SIGNAL(loadFinished(bool)), this, SLOT(OnLoadFinished()));
  // Drops the key with its view, as LoadingPages dereferences the keys.
  connect(object, &QObject::destroyed, this, [this](QObject* gone) { m_States.remove(gone); });
}

QStringList WebViewWatcher::LoadingPages(const QWidget* within) const
{
  QStringList pages;
  for (auto it = m_States.constBegin(); it != m_States.constEnd(); ++it)
  {
    auto* view = qobject_cast<QWidget*>(it.key());
    if (view == nullptr || !view->isVisible() || within == nullptr || !within->isAncestorOf(view))
      continue;
    const QUrl url = view->property("url").toUrl();
    if (it.value().loading || (!it.value().finishedOnce && !url.isEmpty()))
      pages.append(url.toString());
  }
  return pages;
}

bool WebViewWatcher::eventFilter(QObject* watched, QEvent* event)
{
  switch (event->type())
  {
    case QEvent::ChildAdded:
    {
      // The child is still being constructed (its meta-object is a base
      // class's): it is looked at once the events posted so far are handled,
      // before any page it loads can report.
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (child != nullptr && child->isWidgetType())
      {
        // The child may be destroyed before the queued call runs; the pointer is then null.
        QPointer<QObject> pointer(child);
        QMetaObject::invokeMethod(
          this, [this, pointer]() { if (pointer) Watch(pointer); }, Qt::QueuedConnection);
      }
      break;
    }
    case QEvent::Show:
    case QEvent::Polish: Watch(watched); break;
    default: break;
  }
  // False lets the event go on to its receiver.
  return false;
}

void WebViewWatcher::OnLoadStarted()
{
  if (m_States.contains(sender()))
    m_States[sender()].loading = true;
}

void WebViewWatcher::OnLoadFinished()
{
  if (m_States.contains(sender()))
  {
    m_States[sender()].loading = false;
    m_States[sender()].finishedOnce = true;
  }
}
} // namespace vrex
