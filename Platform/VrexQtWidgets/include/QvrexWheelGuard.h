#ifndef QVREXWHEELGUARD_H
#define QVREXWHEELGUARD_H

#include "vrexQtWidgetsExports.h"

#include <QObject>

class QEvent;
class QWheelEvent;
class QWidget;

// The program's one rule for the mouse wheel: a slider (no scroll bar), spin
// box, combo box or tab bar without the keyboard focus passes the wheel on
// to its parents (the scroll area of the form scrolls) and keeps its value,
// and the wheel no longer gives such widgets the focus. A click or Tab gives
// the focus, and then the wheel changes the value as usual. Installed once
// on the application, it covers every widget of every window, those made
// later too. GUI thread only.
class VREXQTWIDGETS_EXPORT QvrexWheelGuard : public QObject
{
  Q_OBJECT

public:
  // Installs the rule on the running application, once (later calls answer
  // the same guard, a child of the application). Null without a
  // QApplication.
  static QvrexWheelGuard* InstallOnApplication();

  // The widgets the rule is about: sliders (no scroll bars), spin boxes,
  // combo boxes and tab bars.
  static bool IsValueWidget(const QWidget* widget);
  // Whether the wheel over this widget is passed on: a value widget without
  // the keyboard focus.
  static bool PassesWheel(const QWidget* widget);

  // Hides the widget without handing its keyboard focus on along the focus
  // chain, where Qt would give it to the next widget, often a value widget
  // that the wheel or an arrow key then changes without a click. The focus
  // goes to the successor when that can take it (shown, enabled, focusable
  // and no value widget), else nowhere.
  static void HideKeepingFocusOffValues(QWidget* widget, QWidget* successor);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QvrexWheelGuard();
  static void TakeWheelFocus(QWidget* widget);
  // The wheel to the widget's parents, nearest first, until one takes it.
  static void PassToParents(QWidget* widget, QWheelEvent* wheel);
};

#endif
