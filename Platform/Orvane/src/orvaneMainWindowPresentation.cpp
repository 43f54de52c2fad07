#include "orvaneMainWindowPresentation.h"

#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QLayout>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <utility>

namespace orvane
{
  IWorkbenchPresentation::~IWorkbenchPresentation() = default;
  IWorkbenchPresentation::Listener::~Listener() = default;

  namespace
  {
    // The height a neighbour keeps when a new dock takes from it: a few
    // rows of a list or a form.
    constexpr int NeighbourKeepsHeight = 200;

    const char* const ContainerProperty = "orvanePartContainer";
    // What the editor area keeps of the screen's width beside the docks, and
    // the least width a dock may ask for in any case.
    constexpr int EditorAreaShare = 160;
    constexpr int MinimumDockWidth = 160;

    // A view's dock content. The view fills the dock and shrinks with it
    // down to its layout's minimum (every field and button still there,
    // lists and charts smaller); below that it scrolls. The dock itself
    // asks for the view's preferred size but can be made as low as a few
    // lines, so docked views never make the main window outgrow its screen.
    //
    // Qt's own resizable scroll area fits its widget only when it is itself
    // resized or laid out again. A view's layout request goes to the
    // viewport, which it ignores, and a view's widgets are shown (and laid
    // out) from the event loop after its dock was: the view kept the
    // dock's height, and the widgets on its pages (the run views' Start
    // button) were squeezed to nothing.
    class PartScrollArea : public QScrollArea
    {
    public:
      PartScrollArea()
      {
        setWidgetResizable(false);
        setFrameShape(QFrame::NoFrame);
      }

      QSize minimumSizeHint() const override
      {
        QSize hint = QScrollArea::minimumSizeHint();
        if (const QWidget* content = widget())
          hint.setWidth(std::max(hint.width(), std::min(Minimum(content).width() + Extra().width(), WidestLeast())));
        return hint;
      }

      // The least width a dock asks for at most: the docks on both sides
      // of the window and the editor area between them fit the screen,
      // however many views are docked; a view wider than that scrolls
      // sideways in its dock.
      int WidestLeast() const
      {
        const QScreen* screen = this->screen();
        if (screen == nullptr)
          return std::numeric_limits<int>::max();
        return std::max(MinimumDockWidth, (screen->availableGeometry().width() - EditorAreaShare) / 2);
      }

      QSize sizeHint() const override
      {
        const QWidget* content = widget();
        if (!content)
          return QScrollArea::sizeHint();
        return content->sizeHint().expandedTo(Minimum(content)) + Extra();
      }

      // The content's size for the current viewport.
      void Fit()
      {
        QWidget* content = widget();
        if (!content || m_Measuring)
          return;
        const int width = ContentWidth();
        const int height = std::min(std::max(MinimumHeight(width), viewport()->height()), content->maximumHeight());
        if (content->size() != QSize(width, height))
          content->resize(width, height);
      }

