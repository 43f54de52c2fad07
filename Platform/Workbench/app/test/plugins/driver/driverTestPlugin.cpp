/*
 * Drives the running workbench from inside by a list of steps taken from an environment variable
 * and prints how they went. RunNext takes one step at a time and acts at once or hands it to a
 * method that polls by timer; both end in Done, which prints the outcome and brings RunNext back,
 * after a fixed delay or once WhenSettled finds the window quiet. A failed step is reported and
 * the run goes on. A task in the global thread pool waits on m_Running, which is released after
 * the last step or with the view.
 */
#include "driverTestPlugin.h"

#include "vrexReaderMemory.h"

#include "orvaneAbstractUICTKPlugin.h"
#include "orvaneExtensionType.h"
#include "orvaneIWorkbenchPartSite.h"
#include "orvaneIWorkbenchWindow.h"

#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QDateTime>
#include <QApplication>
#include <QElapsedTimer>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QSemaphore>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeView>
#include <QThreadPool>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <dlfcn.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace
{
// A screenshot run never waits longer for the steps than this.
const int LongestRunMs = 120000;
// The window is looked at this often while it settles (see
// driverTestView::WhenSettled) ...
const int SettlePollMs = 20;
// ... has settled once it looked the same, with no layout event between,
// this many times in a row ...
const int SettledPolls = 3;
// ... and a step fails when it has not settled within this long.
const int SettleLimitMs = 30000;

// User and system time of the whole process, its threads added up, so a difference can exceed the
// time that passed. 2.5 s of user time and 1 s of system time give 3500.
double ProcessCpuMs()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return 1000.0 * (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The driver links no widget library of the system (it drives the program
// of any build): the MxN display, its tool bar and its windows are found by
// class name, the tool bar's signals are invoked by name, and whether a
// window still waits for its frame is asked through the program's own
// QvrexRenderWindow::IsFramePending.
QWidget* FindByClass(QWidget* root, const char* className)
{
  // inherits compares class names up the hierarchy, so a subclass matches as well. The root itself
  // is not looked at, and it must not be null.
  for (QWidget* widget : root->findChildren<QWidget*>())
    if (widget->inherits(className))
      return widget;
  return nullptr;
}

// The window is passed as the member function's this, so a caller must first make sure, by
// inherits, that it is a QvrexRenderWindow.
bool FramePending(const QWidget* window)
{
  using Query = bool (*)(const QWidget*);
  // Searched for among the libraries loaded in the process, once: the first call's result is kept.
  // Without the symbol no window counts as pending.
  static const auto query = reinterpret_cast<Query>(dlsym(RTLD_DEFAULT, "_ZNK17QvrexRenderWindow14IsFramePendingEv"));
  return query ? query(window) : false;
}

// The events that widgets get while their layout changes: counted for the
// whole program, so that a settled window is one that got none of them
// between two looks.
class LayoutEvents : public QObject
{
public:
  quint64 Count() const { return m_Count; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    switch (event->type())
    {
      case QEvent::LayoutRequest:
      case QEvent::Resize:
      case QEvent::Move:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::Polish:
      case QEvent::WindowStateChange:
      case QEvent::Expose:
        ++m_Count;
        break;
      default:
        break;
    }
    // The base class returns false, so the counted events still reach their receivers.
    return QObject::eventFilter(watched, event);
  }

private:
  quint64 m_Count = 0;
};

// One for the program's application object (made again for a new one).
LayoutEvents* TheLayoutEvents()
{
  // The application object owns the counter and deletes it; the QPointer is null after that, so
  // the next call makes a new counter and no stale pointer is used.
  static QPointer<LayoutEvents> events;
  if (!events)
  {
    events = new LayoutEvents;
    events->setParent(qApp);
    qApp->installEventFilter(events);
  }
  return events;
}

// A value of /proc/self/status in MB ("VmRSS", "VmHWM"); -1 when unknown.
double StatusMB(const char* key)
{
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  // The colon in the prefix keeps a key from matching a longer one. stod skips the blanks and
  // stops at the unit: "VmRSS:  204800 kB" gives 204800 / 1024 = 200.
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0)
      return std::stod(line.substr(prefix.size())) / 1024.0;
  return -1;
}
} // namespace

// The semaphore starts empty and is shared with the pool task, which may outlive the view.
driverTestView::driverTestView() : m_Running(std::make_shared<QSemaphore>(0)) {}

driverTestView::~driverTestView()
{
  // Lets the pool task end when the view goes before its steps are through.
  m_Running->release();
}

void driverTestView::CreateQtPartControl(QWidget* parent)
{
  m_State = new QLabel("running", parent);
  m_State->setObjectName("driverState");
  parent->layout()->addWidget(m_State);
  // Steps are separated by ';', so an argument cannot contain one. simplified also turns inner
  // runs of blanks into one: " click  ok ; wait 100" gives "click ok" and "wait 100".
  m_Steps = qEnvironmentVariable("VREX_TEST_DRIVER_STEPS").split(';', Qt::SkipEmptyParts);
  for (QString& step : m_Steps)
    step = step.simplified();
  // Pieces made of blanks are empty by now, and an empty string equals a null one.
  m_Steps.removeAll(QString());
  std::shared_ptr<QSemaphore> running = m_Running;
  // Occupies a pool thread until the steps are done, the view goes or the limit is reached, so
  // whoever waits for the global pool to be idle waits for the steps too. The lambda holds the
  // semaphore and not the view.
  QThreadPool::globalInstance()->start([running]() { running->tryAcquire(1, LongestRunMs); });
  TheLayoutEvents();
  // The first step waits for the window and its parts to settle.
  WhenSettled("start", [this]() { RunNext(); });
}

// Gives the reason why the window is not ready, for the failure message, or an empty string when
// it is shown and its render windows have drawn.
QString driverTestView::Unsettled() const
{
  QMainWindow* window = Window();
  if (!window || !window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed())
    return "the main window is not shown";
  for (QWidget* widget : window->findChildren<QWidget*>())
  {
    if (widget->inherits("QvrexRenderWindow") && FramePending(widget))
      return "the render window " + widget->objectName() + " has not drawn";
  }
  return QString();
}

// Calls then once the window is quiet, but also when the time limit runs out, so that the steps go
// on. A fresh state per wait keeps the polls of one wait from counting for another.
void driverTestView::WhenSettled(const QString& step, const std::function<void()>& then)
{
  auto state = std::make_shared<SettleState>();
  state->since.start();
  PollSettled(step, then, state);
}

void driverTestView::PollSettled(const QString& step, const std::function<void()>& then,
                                 const std::shared_ptr<SettleState>& state)
{
  QString unsettled = Unsettled();
  QMainWindow* window = Window();
  // The window's size and the place of each of its docks: a layout that
  // still changes changes them.
  QString signature;
  if (window)
  {
    signature = QString("%1x%2").arg(window->width()).arg(window->height());
    for (const QDockWidget* dock : window->findChildren<QDockWidget*>())
    {
      const QRect at = dock->geometry();
      signature += QString(" %1:%2:%3,%4,%5,%6")
                     .arg(dock->objectName())
                     .arg(dock->isVisible() ? 1 : 0)
                     .arg(at.x())
                     .arg(at.y())
                     .arg(at.width())
                     .arg(at.height());
    }
  }
  const quint64 events = TheLayoutEvents()->Count();
  // A layout change matters once the window is ready at all. Events are compared besides the
  // signature, since a widget inside a dock can change without moving the dock.
  if (unsettled.isEmpty() && (events != state->events || signature != state->signature))
    unsettled = "its layout still changes";
  state->events = events;
  state->signature = signature;
  // One disturbed look starts the count again: after quiet, quiet, changed, three more quiet looks
  // are needed.
  state->quietPolls = unsettled.isEmpty() ? state->quietPolls + 1 : 0;
  if (state->quietPolls >= SettledPolls)
    return then();
  // Prints a failure with the last reason and continues all the same; the caller is not told the
  // difference.
  if (state->since.elapsed() >= SettleLimitMs)
  {
    std::printf("driver: %s: failed: the window did not settle within %d s (%s)\n", qPrintable(step),
                SettleLimitMs / 1000, qPrintable(unsettled));
    std::fflush(stdout);
    return then();
  }
  // The next look comes from the event loop and not from a loop in here, so that the layout and
  // drawing being waited for can take place in between.
  QPointer<driverTestView> self(this);
  QTimer::singleShot(SettlePollMs, this, [self, step, then, state]() {
    if (self)
      self->PollSettled(step, then, state);
  });
}

// Null while the part has no site or when the shell is no QMainWindow; callers have to test it,
// also in later timer calls, as the window can go between two steps.
QMainWindow* driverTestView::Window() const
{
  const orvane::IWorkbenchWindow::Pointer window = GetSite() ? GetSite()->GetWorkbenchWindow() : nullptr;
  return window ? qobject_cast<QMainWindow*>(window->GetShell()) : nullptr;
}

// Handles one step and returns. A branch must lead to exactly one Done, at once or through the
// method it calls: without it the run stops, and with two of them two chains of steps would run
// side by side.
void driverTestView::RunNext()
{
  // The end of the run: the label and the output say so, and the pool task is let go.
  if (m_Steps.isEmpty())
  {
    if (m_State)
      m_State->setText("done");
    std::printf("driver: done\n");
    std::fflush(stdout);
    m_Running->release();
    return;
  }
  QMainWindow* window = Window();
  // A step waits for the program's reads of files (those of its command
  // line, say), as a user waits for them, unless the steps say
  // "while-reading".
  if (window && m_WaitForReads && window->property("vrexReading").toBool() && m_Steps.front() != "while-reading")
  {
    // The step stays at the head of the list and is looked at again after 50 ms.
    QTimer::singleShot(50, this, &driverTestView::RunNext);
    return;
  }
  const QString step = m_Steps.takeFirst();
  // The first word is the verb and the rest its argument: "type field some text" gives "type" and
  // "field some text", which the branch splits again at its first blank.
  const QString verb = step.section(' ', 0, 0);
  const QString argument = step.section(' ', 1);
  if (!window)
    return Done(step, "no main window");
  if (verb == "while-reading")
  {
    // Holds for the steps that follow as well; no later step turns the waiting on again.
    m_WaitForReads = false;
    return Done(step, QString());
  }
  // Needs "while-reading" before it: otherwise RunNext would hold this step back until a read
  // already going was over, and it would then wait for another.
  if (verb == "wait-reading")
    return WaitUntil(
      step, [](QMainWindow* window) { return window->property("vrexReading").toBool(); },
      "no read of files began within a minute");
  if (verb == "watch-gaps")
  {
    // The ticks of a 10 ms timer: the longest time between two is the
    // longest the window did not answer.
    if (!m_GapTimer)
    {
      // Made once; a later "watch-gaps" keeps the timer and starts the measurement anew.
      m_GapTimer = new QTimer(this);
      m_GapTimer->setInterval(10);
      connect(m_GapTimer, &QTimer::timeout, this,
              [this]()
              {
                const qint64 now = m_GapClock.elapsed();
                // With ticks at 10, 20 and 350 ms the longest gap is 330 ms and its end 350 ms. A
                // blocked event loop shows up at the first tick after it.
                if (now - m_LastTick > m_LongestGap)
                {
                  m_LongestGap = now - m_LastTick;
                  m_LongestGapEnd = now;
                }
                m_LastTick = now;
              });
    }
    // The last tick is set to 0 along with the clock, so the first gap counts from this moment.
    m_GapClock.start();
    m_LastTick = 0;
    m_LongestGap = 0;
    m_LongestGapEnd = 0;
    m_GapTimer->start();
    return Done(step, QString());
  }
  if (verb == "report-gaps")
  {
    // Covers the time from the latest "watch-gaps" to the last tick; the timer goes on running.
    std::printf("driver: longest gap %lld ms, ended %lld ms after watch-gaps\n", static_cast<long long>(m_LongestGap),
                static_cast<long long>(m_LongestGapEnd));
    return Done(step, QString());
  }
  if (verb == "report-reading")
  {
    // Whether the program waits for a read of files now.
    std::printf("driver: reading %d\n", window->property("vrexReading").toBool() ? 1 : 0);
    return Done(step, QString());
  }

  if (verb == "float" || verb == "close")
  {
    auto* dock = window->findChild<QDockWidget*>(argument);
    if (!dock)
      return Done(step, "no dock of that name");
    if (verb == "float")
    {
      dock->setFloating(true);
      dock->show();
      dock->raise();
    }
    else
      dock->close();
    return Done(step, QString());
  }
  if (verb == "trigger")
  {
    // The first action of that name decides. It is triggered from the event loop, so a modal
    // dialog it opens does not hold this step, and a later "press" can answer it.
    for (QAction* action : window->findChildren<QAction*>(argument))
    {
      if (!action->isEnabled())
        return Done(step, "the item is disabled");
      QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
      return Done(step, QString());
    }
    return Done(step, "no menu item of that name");
  }
  if (verb == "close-tab")
  {
    auto* area = window->findChild<QTabWidget*>("orvaneEditorArea");
    for (int i = 0; area && i < area->count(); ++i)
    {
      if (area->tabText(i) != argument)
        continue;
      // The style decides on which side of a tab its close button sits, so both are tried.
      for (QTabBar::ButtonPosition side : {QTabBar::RightSide, QTabBar::LeftSide})
      {
        if (auto* button = qobject_cast<QAbstractButton*>(area->tabBar()->tabButton(i, side)))
        {
          button->click();
          return Done(step, QString());
        }
      }
      return Done(step, "the tab has no close button");
    }
    return Done(step, "no editor tab of that title");
  }
  if (verb == "close-window")
  {
    // As the desktop's close request, or the window's close button; queued,
    // as a click is, so that the steps go on while a question it asks is
    // open.
    QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
    return Done(step, QString());
  }
  if (verb == "key")
  {
    // Typed into the main window, which takes the focus first as a click
    // gives it (its shortcuts take keys only then); reported before, as the
    // key may end the program.
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window, 5000))
      return Done(step, "the main window does not take the focus");
    Done(step, QString());
    QTest::keySequence(window, QKeySequence(argument));
    return;
  }
  if (verb == "key-in")
    return KeyIn(step, argument.section(' ', 0, 0), argument.section(' ', 1));
  if (verb == "remove")
  {
    // The row's node selected in a tree (the data manager's), then the
    // tree's "Remove" (its menu item and the Delete key).
    for (QTreeView* tree : window->findChildren<QTreeView*>())
    {
      QAbstractItemModel* model = tree->model();
      if (!model || model->rowCount() == 0 || !tree->selectionModel())
        continue;
      // Searches from the first row down through the children and stops at the first name that
      // matches exactly.
      const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, argument, 1,
                                                 Qt::MatchExactly | Qt::MatchRecursive);
      if (found.isEmpty())
        continue;
      // Has to come before the action is looked at, as Remove works on the selected nodes.
      tree->selectionModel()->select(found.front(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      for (QAction* action : tree->actions())
      {
        // The '&' that marks the mnemonic is taken out, so "&Remove" matches too.
        if (action->text().remove('&') == "Remove" && action->isEnabled())
        {
          action->trigger();
          return Done(step, QString());
        }
      }
      return Done(step, "the tree has no enabled Remove");
    }
    return Done(step, "no tree has a row of that name");
  }
  if (verb == "report-mapped")
  {
    std::printf("driver: reader memory %llu bytes\n",
                static_cast<unsigned long long>(vrex::hosttest::MappedReaderMemory()));
    return Done(step, QString());
  }
  if (verb == "wait-mapped")
  {
    // An argument that is no number reads as 0, which the condition meets at once.
    const unsigned long long bytes = argument.toULongLong();
    return WaitUntil(
      step, [bytes](QMainWindow*) { return vrex::hosttest::MappedReaderMemory() >= bytes; },
      "the images of the reader processes did not arrive within a minute");
  }
  if (verb == "wait-unmapped")
    return WaitUntil(
      step, [](QMainWindow*) { return vrex::hosttest::MappedReaderMemory() == 0; },
      "images of the reader processes stay mapped for 10 s", 10000);
  if (verb == "click-link")
    return ClickLink(step, argument);
  // The argument is the delay in milliseconds before the next step. A delay of 0 or more makes
  // Done skip its wait for a settled window.
  if (verb == "wait")
    return Done(step, QString(), argument.toInt());
  // Needs no action of its own: Done waits for the window to settle before the next step.
  if (verb == "settle")
    return Done(step, QString());
  if (verb == "click")
  {
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>(argument))
    {
      // Buttons of the same name may exist on hidden pages; they are passed over until a usable
      // one is found.
      if (!button->isVisible() || !button->isEnabled())
        continue;
      // The slots run inside the call, so "ok" is printed after them. A button that opens a modal
      // dialog with a nested event loop therefore keeps the step until the dialog closes, unlike
      // "trigger".
      button->click();
      return Done(step, QString());
    }
    return Done(step, "no shown, enabled button of that name");
  }
  if (verb == "choose")
  {
    // The object name ends at the first blank; the item's text is the rest and may contain blanks.
    const QString name = argument.section(' ', 0, 0);
    const QString text = argument.section(' ', 1);
    for (QComboBox* combo : window->findChildren<QComboBox*>(name))
    {
      const int index = combo->findText(text);
      if (index < 0)
        return Done(step, "the combo box has no such item");
      // Sends currentIndexChanged if the index differs, but not activated, which Qt keeps for the
      // user's own choice.
      combo->setCurrentIndex(index);
      return Done(step, QString());
    }
    return Done(step, "no combo box of that name");
  }
  if (verb == "press")
    return Press(step, argument);
  if (verb == "type")
  {
    const QString name = argument.section(' ', 0, 0);
    for (QLineEdit* edit : window->findChildren<QLineEdit*>(name))
    {
      edit->setFocus(Qt::MouseFocusReason);
      // Replaces the whole content; the Return key after it makes the edit report the text as
      // entered, which setText alone does not do.
      edit->setText(argument.section(' ', 1));
      QTest::keyClick(edit, Qt::Key_Return);
      return Done(step, QString());
    }
    return Done(step, "no line edit of that name");
  }
  if (verb == "untick")
  {
    for (QTreeView* tree : window->findChildren<QTreeView*>())
    {
      QAbstractItemModel* model = tree->model();
      if (!model || model->rowCount() == 0)
        continue;
      const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, argument, 1,
                                                 Qt::MatchExactly | Qt::MatchRecursive);
      // A match without a check box does not end the search; the next tree is tried.
      if (!found.isEmpty() && (model->flags(found.front()) & Qt::ItemIsUserCheckable))
      {
        // Goes through the model, as the view does for a click on the box, so the model's own
        // handling of the change runs.
        model->setData(found.front(), Qt::Unchecked, Qt::CheckStateRole);
        return Done(step, QString());
      }
    }
    return Done(step, "no tree has a row of that name with a box");
  }
  if (verb == "wait-text")
    return WaitText(step, argument.section(' ', 0, 0), argument.section(' ', 1));
  if (verb == "show-every-view")
  {
    auto* menu = window->findChild<QMenu*>("showView");
    if (!menu)
      return Done(step, "no Show View menu");
    int shown = 0;
    for (QMenu* category : menu->findChildren<QMenu*>())
    {
      for (QAction* action : category->actions())
      {
        // An action carries its view's id as data. Entries without an id are no views, and the
        // test plugins' own views are left out.
        const QString id = action->data().toString();
        if (id.isEmpty() || id.startsWith("org.vrex.test."))
          continue;
        action->trigger();
        ++shown;
      }
    }
    std::printf("driver: views shown %d\n", shown);
    return Done(step, QString());
  }
  if (verb == "check-every-view")
  {
    auto* menu = window->findChild<QMenu*>("showView");
    if (!menu)
      return Done(step, "no Show View menu");
    // Collected as strings before the check starts, since CheckViews works through them over many
    // passes of the event loop and resets the layout in between.
    QStringList ids;
    for (QMenu* category : menu->findChildren<QMenu*>())
    {
      for (QAction* action : category->actions())
      {
        const QString id = action->data().toString();
        if (!id.isEmpty() && !id.startsWith("org.vrex.test."))
          ids.append(id);
      }
    }
    return CheckViews(step, ids);
  }
  if (verb == "check-open-views")
    return CheckOpenViews(step);
  if (verb == "report-layout")
  {
    // The window's size, then each shown dock of the window in the order
    // of their names.
    std::printf("driver: layout window %d %d\n", window->width(), window->height());
    QList<QDockWidget*> docks = window->findChildren<QDockWidget*>();
    // Sorted by name, as are the tabs below, so that the lines of two runs can be compared
    // whatever the order the docks were made in.
    std::sort(docks.begin(), docks.end(),
              [](const QDockWidget* a, const QDockWidget* b) { return a->objectName() < b->objectName(); });
    for (QDockWidget* dock : docks)
    {
      if (dock->isHidden())
        continue;
      const QRect at = dock->geometry();
      QStringList tabs;
      for (const QDockWidget* other : window->tabifiedDockWidgets(dock))
        tabs.append(other->objectName());
      tabs.sort();
      // "front" is 1 when some of the dock is visible, which tells the chosen tab of a group from
      // those behind it. A dock without tab partners prints "-" for them.
      std::printf("driver: layout dock %s area %d floating %d at %d %d %d %d front %d tabs %s\n",
                  qPrintable(dock->objectName()), static_cast<int>(window->dockWidgetArea(dock)),
                  dock->isFloating() ? 1 : 0, at.x(), at.y(), at.width(), at.height(),
                  !dock->visibleRegion().isEmpty() ? 1 : 0, qPrintable(tabs.isEmpty() ? "-" : tabs.join(',')));
    }
    return Done(step, QString());
  }
  if (verb == "report-window")
  {
    // The frame includes the title bar and borders, which width and height leave out; the
    // available area is the screen without panels and the like.
    const QRect frame = window->frameGeometry();
    const QRect available = window->screen() ? window->screen()->availableGeometry() : QRect();
    int docks = 0;
    for (QDockWidget* dock : window->findChildren<QDockWidget*>())
      docks += !dock->isHidden();
    std::printf("driver: window %d %d frame %d %d %d %d available %d %d %d %d docks %d\n", window->width(),
                window->height(), frame.x(), frame.y(), frame.width(), frame.height(), available.x(), available.y(),
                available.width(), available.height(), docks);
    return Done(step, QString());
  }
  if (verb == "mxn-layout" || verb == "mxn-load")
    return ChangeMxNLayout(step, verb, argument);
  Done(step, "unknown step");
}

