#ifndef QVREXWHEELGUARD_H
#define QVREXWHEELGUARD_H

#include "vrexQtWidgetsExports.h"

#include <QObject>
#include <QPointer>

class QWheelEvent;
class QWidget;

// Keeps the mouse wheel from changing a value by accident: below its root,
// a slider (no scroll bar), spin box or combo box without the keyboard focus
// passes the wheel on to its parents (the scroll area of the form scrolls), and the
// wheel no longer gives such widgets the focus. A click or Tab gives the
// focus, and then the wheel changes the value as usual. Widgets added to the
// root later are guarded too. GUI thread only.
class VREXQTWIDGETS_EXPORT QvrexWheelGuard : public QObject
{
  Q_OBJECT

public:
  // Guards the widgets below root for as long as root lives (the guard is
  // its child).
  static QvrexWheelGuard* Install(QWidget* root);

  // Whether the wheel over this widget is passed on: a slider (no scroll
  // bar), spin box or combo box without the keyboard focus.
  static bool PassesWheel(const QWidget* widget);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  explicit QvrexWheelGuard(QWidget* root);
  bool IsGuarded(const QWidget* widget) const;
  static void TakeWheelFocus(QWidget* widget);
  // The wheel to the widget's parents, nearest first, until one takes it.
  static void PassToParents(QWidget* widget, QWheelEvent* wheel);

  QPointer<QWidget> m_Root;
};

#endif
