#ifndef QVREXSTATUSBAR_H
#define QVREXSTATUSBAR_H

#include "vrexWorkbenchHostExports.h"

#include "vrexStatusBarImplementation.h"

#include <QObject>
#include <QPointer>

class QLabel;
class QStatusBar;

// Shows the texts of vrex::StatusBar in a QStatusBar: plain texts as the
// bar's message (with their time-out), errors in red and warnings in orange,
// the grey value in a permanent field on the right. A message longer than
// the bar's room is shortened in the middle (its end, a cause say, shows)
// and given whole as the bar's tooltip. Calls from other threads
// are posted to the GUI thread. The caller keeps it alive while it is set as
// the status bar's implementation; the QStatusBar may go first.
class VREXWORKBENCHHOST_EXPORT QvrexStatusBar : public QObject, public vrex::StatusBarImplementation
{
  Q_OBJECT

public:
  explicit QvrexStatusBar(QStatusBar* bar);
  ~QvrexStatusBar() override;

  void DisplayText(const char* text, int milliseconds) override;
  void DisplayErrorText(const char* text) override;
  void DisplayWarningText(const char* text, int milliseconds) override;
  void DisplayGreyValueText(const char* text) override;
  void Clear() override;

  QString GetGreyValueText() const;

private:
  enum class Kind
  {
    Text,
    Error,
    Warning
  };
  void Show(Kind kind, const QString& text, int milliseconds);
  void ShowGreyValue(const QString& text);
  template <class F>
  void InGuiThread(F function);

  QPointer<QStatusBar> m_Bar;
  QPointer<QLabel> m_GreyValue;
};

#endif