      // The heights of the view in this area at the current width: the
      // least it is laid out in, the one it asks for, and the least dock
      // height (without the title) that shows its shown push buttons and
      // its first field whole.
      struct Heights
      {
        int minimum = 0;
        int preferred = 0;
        int buttons = 0;
      };
      Heights Measure()
      {
        Heights heights;
        QWidget* content = widget();
        if (!content)
          return heights;
        const int width = ContentWidth();
        heights.minimum = MinimumHeight(width);
        heights.preferred = std::max(heights.minimum, PreferredHeight(width));
        // Laid out at trial heights, synchronously (a shown widget's resize
        // lays out its children at once), and back. At its least height
        // the view shows its top as far as the dock reaches: it is usable
        // from the height at which its shown push buttons and its first
        // field end. Where a scroll area or page inside the view cuts a
        // button at that height, the least height between the two at
        // which none is cut.
        const QSize shown = content->size();
        m_Measuring = true;
        const auto inSight = [content, width](int height, int* bottom)
        {
          content->resize(width, height);
          bool whole = true;
          const QWidget* firstField = nullptr;
          for (const QWidget* child : content->findChildren<QWidget*>())
          {
            if (!child->isVisibleTo(content))
              continue;
            if (qobject_cast<const QPushButton*>(child))
            {
              whole = whole && WhollyInside(child, content);
              *bottom = std::max(*bottom, child->mapTo(content, QPoint(0, child->height())).y());
            }
            else if (IsField(child) && (!firstField || child->mapTo(content, QPoint()).y() <
                                                           firstField->mapTo(content, QPoint()).y()))
              firstField = child;
          }
          if (firstField)
            *bottom = std::max(*bottom, firstField->mapTo(content, QPoint(0, firstField->height())).y());
          return whole;
        };
        int bottom = 0;
        if (inSight(heights.minimum, &bottom))
        {
          heights.buttons = std::min(bottom, heights.minimum);
        }
        else
        {
          int low = heights.minimum;
          int high = heights.preferred;
          // At most log2 of the range: a dozen trials.
          while (high - low > 1)
          {
            const int middle = low + (high - low) / 2;
            int ignored = 0;
            (inSight(middle, &ignored) ? high : low) = middle;
          }
          heights.buttons = high;
        }
        content->resize(shown);
        m_Measuring = false;
        Fit();
        return heights;
      }

    protected:
      bool event(QEvent* event) override
      {
        const bool result = QScrollArea::event(event);
        if (event->type() == QEvent::LayoutRequest)
          Fit();
        return result;
      }

      void resizeEvent(QResizeEvent* event) override
      {
        QScrollArea::resizeEvent(event);
        Fit();
      }

      bool viewportEvent(QEvent* event) override
      {
        // The view's size hints changed (it posts its layout request to its
        // parent, the viewport, which Qt's scroll area ignores): so do the
        // dock's, and the view is fitted again.
        if (event->type() == QEvent::LayoutRequest)
        {
          updateGeometry();
          Fit();
        }
        return QScrollArea::viewportEvent(event);
      }

