#include "QvrexStatusBar.h"

#include <QLabel>
#include <QStatusBar>
#include <QThread>

QvrexStatusBar::QvrexStatusBar(QStatusBar* bar) : m_Bar(bar)
{
  m_GreyValue = new QLabel(bar);
  m_GreyValue->setObjectName("org.vrex.workbench.greyvalue");
  m_GreyValue->setMinimumWidth(120);
  bar->addPermanentWidget(m_GreyValue);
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
  m_Bar->showMessage(text, milliseconds);
}

void QvrexStatusBar::ShowGreyValue(const QString& text)
{
  if (m_GreyValue)
    m_GreyValue->setText(text);
}
