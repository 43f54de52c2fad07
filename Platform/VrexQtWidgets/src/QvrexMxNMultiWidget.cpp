#include "QvrexMxNMultiWidget.h"

#include "vrexMxNLayoutReader.h"
#include "vrexQtRendering.h"

#include <vrexStatusBar.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QProgressDialog>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <memory>
#include <ostream>
#include <set>

namespace
{
// A change of more windows than this shows its progress.
constexpr int ProgressFromWindows = 32;

// The progress of a large layout change in a window-modal dialog: the
// windows keep painting while the windows are made or taken down, and the
// clicks meanwhile go to no window (instead of a frozen window replaying
// them afterwards). Each Step() counts one window.
class LayoutProgress
{
public:
  LayoutProgress(QWidget* owner, const QString& text, int windows)
  {
    if (windows <= ProgressFromWindows)
      return;
    m_Dialog = std::make_unique<QProgressDialog>(text, QString(), 0, windows, owner->window());
    m_Dialog->setWindowTitle("MxN layout");
    m_Dialog->setWindowModality(Qt::WindowModal);
    m_Dialog->setMinimumDuration(0);
    m_Dialog->setAutoClose(false);
    m_Dialog->setValue(0);
    m_Dialog->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();
    m_SincePaint.start();
  }
  ~LayoutProgress()
  {
    if (m_Dialog)
      QApplication::restoreOverrideCursor();
  }
  LayoutProgress(const LayoutProgress&) = delete;
  LayoutProgress& operator=(const LayoutProgress&) = delete;

  // Whether the change is large enough to show its progress.
  bool IsShown() const { return m_Dialog != nullptr; }

  void Step()
  {
    ++m_Done;
    // A modal dialog's setValue paints it (it processes the events), ten
    // times a second: each turn of the events costs the windows time.
    if (m_Dialog && m_SincePaint.elapsed() >= 100)
    {
      m_Dialog->setValue(m_Done);
      m_SincePaint.restart();
    }
  }

private:
  std::unique_ptr<QProgressDialog> m_Dialog;
  QElapsedTimer m_SincePaint;
  int m_Done = 0;
};
} // namespace

QvrexMxNMultiWidget::QvrexMxNMultiWidget(QWidget* parent, Qt::WindowFlags flags, const QString& name)
  : QvrexAbstractMultiWidget(parent, flags, name)
  , m_Grid(new QGridLayout(this))
{
  m_Grid->setContentsMargins(0, 0, 0, 0);
  m_Grid->setSpacing(2);
}

QvrexMxNMultiWidget::~QvrexMxNMultiWidget() = default;

void QvrexMxNMultiWidget::InitializeMultiWidget()
{
  if (GetNumberOfRenderWindows() == 0)
    SetLayout(1, 1);
  vrex::qt::InitializeViews(GetDataStorage());
}

QvrexRenderWindow* QvrexMxNMultiWidget::GetRenderWindow(int row, int column) const
{
  if (row < 0 || row >= m_Rows || column < 0 || column >= m_Columns)
    return nullptr;
  return QvrexAbstractMultiWidget::GetRenderWindow(GetRenderWindowIds().value(row * m_Columns + column));
}

bool QvrexMxNMultiWidget::SetLayout(int rows, int columns)
{
  if (!ApplyLayout(rows, columns))
    return false;
  Q_EMIT LayoutChanged();
  return true;
}