      bool eventFilter(QObject* watched, QEvent* event) override
      {
        // The view's layout changed, or the view was shown (a view built
        // while its dock was hidden tells nobody else): the dock's hints
        // change and the view is fitted again once its own layout is done.
        if (watched == widget() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
        {
          updateGeometry();
          QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        }
        const bool result = QScrollArea::eventFilter(watched, event);
        // The view's layout grew the view to its minimum (when its widgets
        // were shown or its minimum grew): it is fitted at once, so that
        // its widgets have room before the next turn of the event loop.
        if (watched == widget() && event->type() == QEvent::Resize)
          Fit();
        return result;
      }

    private:
      // An input field: a line edit (not the one inside a combo box or
      // spin box), a combo box or a spin box.
      static bool IsField(const QWidget* widget)
      {
        if (qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
          return true;
        return qobject_cast<const QLineEdit*>(widget) && !qobject_cast<const QComboBox*>(widget->parentWidget()) &&
               !qobject_cast<const QAbstractSpinBox*>(widget->parentWidget());
      }

      // Whether the widget is whole inside each of its parents up to root
      // (no inner scroll area or page cuts it).
      static bool WhollyInside(const QWidget* widget, const QWidget* root)
      {
        QRect at = widget->rect();
        for (const QWidget* child = widget; child != root && child->parentWidget(); child = child->parentWidget())
        {
          at.translate(child->pos());
          if (!child->parentWidget()->rect().contains(at))
            return false;
        }
        return true;
      }

      static QSize Minimum(const QWidget* content)
      {
        return content->minimumSizeHint().expandedTo(content->minimumSize());
      }

      int ContentWidth() const
      {
        return std::max(viewport()->width(), Minimum(widget()).width());
      }

      // The least height of the content at that width: its minimum, or
      // what its wrapped lines need at least.
      int MinimumHeight(int width) const
      {
        const QWidget* content = widget();
        int height = Minimum(content).height();
        if (const QLayout* layout = content->layout(); layout && layout->hasHeightForWidth())
          height = std::max(height, layout->minimumHeightForWidth(width));
        return height;
      }

      int PreferredHeight(int width) const
      {
        const QWidget* content = widget();
        int height = content->sizeHint().height();
        if (content->hasHeightForWidth())
          height = std::max(height, content->heightForWidth(width));
        return height;
      }

      QSize Extra() const
      {
        const int frame = 2 * frameWidth();
        return QSize(frame + verticalScrollBar()->sizeHint().width(), frame);
      }

      bool m_Measuring = false;
    };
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
    // The shown window is kept inside its screen when it grows (see
    // eventFilter).
    m_Window->installEventFilter(this);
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
      // Measured before the dock is added, whose minimum height may grow the
      // window at once.
      const int allowed = AllowedHeight();
      auto* dock = new QDockWidget(title, m_Window);
      // The object name keys the dock in saveState/restoreState.
      dock->setObjectName(id);
      dock->setWindowIcon(icon);
      // The view's content scrolls where it is taller or wider than its
      // dock. It is never smaller than its layout's minimum: Qt lays out a
      // view's widgets when they are shown (the widgets of a view are
      // created in a shown dock and shown from the event loop), and the
      // minimum size grows the container at that moment, before the view
      // is fitted from the event loop, so no widget is squeezed meanwhile.
      container->layout()->setSizeConstraint(QLayout::SetMinimumSize);
      auto* scroll = new PartScrollArea;
      scroll->setObjectName(id + ".scroll");
      scroll->setWidget(container);
      dock->setWidget(scroll);
      dock->installEventFilter(this);
      m_Docks.insert(container, dock);
      m_DockOrder.append(dock);
      connect(dock, &QDockWidget::visibilityChanged, this,
              [this, container](bool visible) { NotifyVisibility(container, visible); });
      // A view the last restored layout knows (from this run or, through the
      // state store, an earlier one) goes back to its place, size and
      // floating state; Qt keeps the place of a closed dock too.
      if (!m_Window->restoreDockWidget(dock))
      {
        m_Window->addDockWidget(Qt::LeftDockWidgetArea, dock);
        // A new dock gets only what its neighbours spare, often no more
        // than a title and a line of the view. Once the view has built its
        // widgets (after this returns) and the window has settled, the dock
        // gets the view's preferred height, taken from its neighbours.
        if (m_NewDocks.isEmpty())
        {
          PostFitNewDocks();
          m_HeightBeforeNewDocks = m_Window->isVisible() ? m_Window->height() : 0;
        }
        m_NewDocks.append(dock);
      }
      dock->show();
      // Never past the screen: where the docks' minimum heights would make
      // the window taller than the screen, the new dock joins its
      // neighbour's tabs.
      FitDocksInto(allowed);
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
      m_DockOrder.removeAll(dock);
      dock->removeEventFilter(this);
      dock->disconnect(this);
      m_Window->removeDockWidget(dock);
      if (auto* scroll = qobject_cast<QScrollArea*>(dock->widget()))
        scroll->takeWidget();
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
    const int allowed = AllowedHeight();
    if (!m_Window->restoreState(state))
      return false;
    // The restored layout holds the sizes the user left: the docks opened
    // just before it keep them. A layout of a larger screen is tabbed
    // where it would not fit this one.
    m_NewDocks.clear();
    m_HeightBeforeNewDocks = 0;
    FitDocksInto(allowed);
    return true;
  }

  int MainWindowPresentation::AllowedHeight() const
  {
    const QScreen* screen = m_Window->screen();
    if (!screen)
      return std::numeric_limits<int>::max();
    // The frame's title bar and borders: known once shown, else about a
    // title bar.
    const int decoration = m_Window->isVisible() ? m_Window->frameGeometry().height() - m_Window->height()
                                                 : m_Window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // A window the program made taller than its screen is its own affair.
    return std::max(screen->availableGeometry().height() - decoration, m_Window->height());
  }

