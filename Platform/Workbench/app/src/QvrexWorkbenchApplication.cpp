#include "QvrexWorkbenchApplication.h"

#include "vrexPlatformDiagnostics.h"
#include "vrexReadableText.h"

#include <QMetaObject>
#include <QPointer>

#include <exception>

namespace
{
QvrexWorkbenchApplication::ExceptionHandler& exceptionHandler()
{
  static QvrexWorkbenchApplication::ExceptionHandler handler;
  return handler;
}
} // namespace

QvrexWorkbenchApplication::QvrexWorkbenchApplication(int& argc, char** argv) : QApplication(argc, argv) {}

QvrexWorkbenchApplication::~QvrexWorkbenchApplication() = default;

bool QvrexWorkbenchApplication::notify(QObject* receiver, QEvent* event)
{
  try
  {
    return QApplication::notify(receiver, event);
  }
  catch (const std::exception& e)
  {
    // Shown in a message box: of a readable length, whatever it quotes.
    ReportException(QString::fromLocal8Bit(vrex::ReadableText(e.what()).c_str()), receiver);
  }
  catch (...)
  {
    ReportException("an exception that is not a std::exception", receiver);
  }
  return false;
}

void QvrexWorkbenchApplication::ReportException(const QString& what, QObject* receiver)
{
  QString where;
  if (receiver != nullptr)
  {
    where = receiver->metaObject()->className();
    if (!receiver->objectName().isEmpty())
      where += " \"" + receiver->objectName() + "\"";
  }
  const QString text = where.isEmpty() ? QString("Unhandled exception: %1").arg(what)
                                       : QString("Unhandled exception in %1: %2").arg(where, what);
  vrex::platform::Diagnostics::Error(text.toStdString());
  if (exceptionHandler() && qApp != nullptr)
  {
    // Later, from the event loop: a message box must not open inside the
    // handler that just failed (a paint or key event, say).
    const ExceptionHandler handler = exceptionHandler();
    QMetaObject::invokeMethod(qApp, [handler, text]() { handler(text); }, Qt::QueuedConnection);
  }
}

void QvrexWorkbenchApplication::SetExceptionHandler(ExceptionHandler handler)
{
  exceptionHandler() = std::move(handler);
}
