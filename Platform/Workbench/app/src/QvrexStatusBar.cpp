#include "QvrexStatusBar.h"

#include <QLabel>
#include <QSizeGrip>
#include <QStatusBar>
#include <QThread>

#include <algorithm>

QvrexStatusBar::QvrexStatusBar(QStatusBar* bar) : m_Bar(bar)
{
  m_GreyValue = new QLabel(bar);
  m_GreyValue->setObjectName("org.vrex.workbench.greyvalue");
  m_GreyValue->setMinimumWidth(120);
  bar->addPermanentWidget(m_GreyValue);
  // The full text of a shortened message is the bar's tooltip while the
  // message shows.
  QObject::connect(bar, &QStatusBar::messageChanged, this,
                   [this](const QString& message)
                   {
                     if (m_Bar && message.isEmpty())
                       m_Bar->setToolTip(QString());
                   });
}

QvrexStatusBar::~QvrexStatusBar() = default;

template <class F>
void QvrexStatusBar::InGuiThread(F function)
{
  if (QThread::currentThread() == thread())
    function();
  else
    QMetaObject::invokeMethod(this, function, Qt::QueuedConnection);
}

void QvrexStatusBar::DisplayText(const char* text, int milliseconds)
{
  const QString message = QString::fromUtf8(text);
  InGuiThread([this, message, milliseconds]() { Show(Kind::Text, message, milliseconds); });
}

void QvrexStatusBar::DisplayErrorText(const char* text)
{
  const QString message = QString::fromUtf8(text);
  InGuiThread([this, message]() { Show(Kind::Error, message, 0); });
}

void QvrexStatusBar::DisplayWarningText(const char* text, int milliseconds)
{
  const QString message = QString::fromUtf8(text);
  InGuiThread([this, message, milliseconds]() { Show(Kind::Warning, message, milliseconds); });
}

void QvrexStatusBar::DisplayGreyValueText(const char* text)
{
  const QString message = QString::fromUtf8(text);
  InGuiThread([this, message]() { ShowGreyValue(message); });
}

void QvrexStatusBar::Clear()
{
  InGuiThread(
    [this]()
    {
      if (m_Bar)
        m_Bar->clearMessage();
    });
}

QString QvrexStatusBar::GetGreyValueText() const
{
  return m_GreyValue ? m_GreyValue->text() : QString();
}

void QvrexStatusBar::Show(Kind kind, const QString& text, int milliseconds)
{
  if (!m_Bar)
    return;
  switch (kind)
  {
    case Kind::Error: m_Bar->setStyleSheet("QStatusBar { color: rgb(200, 0, 0); }"); break;
    case Kind::Warning: m_Bar->setStyleSheet("QStatusBar { color: rgb(200, 110, 0); }"); break;
    default: m_Bar->setStyleSheet(QString()); break;
  }
  // QStatusBar cuts a message off at the fields on its right: a long one
  // (a refused file's path and cause) is shortened in the middle instead, so
  // that its end (the cause) shows, and is given whole as the tooltip. The
  // room is that of QStatusBar's message: from 6 px to 12 px before the
  // right edge, left of the size grip and the permanent fields; a later
  // resize leaves a shown message as it is.
  int right = m_Bar->width() - 12;
  if (const QSizeGrip* grip = m_Bar->findChild<QSizeGrip*>(QString(), Qt::FindDirectChildrenOnly))
    if (grip->isVisible())
      right = std::min(right, grip->x());
  if (m_GreyValue && m_GreyValue->isVisible())
    right = std::min(right, m_GreyValue->x() - 2);
  // A bar not laid out yet has no room to measure: its text stays whole.
  const int room = right - 6;
  const QString shown =
    m_Bar->isVisible() && room > 0 ? m_Bar->fontMetrics().elidedText(text, Qt::ElideMiddle, room) : text;
  m_Bar->showMessage(shown, milliseconds);
  m_Bar->setToolTip(shown == text ? QString() : text);
}

void QvrexStatusBar::ShowGreyValue(const QString& text)
{
  if (m_GreyValue)
    m_GreyValue->setText(text);
}
