#include "QvrexLogWidget.h"

#include <QMetaObject>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTime>

#include <iostream>
#include <mutex>

namespace
{
constexpr int LevelRole = Qt::UserRole + 1;

// Measures a line as wrapped at the width of the list's viewport, in which
// it is drawn (QListView measures at the width of the whole widget, frame and
// scroll bar included, which cuts off the end of a wrapped line).
class WrappedLineDelegate : public QStyledItemDelegate
{
public:
  explicit WrappedLineDelegate(QListView* view) : QStyledItemDelegate(view), m_View(view) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    QStyleOptionViewItem atViewport(option);
    atViewport.rect.setWidth(m_View->viewport()->width());
    return QStyledItemDelegate::sizeHint(atViewport, index);
  }

private:
  QListView* m_View;
};
const char* levelName(QvrexLogWidget::Level level)
{
  switch (level)
  {
    case QvrexLogWidget::Level::Warning: return "Warning";
    case QvrexLogWidget::Level::Error: return "Error";
    case QvrexLogWidget::Level::Debug: return "Debug";
    default: return "Info";
  }
}
} // namespace

// What the sink (called from any thread) shares with the widget: the widget
// is reached only under the mutex, and the widget clears itself out of it
// before it dies.
struct QvrexLogWidget::SinkState
{
  std::mutex mutex;
  QPointer<QvrexLogWidget> widget;
  bool alsoToConsole = false;
};

QvrexLogWidget::QvrexLogWidget(QWidget* parent) : QListWidget(parent), m_State(std::make_shared<SinkState>())
{
  setObjectName("org.vrex.workbench.log");
  // A long line (a refused file's path and cause) wraps at the dock's width,
  // and wraps anew when the dock is resized: its cause reads without
  // widening the dock. Paths without spaces break anywhere.
  setWordWrap(true);
  setTextElideMode(Qt::ElideNone);
  setResizeMode(QListView::Adjust);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setItemDelegate(new WrappedLineDelegate(this));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_State->widget = this;
}

QvrexLogWidget::~QvrexLogWidget()
{
  UninstallDiagnosticsSink();
  std::lock_guard<std::mutex> lock(m_State->mutex);
  m_State->widget = nullptr;
}

void QvrexLogWidget::InstallAsDiagnosticsSink(bool alsoToConsole)
{
  {
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->alsoToConsole = alsoToConsole;
  }
  std::weak_ptr<SinkState> weak = m_State;
  const Poster post = GetPoster();
  vrex::platform::Diagnostics::SetSink(
    [weak, post](Level level, const std::string& text)
    {
      const std::shared_ptr<SinkState> state = weak.lock();
      if (!state)
        return;
      {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->alsoToConsole)
          std::cerr << levelName(level) << ": " << text << std::endl;
      }
      post(level, QString::fromStdString(text));
    });
  m_Installed = true;
}

QvrexLogWidget::Poster QvrexLogWidget::GetPoster() const
{
  std::weak_ptr<SinkState> weak = m_State;
  return [weak](Level level, const QString& message)
  {
    const std::shared_ptr<SinkState> state = weak.lock();
    if (!state)
      return false;
    std::lock_guard<std::mutex> lock(state->mutex);
    QvrexLogWidget* widget = state->widget.data();
    if (widget == nullptr)
      return false;
    // Queued also in the GUI thread: a message written while a line is
    // being added (or while a modal loop runs) keeps its order.
    QMetaObject::invokeMethod(
      widget, [widget, level, message]() { widget->AddMessage(level, message); }, Qt::QueuedConnection);
    return true;
  };
}

void QvrexLogWidget::UninstallDiagnosticsSink()
{
  if (!m_Installed)
    return;
  m_Installed = false;
  vrex::platform::Diagnostics::SetSink({});
}

void QvrexLogWidget::AddMessage(Level level, const QString& text)
{
  auto* item = new QListWidgetItem(QString("%1 %2: %3").arg(QTime::currentTime().toString("HH:mm:ss.zzz"),
                                                            levelName(level), text));
  item->setData(LevelRole, static_cast<int>(level));
  if (level != Level::Info)
    item->setForeground(ColorOf(level));
  item->setToolTip(text);
  addItem(item);
  scrollToBottom();
  emit MessageAdded(static_cast<int>(level), text);
}

QColor QvrexLogWidget::ColorOf(Level level)
{
  switch (level)
  {
    case Level::Warning: return QColor(200, 110, 0);
    case Level::Error: return QColor(200, 0, 0);
    case Level::Debug: return QColor(128, 128, 128);
    default: return QColor();
  }
}

QvrexLogWidget::Level QvrexLogWidget::LevelOf(const QListWidgetItem* item)
{
  return item ? static_cast<Level>(item->data(LevelRole).toInt()) : Level::Info;
}