void driverTestView::ChangeMxNLayout(const QString& step, const QString& verb, const QString& argument)
{
  // RunNext has checked the window, so FindByClass gets a root.
  QWidget* toolBar = FindByClass(Window(), "QvrexMultiWidgetConfigurationToolBar");
  if (!FindByClass(Window(), "QvrexMxNMultiWidget") || !toolBar)
    return Done(step, "no MxN display");
  // Both clocks start before the file is parsed or the signal sent, so the reported times include
  // this work and the slots that run within the call.
  const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
  const double startCpuMs = ProcessCpuMs();
  bool invoked = false;
  if (verb == "mxn-layout")
  {
    const QStringList extents = argument.split(' ', Qt::SkipEmptyParts);
    if (extents.size() != 2)
      return Done(step, "needs rows and columns");
    // Sends the tool bar's signal as if the layout had been chosen there. The direct call returns
    // after directly connected slots have run, and gives false when no method of that name and
    // signature exists.
    invoked = QMetaObject::invokeMethod(toolBar, "LayoutSet", Qt::DirectConnection, Q_ARG(int, extents[0].toInt()),
                                        Q_ARG(int, extents[1].toInt()));
  }
  else
  {
    std::ifstream file(argument.toStdString());
    // With exceptions turned off, a malformed or unreadable file gives a discarded value and no
    // throw.
    const nlohmann::json description = nlohmann::json::parse(file, nullptr, false);
    if (description.is_discarded())
      return Done(step, "not a JSON file");
    const nlohmann::json* pointer = &description;
    // The type name must be spelt as in the signal's signature, and the argument is the address of
    // the value. As the value is itself a pointer, its own address is passed. The JSON object
    // lives to the end of this block, so receivers may use the pointer during the call.
    invoked = QMetaObject::invokeMethod(toolBar, "LoadLayout", Qt::DirectConnection,
                                        QGenericArgument("const nlohmann::json*", &pointer));
  }
  if (!invoked)
    return Done(step, "the tool bar has no such signal");
  ReportMxNWhenDrawn(step, startMs, startCpuMs, 0);
}