bool QvrexMxNMultiWidget::ApplyLayout(int rows, int columns)
{
  if (rows < 1 || columns < 1 || rows > MaximumExtent || columns > MaximumExtent)
    return Refuse(QString("A layout needs 1 to %1 rows and columns, not %2 x %3.")
                    .arg(MaximumExtent)
                    .arg(rows)
                    .arg(columns));
  // The progress dialog lets events run: a change asked for meanwhile
  // would work on a half-made grid.
  if (m_Changing)
    return Refuse("The layout is still being changed.");
  const QStringList ids = GetRenderWindowIds();
  const int count = rows * columns;
  m_Changing = true;
  const std::unique_ptr<bool, void (*)(bool*)> changing(&m_Changing, [](bool* flag) { *flag = false; });

  // Windows that go leave the grid at once and are deleted after the grid
  // has its new form: the events that run while the progress shows then
  // lay out and draw the remaining windows once, not once per deletion.
  const QStringList leaving = ids.mid(count);
  for (const QString& id : leaving)
  {
    QvrexRenderWindow* window = QvrexAbstractMultiWidget::GetRenderWindow(id);
    m_Grid->removeWidget(window);
    window->hide();
  }
  // New windows start on the geometry and position of the first window;
  // they stay hidden until they join the grid. While the progress shows,
  // the windows already there are hidden too: each new window moves their
  // crosshair, and they would draw at every turn of the events.
  QList<QvrexRenderWindow*> resting;
  if (count > ids.size())
  {
    LayoutProgress progress(this, QString("Making %1 windows...").arg(count - ids.size()), count - ids.size());
    for (const QString& id : ids)
    {
      QvrexRenderWindow* window = QvrexAbstractMultiWidget::GetRenderWindow(id);
      if (progress.IsShown() && window->isVisibleTo(this))
      {
        window->hide();
        resting.append(window);
      }
    }
    QvrexRenderWindow* first = ids.isEmpty() ? nullptr : QvrexAbstractMultiWidget::GetRenderWindow(ids.first());
    for (int i = ids.size(); i < count; ++i)
    {
      const QString id = QString("%1.%2").arg(GetName()).arg(m_NextIndex++);
      auto* window = new QvrexRenderWindow(this, id, QvrexRenderWindow::Axial);
      AddRenderWindow(id, window);
      if (first && first->GetSliceNavigationController()->GetInputWorldTimeGeometry())
      {
        window->GetSliceNavigationController()->SetInputWorldTimeGeometry(
          first->GetSliceNavigationController()->GetInputWorldTimeGeometry());
        window->GetSliceNavigationController()->Update();
        window->SetSelectedPosition(first->GetSelectedPosition(), true);
      }
      progress.Step();
    }
  }
  const QStringList now = GetRenderWindowIds().mid(0, count);
  for (int i = 0; i < now.size(); ++i)
  {
    QvrexRenderWindow* window = QvrexAbstractMultiWidget::GetRenderWindow(now[i]);
    m_Grid->removeWidget(window);
    m_Grid->addWidget(window, i / columns, i % columns);
  }
  // Rows and columns that are no longer used must not keep their stretch.
  for (int r = 0; r < m_Grid->rowCount(); ++r)
    m_Grid->setRowStretch(r, r < rows ? 1 : 0);
  for (int c = 0; c < m_Grid->columnCount(); ++c)
    m_Grid->setColumnStretch(c, c < columns ? 1 : 0);
  for (QvrexRenderWindow* window : resting)
    window->show();
  if (!leaving.isEmpty())
  {
    LayoutProgress progress(this, QString("Removing %1 windows...").arg(leaving.size()), leaving.size());
    for (const QString& id : leaving)
    {
      RemoveRenderWindow(id);
      progress.Step();
    }
    ReleaseFreedMemory();
  }
  m_Rows = rows;
  m_Columns = columns;
  RequestUpdateAll();
  return true;
}

void QvrexMxNMultiWidget::ShowOnly(QvrexRenderWindow* window, const QStringList& names)
{
  vrex::DataStorage* storage = GetDataStorage();
  if (!storage)
    return;
  auto all = storage->GetAll();
  for (const auto& node : *all)
    node->SetVisibility(names.contains(QString::fromStdString(node->GetName())), window->GetRenderer());
}

void QvrexMxNMultiWidget::ShowOnly(QvrexRenderWindow* window, const vrex::DataNode* shown)
{
  vrex::DataStorage* storage = GetDataStorage();
  if (!storage)
    return;
  auto all = storage->GetAll();
  for (const auto& node : *all)
    node->SetVisibility(node.GetPointer() == shown, window->GetRenderer());
}

