#include "vrexWorkbenchLogBackend.h"

namespace vrex
{
WorkbenchLogBackend::WorkbenchLogBackend(QvrexLogWidget::Poster post) : m_Post(std::move(post)) {}

void WorkbenchLogBackend::ProcessMessage(const LogMessage& message)
{
  try
  {
    if (m_Post)
      m_Post(LevelOf(message.level), LineOf(message));
  }
  catch (...)
  {
    // A back end never fails the code that logs.
  }
}

LogBackendBase::OutputType WorkbenchLogBackend::GetOutputType() const
{
  return Kind;
}

QvrexLogWidget::Level WorkbenchLogBackend::LevelOf(LogLevel level)
{
  switch (level)
  {
    case LogLevel::Warn: return QvrexLogWidget::Level::Warning;
    case LogLevel::Error:
    case LogLevel::Fatal: return QvrexLogWidget::Level::Error;
    // Details for developers stay grey, below the information a user reads.
    case LogLevel::Debug: return QvrexLogWidget::Level::Debug;
    case LogLevel::Info: break;
  }
  return QvrexLogWidget::Level::Info;
}

QString WorkbenchLogBackend::LineOf(const LogMessage& message)
{
  return QString("[%1] %2").arg(QString::fromStdString(message.moduleName), QString::fromStdString(message.message));
}
} // namespace vrex