// Looks every 10 ms until the display's render windows are shown and drawn, then prints the time
// and memory. The start values are handed on from call to call, so the waiting is part of the
// measured time.
void driverTestView::ReportMxNWhenDrawn(const QString& step, qint64 startMs, double startCpuMs, int attempt)
{
  // Looked up anew in each call, as the display may be gone since the last one.
  QWidget* multiWidget = Window() ? FindByClass(Window(), "QvrexMxNMultiWidget") : nullptr;
  if (!multiWidget)
    return Done(step, "the MxN display went");
  int windows = 0;
  bool pending = false;
  // Render windows count as the display's when they are its direct children; other children, such
  // as tool bars or splitters, are passed over.
  for (QWidget* window : multiWidget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
  {
    if (!window->inherits("QvrexRenderWindow"))
      continue;
    ++windows;
    pending = pending || !window->isVisible() || FramePending(window);
  }
  // 60000 looks 10 ms apart make the 10 minutes of the message below.
  if (pending && attempt < 60000)
  {
    QPointer<driverTestView> self(this);
    QTimer::singleShot(10, this, [self, step, startMs, startCpuMs, attempt]() {
      if (self)
        self->ReportMxNWhenDrawn(step, startMs, startCpuMs, attempt + 1);
    });
    return;
  }
  if (pending)
    return Done(step, "the windows were not drawn within 10 min");
  // VmHWM is the highest resident size since the process started, so it can stem from an earlier
  // step; RssAnon is the part of the resident size that no file backs.
  std::printf("driver: mxn %d windows drawn in %lld ms cpu %.0f ms rss %.1f MB peak %.1f MB anon %.1f MB\n", windows,
              static_cast<long long>(QDateTime::currentMSecsSinceEpoch() - startMs), ProcessCpuMs() - startCpuMs,
              StatusMB("VmRSS"), StatusMB("VmHWM"), StatusMB("RssAnon"));
  Done(step, QString());
}

// Checks the first id and calls itself with the rest once that view has been measured. Done comes
// when the list is empty, so the whole chain counts as one step.
void driverTestView::CheckViews(const QString& step, QStringList ids)
{
  QMainWindow* window = Window();
  if (ids.isEmpty() || !window)
  {
    std::printf("driver: views checked\n");
    return Done(step, QString());
  }
  const QString id = ids.takeFirst();
  // The default layout, then the view from its Window menu entry.
  for (QAction* action : window->findChildren<QAction*>("resetPerspective"))
    action->trigger();
  // Lets the reset take effect first, so that wasOpen tells whether the view belongs to the
  // default layout.
  QApplication::processEvents();
  const bool wasOpen = window->findChild<QDockWidget*>(id) != nullptr;
  for (QAction* action : window->findChildren<QAction*>(id))
  {
    // Other actions may bear the same object name; the one with data is the menu entry that opens
    // the view.
    if (!action->data().toString().isEmpty())
    {
      action->trigger();
      break;
    }
  }
  // The view has settled (its dock fitted) once the window has.
  QPointer<driverTestView> self(this);
  WhenSettled("view " + id, [self, step, ids, id, wasOpen]() {
    if (!self)
      return;
    // Fetched again, since the window and the dock may have changed while it settled.
    QMainWindow* window = self->Window();
    auto* dock = window ? window->findChild<QDockWidget*>(id) : nullptr;
    auto* scroll = dock ? qobject_cast<QScrollArea*>(dock->widget()) : nullptr;
    if (!scroll)
    {
      // Also printed when the dock exists but its content is no scroll area; the remaining views
      // are still checked.
      std::printf("driver: view %s no dock\n", qPrintable(id));
      return self->CheckViews(step, ids);
    }
    // Every shown push button of the view within the part of it its dock
    // shows, unscrolled.
    QStringList outside;
    int buttons = 0;
    const QRect shown = scroll->viewport()->rect();
    for (QPushButton* button : scroll->widget()->findChildren<QPushButton*>())
    {
      if (!button->isVisible())
        continue;
      ++buttons;
      // In the viewport's coordinates, like the rectangle it is compared with. In a viewport 200
      // high, a button 30 high at y 180 reaches beyond the edge and counts as outside.
      const QRect at(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
      if (!shown.contains(at))
        outside.append(button->objectName().isEmpty() ? button->text() : button->objectName());
    }
    // In front: the window's widget at the middle of the view's viewport
    // is the viewport or one of its children (no other tab over it).
    const QPoint middle = scroll->viewport()->mapTo(window, scroll->viewport()->rect().center());
    const QWidget* atMiddle = window->childAt(middle);
    const bool inFront = atMiddle != nullptr && (atMiddle == scroll->viewport() || scroll->isAncestorOf(atMiddle));
    // When "needs", the height the content asks for, exceeds "has", the viewport's height, the
    // view does not fit without scrolling.
    std::printf("driver: view %s dock %d needs %d has %d shown %d buttons %d outside %d %s\n", qPrintable(id),
                dock->height(), scroll->widget()->sizeHint().height(), scroll->viewport()->height(), inFront ? 1 : 0,
                buttons, static_cast<int>(outside.size()), qPrintable(outside.join(',')));
    // For whoever looks at the layouts.
    if (qEnvironmentVariableIsSet("VREX_TEST_SCREENSHOT_DIR"))
      window->grab().save(qEnvironmentVariable("VREX_TEST_SCREENSHOT_DIR") + "/view-size-" + id + ".png");
    // A view of the default layout stays; the others close again.
    if (!wasOpen)
      dock->close();
    self->CheckViews(step, ids);
  });
}

namespace
{
// Whether the widget is wholly inside each of its ancestors up to the window
// (no scroll area, tab page or dock cuts it).
bool WhollyInSight(const QWidget* widget)
{
  QRect at = widget->rect();
  for (const QWidget* child = widget; !child->isWindow(); child = child->parentWidget())
  {
    // Moves the rectangle into the parent's coordinates before comparing: a button 20 high at y 90
    // in a page 100 high ends at 110, so the page cuts it. The loop ends at the window, which has
    // no parent to cut it.
    at.translate(child->pos());
    if (!child->parentWidget()->rect().contains(at))
      return false;
  }
  return true;
}
} // namespace

// Measures the views in the layout as it stands, without the reset CheckViews does. It goes
// through them in one call, so Done comes at its end.
void driverTestView::CheckOpenViews(const QString& step)
{
  QMainWindow* window = Window();
  if (!window)
    return Done(step, "no main window");
  QList<QDockWidget*> docks;
  for (QDockWidget* dock : window->findChildren<QDockWidget*>())
  {
    // Takes docks that sit in the window with a scroll area as content, which the measurements
    // below rely on; the test plugins' own views are left out.
    if (!dock->isHidden() && !dock->isFloating() && qobject_cast<QScrollArea*>(dock->widget()) &&
        !dock->objectName().startsWith("org.vrex.test."))
      docks.append(dock);
  }
  std::sort(docks.begin(), docks.end(),
            [](const QDockWidget* a, const QDockWidget* b) { return a->objectName() < b->objectName(); });
  for (QDockWidget* dock : docks)
  {
    // The view's tab chosen, as a click on it does.
    dock->raise();
    // The layout work that raising causes is posted as events, and it has to run before the
    // positions are read.
    for (int i = 0; i < 3; ++i)
      QApplication::processEvents();
    auto* scroll = qobject_cast<QScrollArea*>(dock->widget());
    // Every shown push button, and the first shown field, of the view in
    // sight: nothing of them cut by the scroll areas, pages and docks
    // around them.
    QStringList cut;
    int buttons = 0;
    const QWidget* firstField = nullptr;
    for (QWidget* widget : scroll->widget()->findChildren<QWidget*>())
    {
      if (!widget->isVisible())
        continue;
      const bool button = qobject_cast<QPushButton*>(widget) != nullptr;
      // The line edit of a combo box or spin box is part of that field.
      const bool inner = qobject_cast<QLineEdit*>(widget) && (qobject_cast<QComboBox*>(widget->parentWidget()) ||
                                                               qobject_cast<QAbstractSpinBox*>(widget->parentWidget()));
      const bool field = !inner && (qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
                                    qobject_cast<QAbstractSpinBox*>(widget));
      // The topmost field by its place in the window, not the first in the widget tree; of two at
      // the same height the one found first stays.
      if (field && (!firstField || widget->mapTo(window, QPoint()).y() < firstField->mapTo(window, QPoint()).y()))
        firstField = widget;
      if (!button)
        continue;
      ++buttons;
      // An unnamed button is listed by its class and text, so that the output still tells which
      // one it is.
      if (!WhollyInSight(widget))
        cut.append(widget->objectName().isEmpty() ? QString(widget->metaObject()->className()) + ":" +
                                                      static_cast<QPushButton*>(widget)->text()
                                                  : widget->objectName());
    }
    // Compared after the loop, as the topmost field is not known before all widgets have been
    // seen.
    if (firstField && !WhollyInSight(firstField))
      cut.append("first field " + (firstField->objectName().isEmpty() ? QString(firstField->metaObject()->className())
                                                                      : firstField->objectName()));
    const QPoint middle = scroll->viewport()->mapTo(window, scroll->viewport()->rect().center());
    // The widget at the centre of the viewport belongs to this view unless another one covers it.
    const QWidget* atMiddle = window->childAt(middle);
    const bool inFront = atMiddle != nullptr && (atMiddle == scroll->viewport() || scroll->isAncestorOf(atMiddle));
    std::printf("driver: open view %s has %d front %d buttons %d cut %d %s\n", qPrintable(dock->objectName()),
                scroll->viewport()->height(), inFront ? 1 : 0, buttons, static_cast<int>(cut.size()),
                qPrintable(cut.join(',')));
    if (qEnvironmentVariableIsSet("VREX_TEST_SCREENSHOT_DIR"))
      window->grab().save(qEnvironmentVariable("VREX_TEST_SCREENSHOT_DIR") + "/open-view-" + dock->objectName() +
                          ".png");
  }
  std::printf("driver: open views checked %d\n", static_cast<int>(docks.size()));
  Done(step, QString());
}

// Looks every 100 ms and counts the looks: a limit of 10000 gives attempts 0 to 100. The condition
// is tested before the limit, so one met at the last look still counts as success.
void driverTestView::WaitUntil(const QString& step, const std::function<bool(QMainWindow*)>& met,
                               const QString& failure, int limitMs, int attempt)
{
  QMainWindow* window = Window();
  if (!window)
    return Done(step, "no main window");
  if (met(window))
    return Done(step, QString());
  if (attempt >= limitMs / 100)
    return Done(step, failure);
  QPointer<driverTestView> self(this);
  QTimer::singleShot(100, this, [self, step, met, failure, limitMs, attempt]() {
    if (self)
      self->WaitUntil(step, met, failure, limitMs, attempt + 1);
  });
}

void driverTestView::WaitText(const QString& step, const QString& name, const QString& text)
{
  // Captures by value, as the condition is used in timer calls after this method has returned.
  const auto shows = [name, text](QMainWindow* window) {
    for (QWidget* widget : window->findChildren<QWidget*>(name))
    {
      QString shown;
      // Reads text edits and labels; for another type of widget the shown text stays empty. With
      // several widgets of that name, one that contains the text is enough.
      if (const auto* edit = qobject_cast<QTextEdit*>(widget))
        shown = edit->toPlainText();
      else if (const auto* label = qobject_cast<QLabel*>(widget))
        shown = label->text();
      if (shown.contains(text))
        return true;
    }
    return false;
  };
  WaitUntil(step, shows, "the text did not show up within a minute");
}

void driverTestView::Press(const QString& step, const QString& text, int attempt)
{
  // Looks again every 100 ms, about 10 s in all, since the dialog may open after the step begins,
  // for instance from a queued "trigger". A dialog without that button is waited on too, as
  // another may follow it.
  if (QWidget* dialog = QApplication::activeModalWidget())
  {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
    {
      if (button->isVisible() && button->text().remove('&') == text)
      {
        // Reported before the click: the dialog's answer may end the program.
        if (const auto* box = qobject_cast<QMessageBox*>(dialog))
          std::printf("driver: dialog: %s\n", qPrintable(box->text()));
        // Done leaves the next step to the event loop, so it can run while the click below is
        // still being handled.
        Done(step, QString());
        button->click();
        return;
      }
    }
  }
  if (attempt >= 100)
    return Done(step, "no open dialog has that button");
  QPointer<driverTestView> self(this);
  QTimer::singleShot(100, this, [self, step, text, attempt]() {
    if (self)
      self->Press(step, text, attempt + 1);
  });
}

void driverTestView::KeyIn(const QString& step, const QString& name, const QString& keys, int attempt)
{
  QWidget* target = nullptr;
  // Separate windows are not found below the main window in every case, so the application's
  // top-level list is searched. If several shown windows bear the name, the last one is taken.
  for (QWidget* widget : QApplication::topLevelWidgets())
  {
    if (widget->objectName() == name && widget->isVisible())
      target = widget;
  }
  if (!target)
  {
    // 100 tries 100 ms apart give the window about 10 s to appear.
    if (attempt >= 100)
      return Done(step, "no shown window of that name");
    QPointer<driverTestView> self(this);
    QTimer::singleShot(100, this, [self, step, name, keys, attempt]() {
      if (self)
        self->KeyIn(step, name, keys, attempt + 1);
    });
    return;
  }
  // As the "key" step, into that window once it has the focus.
  target->activateWindow();
  target->raise();
  // Runs the event loop for up to 5 s until the window is active; shortcuts would not take the
  // keys before that.
  if (!QTest::qWaitForWindowActive(target, 5000))
    return Done(step, "the window does not take the focus");
  Done(step, QString());
  QTest::keySequence(target, QKeySequence(keys));
}

// Asks each shown web page by script where the link is, and clicks there with the mouse. The
// answers come later through callbacks; the last of them decides whether the step is done or tried
// again.
void driverTestView::ClickLink(const QString& step, const QString& href, int attempt)
{
  // Guarded pointers, because a view can be destroyed before its page answers.
  QList<QPointer<QWebEngineView>> views;
  for (QWebEngineView* view : Window()->findChildren<QWebEngineView*>())
  {
    if (view->isVisible() && view->page())
      views.append(view);
  }
  QPointer<driverTestView> self(this);
  // Shared by the cases of no page and no link, as a page may still be loading. 100 retries 200 ms
  // apart take at least 20 s before the step fails.
  const auto retryOrFail = [self, step, href, attempt](const QString& failure) {
    if (!self)
      return;
    if (attempt >= 100)
      return self->Done(step, failure);
    QTimer::singleShot(200, self.data(), [self, step, href, attempt]() {
      if (self)
        self->ClickLink(step, href, attempt + 1);
    });
  };
  if (views.isEmpty())
    return retryOrFail("no shown web page");
  // Where the link is on the page (its centre, scrolled into view): the
  // mouse clicks there, as a user's would (a click from a script is no
  // user's and opens no link of the workbench's own scheme).
  const QString script =
    QString("(function () { var a = Array.from(document.querySelectorAll('a')).find(function (e) {"
            " return e.getAttribute('href') === '%1'; }); if (!a) return ''; a.scrollIntoView({block: 'center'});"
            " var r = a.getBoundingClientRect(); return (r.left + r.width / 2) + ' ' + (r.top + r.height / 2); })()")
      .arg(QString(href).replace('\\', "\\\\").replace('\'', "\\'"));
  // Shared by the callbacks of this attempt and kept alive by them after the method returns; a
  // retry begins with new ones.
  auto answers = std::make_shared<int>(0);
  auto clicked = std::make_shared<bool>(false);
  const int count = views.size();
  for (const QPointer<QWebEngineView>& view : views)
  {
    view->page()->runJavaScript(script,
                                [self, step, retryOrFail, view, answers, clicked, count](const QVariant& result)
                                {
                                  // A found link answers with two numbers, such as "120.5 48"; a
                                  // page without it answers with an empty string, which splits
                                  // into nothing.
                                  const QStringList centre = result.toString().split(' ', Qt::SkipEmptyParts);
                                  // The first page that has the link gets the click; a later
                                  // answer must not click a second one.
                                  if (!*clicked && view && centre.size() == 2)
                                  {
                                    // The web view receives its mouse input through the child
                                    // widget set as its focus proxy, so the click goes there when
                                    // there is one.
                                    QWidget* surface = view->focusProxy() ? view->focusProxy() : view.data();
                                    // The script measures in the page's own units, which the zoom
                                    // factor scales to the widget's: 120.5 at zoom 1.25 becomes
                                    // 150.625, rounded to 151.
                                    const QPoint at(qRound(centre[0].toDouble() * view->zoomFactor()),
                                                    qRound(centre[1].toDouble() * view->zoomFactor()));
                                    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, at);
                                    *clicked = true;
                                  }
                                  // With three views the first two answers end here and the third
                                  // goes on, so Done or the retry happens once per attempt.
                                  if (++*answers != count || !self)
                                    return;
                                  if (*clicked)
                                    self->Done(step, QString());
                                  else
                                    retryOrFail("no shown page has that link");
                                });
  }
}

// Ends a step: prints its result and arranges the next one. A failure changes the printed line but
// not the course of the run.
void driverTestView::Done(const QString& step, const QString& failure, int nextAfterMs)
{
  if (failure.isEmpty())
    std::printf("driver: %s: ok\n", qPrintable(step));
  else
    std::printf("driver: %s: failed: %s\n", qPrintable(step), qPrintable(failure));
  // Output to a pipe or file is buffered, and the next action may end the program, so the line is
  // written out now.
  std::fflush(stdout);
  // A delay of 0 or more is kept as given; a negative one means to go on when the window has
  // settled.
  if (nextAfterMs >= 0)
    QTimer::singleShot(nextAfterMs, this, &driverTestView::RunNext);
  else
    WhenSettled(step, [this]() { RunNext(); });
}

// Makes the driver's view known to the workbench when the plugin starts. As the class has Q_OBJECT
// and is defined in a source file, the generated moc code has to be included at the end of that
// file.
class driverTestPlugin : public orvane::AbstractUICTKPlugin
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_vrex_test_driver")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override
  {
    AbstractUICTKPlugin::start(context);
    // Registers the view under its class name with functions to construct and delete it, so that
    // it can be created from that name alone.
    orvane::ExtensionType::registerType(driverTestView::staticMetaObject.className(),
                                        &orvane::extensionTypeDeleteHelper<driverTestView>,
                                        &orvane::extensionTypeConstructHelper<driverTestView>);
  }
};

#include "driverTestPlugin.moc"