  QList<QList<QDockWidget*>> MainWindowPresentation::DockPlaces(Qt::DockWidgetArea area) const
  {
    // In the order the docks were made, which is the order new ones were
    // stacked in (the window's children change their order as docks are
    // raised); the docks of one tab group make one place.
    QList<QList<QDockWidget*>> places;
    for (QDockWidget* dock : m_DockOrder)
    {
      if (dock->isHidden() || dock->isFloating() || m_Window->dockWidgetArea(dock) != area)
        continue;
      const QList<QDockWidget*> group = m_Window->tabifiedDockWidgets(dock);
      auto same = std::find_if(places.begin(), places.end(), [&group](const QList<QDockWidget*>& place)
                               { return std::any_of(place.begin(), place.end(), [&group](QDockWidget* other)
                                                    { return group.contains(other); }); });
      if (same != places.end())
        same->append(dock);
      else
        places.append({ dock });
    }
    return places;
  }

  void MainWindowPresentation::FitDocksInto(int height)
  {
    // Each round joins two places of one side into one tab group, so there
    // are at most as many rounds as docks.
    for (int rounds = static_cast<int>(m_Docks.size()); rounds > 0 && m_Window->minimumSizeHint().height() > height;
         --rounds)
    {
      QList<QList<QDockWidget*>> fullest;
      for (Qt::DockWidgetArea area : { Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea })
      {
        QList<QList<QDockWidget*>> places = DockPlaces(area);
        if (places.size() > fullest.size())
          fullest = std::move(places);
      }
      if (fullest.size() < 2)
        break;
      // The place stacked last joins the one before it, and is shown.
      QDockWidget* target = fullest.at(fullest.size() - 2).front();
      const QList<QDockWidget*> joining = fullest.last();
      for (QDockWidget* dock : joining)
        m_Window->tabifyDockWidget(target, dock);
      joining.front()->raise();
    }
    // The window's minimum follows now, and a window the docks grew gets
    // the height back.
    m_Window->layout()->activate();
    if (m_Window->height() > height && !m_Window->isMaximized() && !m_Window->isFullScreen())
      m_Window->resize(m_Window->width(), std::max(height, m_Window->minimumHeight()));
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
    if (watched == m_Window)
    {
      if (event->type() == QEvent::Show && !m_NewDocks.isEmpty())
        PostFitNewDocks();
      // A shown window that grows past its screen (docks asking for more
      // room, a layout restored from a larger screen) is brought back, later,
      // once the layout has settled. A size the program set before showing
      // the window is its own affair.
      if (event->type() == QEvent::Resize && m_Window->isVisible())
      {
        const auto* resize = static_cast<QResizeEvent*>(event);
        const QSize before = resize->oldSize();
        if (before.isValid() && (resize->size().width() > before.width() || resize->size().height() > before.height()))
        {
          QMetaObject::invokeMethod(
            this,
            [this, before, window = QPointer<QMainWindow>(m_Window)]()
            {
              if (window)
                KeepInsideScreen(window, before);
            },
            Qt::QueuedConnection);
        }
      }
      return QObject::eventFilter(watched, event);
    }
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

  void MainWindowPresentation::KeepInsideScreen(QWidget* window, const QSize& before)
  {
    if (!window->isVisible() || window->isMaximized() || window->isFullScreen())
      return;
    const QScreen* screen = window->screen();
    if (!screen)
      return;
    const QRect available = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (available.contains(frame))
      return;
    // The frame (title bar and borders) around the window's own geometry.
    const QSize decoration = frame.size() - window->size();
    const QSize size = window->size().boundedTo((available.size() - decoration).expandedTo(before));
    if (size != window->size())
      window->resize(size);
    const QSize outer = size + decoration;
    if (outer.width() > available.width() || outer.height() > available.height())
      return;
    const int x = std::max(available.left(), std::min(frame.left(), available.left() + available.width() - outer.width()));
    const int y = std::max(available.top(), std::min(frame.top(), available.top() + available.height() - outer.height()));
    if (QPoint(x, y) != frame.topLeft())
      window->move(x, y);
  }

  void MainWindowPresentation::PostFitNewDocks()
  {
    // Twice through the event loop: the widgets a view adds to its shown
    // dock are shown by calls Qt queues while the view builds them, after
    // this one; until then they count for nothing in the view's size hint.
    QMetaObject::invokeMethod(
      this, [this]() { QMetaObject::invokeMethod(this, &MainWindowPresentation::FitNewDocks, Qt::QueuedConnection); },
      Qt::QueuedConnection);
  }

  void MainWindowPresentation::FitNewDocks()
  {
    // Not yet laid out: the docks are fitted once the window is shown (see
    // eventFilter).
    if (!m_Window->isVisible())
      return;
    const QList<QPointer<QDockWidget>> newDocks = std::exchange(m_NewDocks, {});
    for (const QPointer<QDockWidget>& pointer : newDocks)
    {
      QDockWidget* dock = pointer.data();
      if (!dock || dock->isHidden() || dock->isFloating())
        continue;
      const Qt::DockWidgetArea area = m_Window->dockWidgetArea(dock);
      if (area != Qt::LeftDockWidgetArea && area != Qt::RightDockWidgetArea)
        continue;
      m_Window->layout()->activate();
      // Beside its neighbours with the height its view asks for, each of
      // them keeping its usable height.
      if (ArrangeColumn(area, dock, true, false))
        continue;
      // Else on the other side of the window, so that the views of this
      // column (the data manager the view takes its selection from) stay
      // in sight: alone there with the column's height, or stacked below
      // the views there where they can spare the height, else as a tab
      // beside one of them, the column's places joined until each keeps
      // its usable height.
      const Qt::DockWidgetArea other =
        area == Qt::LeftDockWidgetArea ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea;
      const QList<QList<QDockWidget*>> there = DockPlaces(other);
      m_Window->addDockWidget(other, dock, Qt::Vertical);
      dock->raise();
      if (there.isEmpty())
        continue;
      m_Window->layout()->activate();
      if (ArrangeColumn(other, dock, false, false))
        continue;
      const auto tallest = std::max_element(there.begin(), there.end(),
                                            [](const QList<QDockWidget*>& a, const QList<QDockWidget*>& b)
                                            { return a.front()->height() < b.front()->height(); });
      m_Window->tabifyDockWidget(tallest->front(), dock);
      dock->raise();
      m_Window->layout()->activate();
      ArrangeColumn(other, dock, false, true);
    }
    // Opening views does not make the window taller than it was before.
    if (m_HeightBeforeNewDocks > 0 && m_Window->height() > m_HeightBeforeNewDocks && !m_Window->isMaximized() &&
        !m_Window->isFullScreen())
    {
      m_Window->layout()->activate();
      m_Window->resize(m_Window->width(), std::max(m_HeightBeforeNewDocks, m_Window->minimumHeight()));
    }
    m_HeightBeforeNewDocks = 0;
  }

  int MainWindowPresentation::ColumnHeight() const
  {
    // The side areas span the height of the editor area, between the
    // window's top and its bottom docks (the log). Docks just opened may
    // have grown the window, which gets its height back (see FitNewDocks):
    // the columns lose what it does.
    const int height = m_Window->centralWidget() ? m_Window->centralWidget()->height() : m_Window->height();
    return height - std::max(0, m_HeightBeforeNewDocks > 0 ? m_Window->height() - m_HeightBeforeNewDocks : 0);
  }

  MainWindowPresentation::DockHeights MainWindowPresentation::MeasureDock(QDockWidget* dock) const
  {
    DockHeights heights;
    auto* scroll = dynamic_cast<PartScrollArea*>(dock->widget());
    if (!scroll)
    {
      heights.usable = heights.preferred = dock->minimumSizeHint().height();
      return heights;
    }
    // The dock's title bar (and a horizontal scroll bar) around the view.
    const int chrome = std::max(0, dock->height() - scroll->viewport()->height());
    const PartScrollArea::Heights view = scroll->Measure();
    heights.preferred = chrome + view.preferred;
    heights.usable = chrome + std::min(view.preferred, std::max(std::min(view.preferred, NeighbourKeepsHeight), view.buttons));
    heights.usable = std::max(heights.usable, dock->minimumSizeHint().height());
    heights.preferred = std::max(heights.preferred, heights.usable);
    return heights;
  }

  int MainWindowPresentation::UsableHeight(const QString& viewId) const
  {
    QDockWidget* dock = FindDock(viewId);
    return dock ? MeasureDock(dock).usable : -1;
  }

  bool MainWindowPresentation::ArrangeColumn(Qt::DockWidgetArea area, QDockWidget* favoured, bool needsPreferred,
                                             bool joinTabs)
  {
    const int separator = m_Window->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, m_Window);
    // A tab group's tab bar below its docks.
    int tabBar = 0;
    for (const QTabBar* bar : m_Window->findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly))
      tabBar = std::max(tabBar, bar->isVisible() ? bar->height() : 0);
    if (tabBar == 0)
      tabBar = QTabBar().sizeHint().height() + m_Window->fontMetrics().height();

