#include "QvrexWheelGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>
#include <QWidget>

QvrexWheelGuard::QvrexWheelGuard()
  : QObject(qApp)
{
  setObjectName("QvrexWheelGuard");
  qApp->installEventFilter(this);
  // Widgets polished before the guard came are not polished again.
  for (QWidget* widget : QApplication::allWidgets())
    TakeWheelFocus(widget);
}

QvrexWheelGuard* QvrexWheelGuard::InstallOnApplication()
{
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
    return nullptr;
  if (auto* existing = qApp->findChild<QvrexWheelGuard*>(QString(), Qt::FindDirectChildrenOnly))
    return existing;
  return new QvrexWheelGuard;
}

bool QvrexWheelGuard::IsValueWidget(const QWidget* widget)
{
  // Scroll bars are what the wheel is for: they are left alone.
  return (qobject_cast<const QAbstractSlider*>(widget) != nullptr &&
          qobject_cast<const QScrollBar*>(widget) == nullptr) ||
         qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
         qobject_cast<const QComboBox*>(widget) != nullptr || qobject_cast<const QTabBar*>(widget) != nullptr;
}

bool QvrexWheelGuard::PassesWheel(const QWidget* widget)
{
  return widget != nullptr && IsValueWidget(widget) && !widget->hasFocus();
}

void QvrexWheelGuard::HideKeepingFocusOffValues(QWidget* widget, QWidget* successor)
{
  if (widget == nullptr)
    return;
  // The window's focus widget, also while the window is not the active one.
  const QWidget* focused = widget->window()->focusWidget();
  if (focused == widget || widget->isAncestorOf(focused))
  {
    if (successor != nullptr && successor->isVisible() && successor->isEnabled() &&
        successor->focusPolicy() != Qt::NoFocus && !IsValueWidget(successor))
      successor->setFocus(Qt::OtherFocusReason);
    else
      const_cast<QWidget*>(focused)->clearFocus();
  }
  widget->setVisible(false);
}

void QvrexWheelGuard::TakeWheelFocus(QWidget* widget)
{
  // Qt::WheelFocus is Qt::StrongFocus and the wheel: without the latter a
  // wheel turned over a spin box or combo box no longer focuses it on the way.
  if (IsValueWidget(widget) && (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
    widget->setFocusPolicy(Qt::StrongFocus);
}

bool QvrexWheelGuard::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() != QEvent::Wheel && event->type() != QEvent::Polish)
    return false;
  if (!watched->isWidgetType())
    return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (event->type() == QEvent::Polish)
  {
    TakeWheelFocus(widget);
    return false;
  }
  if (!PassesWheel(widget))
    return false;
  PassToParents(widget, static_cast<QWheelEvent*>(event));
  return true;
}

void QvrexWheelGuard::PassToParents(QWidget* widget, QWheelEvent* wheel)
{
  // Handed on here, as Qt does with a wheel a widget ignores, and not left to
  // Qt: Qt hands on only wheels that come from the window system.
  wheel->accept();
  for (QWidget* parent = widget->parentWidget(); parent != nullptr; parent = parent->parentWidget())
  {
    const QPointF global = wheel->globalPosition();
    QWheelEvent passed(parent->mapFromGlobal(global.toPoint()), global, wheel->pixelDelta(), wheel->angleDelta(),
                       wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
    passed.setTimestamp(wheel->timestamp());
    QCoreApplication::sendEvent(parent, &passed);
    if (passed.isAccepted() || parent->isWindow() || parent->testAttribute(Qt::WA_NoMousePropagation))
      return;
  }
}
