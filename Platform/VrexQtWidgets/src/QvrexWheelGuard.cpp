#include "QvrexWheelGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

namespace
{
// Every control the wheel steps through values of: sliders, spin boxes
// and combo boxes. Scroll bars are what the wheel is for: they are left
// alone.
bool IsValueWidget(const QWidget* widget)
{
  return (qobject_cast<const QAbstractSlider*>(widget) != nullptr &&
          qobject_cast<const QScrollBar*>(widget) == nullptr) ||
         qobject_cast<const QAbstractSpinBox*>(widget) != nullptr || qobject_cast<const QComboBox*>(widget) != nullptr;
}
} // namespace

QvrexWheelGuard::QvrexWheelGuard(QWidget* root)
  : QObject(root)
  , m_Root(root)
{
  // Application-wide, so that widgets made later below the root (pages, cell
  // editors) are covered without watching every child.
  qApp->installEventFilter(this);
  for (QWidget* widget : root->findChildren<QWidget*>())
    TakeWheelFocus(widget);
}

QvrexWheelGuard* QvrexWheelGuard::Install(QWidget* root)
{
  if (root == nullptr)
    return nullptr;
  if (auto* existing = root->findChild<QvrexWheelGuard*>(QString(), Qt::FindDirectChildrenOnly))
    return existing;
  return new QvrexWheelGuard(root);
}

bool QvrexWheelGuard::PassesWheel(const QWidget* widget)
{
  return widget != nullptr && IsValueWidget(widget) && !widget->hasFocus();
}

bool QvrexWheelGuard::IsGuarded(const QWidget* widget) const
{
  return widget != nullptr && m_Root != nullptr && m_Root->isAncestorOf(widget);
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
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!IsValueWidget(widget) || !IsGuarded(widget))
    return false;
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
