#ifndef QVREXWORKBENCHAPPLICATION_H
#define QVREXWORKBENCHAPPLICATION_H

#include "vrexWorkbenchHostExports.h"

#include <QApplication>

#include <functional>

// The workbench's application object. An exception that leaves a slot or an
// event handler would end a Qt 5 application; here notify catches it, writes
// it to the platform diagnostics (the log window), hands it to the exception
// handler (the host shows it in interactive runs), and the event loop goes on.
class VREXWORKBENCHHOST_EXPORT QvrexWorkbenchApplication : public QApplication
{
  Q_OBJECT

public:
  QvrexWorkbenchApplication(int& argc, char** argv);
  ~QvrexWorkbenchApplication() override;

  bool notify(QObject* receiver, QEvent* event) override;

  // Reports an exception caught in an event handler or slot: diagnostics,
  // then the handler. Also for code that catches its own (tests do).
  static void ReportException(const QString& what, QObject* receiver);

  // Called in the GUI thread with the text of every caught exception (after
  // it was logged); the host shows it in a message box. Empty: logged only.
  using ExceptionHandler = std::function<void(const QString&)>;
  static void SetExceptionHandler(ExceptionHandler handler);
};

#endif