    struct Place
    {
      QList<QDockWidget*> docks;
      int usable = 0;
      int preferred = 0;
      int height = 0;
    };
    const auto placesOf = [&]()
    {
      QList<Place> places;
      for (const QList<QDockWidget*>& docks : DockPlaces(area))
      {
        Place place;
        place.docks = docks;
        for (QDockWidget* dock : docks)
        {
          const DockHeights heights = MeasureDock(dock);
          place.usable = std::max(place.usable, heights.usable);
          place.preferred = std::max(place.preferred, heights.preferred);
        }
        if (docks.size() > 1)
        {
          place.usable += tabBar;
          place.preferred += tabBar;
        }
        places.append(place);
      }
      return places;
    };
    const int column = ColumnHeight();
    QList<Place> places = placesOf();
    // Each round joins two places into one tab group: at most as many
    // rounds as places.
    for (int rounds = static_cast<int>(places.size()); rounds >= 0; --rounds)
    {
      const int available = column - separator * std::max(0, static_cast<int>(places.size()) - 1);
      int needed = 0;
      for (Place& place : places)
      {
        const bool isFavoured = place.docks.contains(favoured);
        place.height = isFavoured && needsPreferred ? std::min(place.preferred, available) : place.usable;
        needed += place.height;
      }
      if (needed <= available || places.size() < 2)
      {
        // The room left: the favoured view first, then the others, each up
        // to the height it asks for, the rest to the last one.
        int left = std::max(0, available - needed);
        for (const bool first : { true, false })
        {
          for (Place& place : places)
          {
            if (place.docks.contains(favoured) != first)
              continue;
            const int more = std::min(left, std::max(0, place.preferred - place.height));
            place.height += more;
            left -= more;
          }
        }
        if (!places.isEmpty())
          places.last().height += left;
        QList<QDockWidget*> docks;
        QList<int> heights;
        for (const Place& place : places)
        {
          docks.append(place.docks.front());
          heights.append(place.height);
        }
        m_Window->resizeDocks(docks, heights, Qt::Vertical);
        return needed <= available;
      }
      if (!joinTabs)
        return false;
      // The place stacked last joins the one before it, in front.
      QDockWidget* target = places.at(places.size() - 2).docks.front();
      const QList<QDockWidget*> joining = places.last().docks;
      for (QDockWidget* dock : joining)
        m_Window->tabifyDockWidget(target, dock);
      (joining.contains(favoured) ? favoured : joining.front())->raise();
      m_Window->layout()->activate();
      places = placesOf();
    }
    return false;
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
