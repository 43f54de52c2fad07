#ifndef VREXWORKBENCHLOGBACKEND_H
#define VREXWORKBENCHLOGBACKEND_H

#include "QvrexLogWidget.h"

#include "vrexLogBackendBase.h"

namespace vrex
{
// The log back end of the workbench: each record of the system's log
// becomes the line "[<module name>] <text>" in the log window, at level Info
// (Info, Debug), Warning (Warn) or Error (Error, Fatal). It runs in the
// thread that logs, under the back-end registry's lock, so it only posts
// the line to the GUI thread and never waits for it; records after the
// window is gone are dropped.
class WorkbenchLogBackend : public LogBackendBase
{
public:
  // A kind of its own, so that disabling the console kind leaves it on.
  static constexpr OutputType Kind = static_cast<OutputType>(0x56574C47); // "VWLG"

  explicit WorkbenchLogBackend(QvrexLogWidget::Poster post);

  void ProcessMessage(const LogMessage& message) override;
  OutputType GetOutputType() const override;

  static QvrexLogWidget::Level LevelOf(LogLevel level);
  static QString LineOf(const LogMessage& message);

private:
  QvrexLogWidget::Poster m_Post;
};
} // namespace vrex

#endif
