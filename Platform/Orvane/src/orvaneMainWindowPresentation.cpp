#include "orvaneMainWindowPresentation.h"

#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QTabWidget>
#include <QVBoxLayout>

namespace orvane
{
  IWorkbenchPresentation::~IWorkbenchPresentation() = default;
  IWorkbenchPresentation::Listener::~Listener() = default;

  namespace
  {
    const char* const ContainerProperty = "orvanePartContainer";
  }

  MainWindowPresentation::MainWindowPresentation(QMainWindow* window)
    : m_Window(window ? window : new QMainWindow), m_OwnsWindow(window == nullptr), m_EditorArea(new QTabWidget)
  {
    m_EditorArea->setObjectName("orvaneEditorArea");
    m_EditorArea->setTabsClosable(true);
    m_EditorArea->setDocumentMode(true);
    m_Window->setCentralWidget(m_EditorArea);
    m_Window->setDockNestingEnabled(true);
    connect(m_EditorArea, &QTabWidget::currentChanged, this, &MainWindowPresentation::OnCurrentTabChanged);
    connect(m_EditorArea, &QTabWidget::tabCloseRequested, this, &MainWindowPresentation::OnTabCloseRequested);
    connect(qApp, &QApplication::focusChanged, this, &MainWindowPresentation::OnFocusChanged);
  }

  MainWindowPresentation::~MainWindowPresentation()
  {
    m_Listener = nullptr;
    if (m_OwnsWindow)
      delete m_Window;
  }

  QMainWindow* MainWindowPresentation::GetMainWindow() const
  {
    return m_Window;
  }

  QTabWidget* MainWindowPresentation::GetEditorArea() const
  {
    return m_EditorArea;
  }

  QDockWidget* MainWindowPresentation::GetDock(QWidget* container) const
  {
    return m_Docks.value(container, nullptr);
  }

  QDockWidget* MainWindowPresentation::FindDock(const QString& viewId) const
  {
    for (QDockWidget* dock : m_Docks)
    {
      if (dock->objectName() == viewId)
        return dock;
    }
    return nullptr;
  }

  void MainWindowPresentation::SetListener(Listener* listener)
  {
    m_Listener = listener;
  }

  QWidget* MainWindowPresentation::GetShell() const
  {
    return m_Window;
  }

  QWidget* MainWindowPresentation::AddPart(PartKind kind, const QString& id, const QString& title, const QIcon& icon)
  {
    auto* container = new QWidget;
    container->setObjectName(id + ".container");
    container->setProperty(ContainerProperty, true);
    container->setLayout(new QVBoxLayout);
    container->layout()->setContentsMargins(0, 0, 0, 0);
    m_Visible.insert(container, false);
    if (kind == PartKind::View)
    {
      auto* dock = new QDockWidget(title, m_Window);
      // The object name keys the dock in saveState/restoreState.
      dock->setObjectName(id);
      dock->setWindowIcon(icon);
      dock->setWidget(container);
      dock->installEventFilter(this);
      m_Docks.insert(container, dock);
      connect(dock, &QDockWidget::visibilityChanged, this,
              [this, container](bool visible) { NotifyVisibility(container, visible); });
      // A view the last restored layout knows (from this run or, through the
      // state store, an earlier one) goes back to its place, size and
      // floating state; Qt keeps the place of a closed dock too.
      if (!m_Window->restoreDockWidget(dock))
        m_Window->addDockWidget(Qt::LeftDockWidgetArea, dock);
      dock->show();
      NotifyVisibility(container, dock->isVisible());
    }
    else
    {
      const int index = m_EditorArea->addTab(container, icon, title);
      m_EditorArea->setCurrentIndex(index);
      if (m_EditorArea->currentWidget() == container)
        OnCurrentTabChanged(index);
    }
    return container;
  }

  void MainWindowPresentation::RemovePart(QWidget* container)
  {
    if (!m_Visible.contains(container))
      return;
    m_Visible.remove(container);
    if (QDockWidget* dock = m_Docks.take(container))
    {
      dock->removeEventFilter(this);
      dock->disconnect(this);
      m_Window->removeDockWidget(dock);
      container->hide();
      container->setParent(nullptr);
      delete dock;
      return;
    }
    if (m_CurrentEditor == container)
      m_CurrentEditor = nullptr;
    const int index = m_EditorArea->indexOf(container);
    if (index >= 0)
      m_EditorArea->removeTab(index); // makes another tab current (visible, activated)
    container->hide();
    container->setParent(nullptr);
  }