void QvrexMxNMultiWidget::SetDataBasedLayout(const QList<vrex::DataNode::Pointer>& nodes)
{
  QList<vrex::DataNode::Pointer> shown;
  for (const auto& node : nodes)
    if (node.IsNotNull())
      shown.append(node);
  if (shown.isEmpty())
  {
    Refuse("A data-based layout needs at least one node.");
    return;
  }
  if (!SetLayout(1, std::min<int>(shown.size(), MaximumExtent)))
    return;
  const QStringList ids = GetRenderWindowIds();
  for (int i = 0; i < ids.size(); ++i)
    ShowOnly(QvrexAbstractMultiWidget::GetRenderWindow(ids[i]), shown[i].GetPointer());
  RequestUpdateAll();
}

nlohmann::json QvrexMxNMultiWidget::GetLayoutDescription() const
{
  nlohmann::json windows = nlohmann::json::array();
  const QStringList ids = GetRenderWindowIds();
  vrex::DataStorage* storage = GetDataStorage();
  for (int i = 0; i < ids.size(); ++i)
  {
    QvrexRenderWindow* window = QvrexAbstractMultiWidget::GetRenderWindow(ids[i]);
    nlohmann::json names = nlohmann::json::array();
    if (storage)
    {
      auto all = storage->GetAll();
      std::set<std::string> listed;
      for (const auto& node : *all)
      {
        const std::string name = node->GetName();
        if (!name.empty() && node->IsVisible(window->GetRenderer()) && listed.insert(name).second)
          names.push_back(name);
      }
    }
    windows.push_back({ { "row", i / m_Columns },
                        { "column", i % m_Columns },
                        { "viewDirection", QvrexRenderWindow::GetViewDirectionName(window->GetLayoutIndex()).toStdString() },
                        { "nodes", names } });
  }
  return { { "rows", m_Rows }, { "columns", m_Columns }, { "windows", windows } };
}

void QvrexMxNMultiWidget::SaveLayout(std::ostream* stream)
{
  if (!stream)
    return;
  *stream << GetLayoutDescription().dump(2) << '\n';
}

bool QvrexMxNMultiWidget::LoadLayout(const nlohmann::json* description)
{
  if (!description)
    return Refuse("The layout is not a JSON object.");
  vrex::MxNLayoutReader::Layout layout;
  std::string error;
  if (!vrex::MxNLayoutReader::Interpret(*description, layout, error))
    return Refuse(QString::fromStdString(error));

  if (!ApplyLayout(layout.rows, layout.columns))
    return false;
  const QStringList ids = GetRenderWindowIds();
  for (int i = 0; i < ids.size(); ++i)
  {
    const vrex::MxNLayoutReader::Window& entry = layout.windows[static_cast<std::size_t>(i)];
    QvrexRenderWindow* window = QvrexAbstractMultiWidget::GetRenderWindow(ids[i]);
    window->SetLayoutIndex(static_cast<QvrexRenderWindow::LayoutIndex>(entry.viewDirection));
    QStringList names;
    for (const std::string& name : entry.nodes)
      names.append(QString::fromStdString(name));
    ShowOnly(window, names);
  }
  m_LastError.clear();
  RequestUpdateAll();
  Q_EMIT LayoutChanged();
  return true;
}

void QvrexMxNMultiWidget::ReleaseFreedMemory()
{
#ifdef __GLIBC__
  // Each window's frame buffers (with a software rasteriser in main
  // memory), pipeline and frame leave freed heap that glibc keeps for the
  // process. Handed back once the removed windows' deferred deletions have
  // run too.
  if (m_ReleasePending)
    return;
  m_ReleasePending = true;
  QTimer::singleShot(0, this, [this] {
    m_ReleasePending = false;
    malloc_trim(0);
  });
#endif
}

bool QvrexMxNMultiWidget::Refuse(const QString& message)
{
  m_LastError = message;
  vrex::StatusBar::GetInstance()->DisplayErrorText(message.toStdString().c_str());
  Q_EMIT LayoutError(message);
  return false;
}
