#ifndef QVREXLOGWIDGET_H
#define QVREXLOGWIDGET_H

#include "vrexWorkbenchHostExports.h"

#include "vrexPlatformDiagnostics.h"

#include <QListWidget>

#include <functional>
#include <memory>

// The log window of the workbench: one line per platform diagnostic,
// warnings in orange and errors in red; a line longer than the widget is
// wide wraps, and its item's tooltip gives its text. Installed as the diagnostics sink it
// receives messages from any thread; they are posted to the GUI thread and
// shown in the order they were written. Messages that arrive after the widget
// is gone are dropped, and destroying the widget restores the default sink.
class VREXWORKBENCHHOST_EXPORT QvrexLogWidget : public QListWidget
{
  Q_OBJECT

public:
  using Level = vrex::platform::Diagnostics::Level;

  explicit QvrexLogWidget(QWidget* parent = nullptr);
  ~QvrexLogWidget() override;

  // Makes the widget the process's diagnostics sink; with alsoToConsole the
  // messages are written to standard error as well.
  void InstallAsDiagnosticsSink(bool alsoToConsole);
  void UninstallDiagnosticsSink();

  // Adds a line (GUI thread).
  void AddMessage(Level level, const QString& text);

  // A function that adds a line from any thread: it posts the line to the
  // GUI thread and returns at once, never waiting for it. Lines posted
  // after the widget is gone are dropped (the function returns false then).
  using Poster = std::function<bool(Level level, const QString& text)>;
  Poster GetPoster() const;
  // The colour lines of that level are shown in.
  static QColor ColorOf(Level level);
  // The level an item was added with.
  static Level LevelOf(const QListWidgetItem* item);

signals:
  void MessageAdded(int level, const QString& text);

private:
  struct SinkState;
  std::shared_ptr<SinkState> m_State;
  bool m_Installed = false;
};

#endif