  void MainWindowPresentation::ShowPart(QWidget* container)
  {
    if (QDockWidget* dock = m_Docks.value(container))
      dock->show();
    else if (m_EditorArea->indexOf(container) >= 0)
      m_EditorArea->setCurrentWidget(container);
  }

  void MainWindowPresentation::HidePart(QWidget* container)
  {
    if (QDockWidget* dock = m_Docks.value(container))
      dock->hide();
  }

  void MainWindowPresentation::ActivatePart(QWidget* container)
  {
    if (QDockWidget* dock = m_Docks.value(container))
    {
      dock->show();
      dock->raise();
    }
    else if (m_EditorArea->indexOf(container) >= 0)
    {
      m_EditorArea->setCurrentWidget(container);
    }
  }

  bool MainWindowPresentation::IsPartVisible(QWidget* container) const
  {
    return m_Visible.value(container, false);
  }

  void MainWindowPresentation::SetPartTitle(QWidget* container, const QString& title)
  {
    if (QDockWidget* dock = m_Docks.value(container))
      dock->setWindowTitle(title);
    else if (m_EditorArea->indexOf(container) >= 0)
      m_EditorArea->setTabText(m_EditorArea->indexOf(container), title);
  }

  QByteArray MainWindowPresentation::SaveLayout() const
  {
    return m_Window->saveState();
  }

  bool MainWindowPresentation::RestoreLayout(const QByteArray& state)
  {
    return m_Window->restoreState(state);
  }

  void MainWindowPresentation::ApplyDefaultLayout(bool editorAreaOnly, const QStringList& viewIds)
  {
    for (QDockWidget* dock : m_Docks)
    {
      if (editorAreaOnly)
        dock->hide();
      else if (!viewIds.isEmpty())
        dock->setVisible(viewIds.contains(dock->objectName()));
    }
  }

  bool MainWindowPresentation::eventFilter(QObject* watched, QEvent* event)
  {
    if (event->type() == QEvent::Close)
    {
      // A dock's close button closes the view (the page destroys the part
      // and removes the dock).
      for (auto it = m_Docks.cbegin(); it != m_Docks.cend(); ++it)
      {
        if (it.value() == watched)
        {
          event->ignore();
          // Later, from the event loop: closing deletes the dock, which is
          // still in the middle of its close().
          QPointer<QWidget> container = it.key();
          QMetaObject::invokeMethod(
            this,
            [this, container]()
            {
              if (container && m_Listener)
                m_Listener->PartCloseRequested(container);
            },
            Qt::QueuedConnection);
          return true;
        }
      }
    }
    return QObject::eventFilter(watched, event);
  }

  void MainWindowPresentation::OnCurrentTabChanged(int index)
  {
    QWidget* current = index >= 0 ? m_EditorArea->widget(index) : nullptr;
    if (current == m_CurrentEditor)
      return;
    QWidget* previous = m_CurrentEditor;
    m_CurrentEditor = current;
    if (previous)
      NotifyVisibility(previous, false);
    if (current)
    {
      NotifyVisibility(current, true);
      if (m_Listener)
        m_Listener->PartActivatedByUser(current);
    }
  }

  void MainWindowPresentation::OnTabCloseRequested(int index)
  {
    if (m_Listener && index >= 0)
      m_Listener->PartCloseRequested(m_EditorArea->widget(index));
  }

  QWidget* MainWindowPresentation::ContainerOf(QWidget* widget) const
  {
    for (; widget != nullptr; widget = widget->parentWidget())
    {
      if (widget->property(ContainerProperty).toBool())
        return widget;
      if (QDockWidget* dock = qobject_cast<QDockWidget*>(widget))
        return m_Docks.key(dock, nullptr);
    }
    return nullptr;
  }

  void MainWindowPresentation::OnFocusChanged(QWidget*, QWidget* now)
  {
    QWidget* container = ContainerOf(now);
    if (container && m_Visible.contains(container) && m_Listener)
      m_Listener->PartActivatedByUser(container);
  }

  void MainWindowPresentation::NotifyVisibility(QWidget* container, bool visible)
  {
    auto it = m_Visible.find(container);
    if (it == m_Visible.end() || it.value() == visible)
      return;
    it.value() = visible;
    if (m_Listener)
      m_Listener->PartVisibilityChanged(container, visible);
  }
}
