#include "vrexWorkbenchBackgroundReads.h"

#include "vrexPlatformDiagnostics.h"
#include "vrexReadCancellation.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QLabel>
#include <QMetaObject>
#include <QProgressDialog>
#include <QScreen>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vrex
{
struct WorkbenchBackgroundReads::Threads
{
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
};

// One read. The steps and the cancellation are shared with its thread; the
// rest is the GUI thread's only.
struct WorkbenchBackgroundReads::Read
{
  std::vector<Step> steps;
  ReadCancellation cancellation;
  // The step whose work runs, and the number of steps whose GUI part has
  // run (or that failed).
  std::size_t current = 0;
  std::size_t finished = 0;
  // The thread has handed over its last step (its future has finished).
  bool ended = false;
  // The read's end has been handled (its caller's ended called).
  bool over = false;
  Ended whenEnded;
  // The watcher of the thread's future, the timer that shows the dialog
  // for a read that lasts, and the dialog; gone once the read is over.
  std::unique_ptr<QFutureWatcher<void>> watcher;
  std::unique_ptr<QTimer> showTimer;
  std::unique_ptr<QProgressDialog> dialog;
};

namespace
{
// The threads of the reads: a pool of their own, with a thread for every
// read that runs (a read that stalls holds up no other), which is never
// destroyed: a read that does not end at once when it is cancelled (its
// work of this program's own on a mount that does not answer) keeps the
// program from ending no more than the window from drawing.
QThreadPool& ReadThreads()
{
  static QThreadPool* const pool = []() {
    auto* threads = new QThreadPool;
    threads->setMaxThreadCount(std::max(threads->maxThreadCount(), 1024));
    return threads;
  }();
  return *pool;
}

// Runs part in the GUI thread, after the events before it.
void InGuiThread(std::function<void()> part)
{
  if (QCoreApplication* application = QCoreApplication::instance())
    QMetaObject::invokeMethod(application, std::move(part), Qt::QueuedConnection);
}

// A label wider than three quarters of the window (a long path) wraps, at
// the path's slashes and hyphens, in a dialog of that width: the dialog
// stays within the window and the screen, and shows the whole path.
void FitIntoWindow(QProgressDialog& dialog)
{
  auto* label = dialog.findChild<QLabel*>();
  if (label == nullptr)
    return;
  const int screen = dialog.screen() ? dialog.screen()->availableGeometry().width() : 1024;
  const QWidget* window = dialog.parentWidget();
  const int widest = std::max(400, std::min(window ? window->width() : screen, screen) * 3 / 4);
  const int margins = 2 * dialog.style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &dialog);
  const bool wrap = label->fontMetrics().horizontalAdvance(label->text()) + margins > widest;
  label->setWordWrap(wrap);
  // Also the dialog's own later fits to its size hint keep that width.
  label->setMaximumWidth(wrap ? widest - margins : QWIDGETSIZE_MAX);
  if (!wrap)
    return;
  // The dialog's other parts (bar, button, spacing) keep their heights.
  const int others = dialog.sizeHint().height() - label->sizeHint().height();
  dialog.resize(widest, label->heightForWidth(widest - margins) + others);
}
} // namespace

// "Reading <file>", with the file's place among several.
void WorkbenchBackgroundReads::ShowProgress(const Read& read)
{
  QProgressDialog* dialog = read.dialog.get();
  if (dialog == nullptr || read.current >= read.steps.size())
    return;
  const QString file = read.steps[read.current].file;
  const int count = static_cast<int>(read.steps.size());
  if (count == 1)
  {
    dialog->setLabelText(QString("Reading %1 ...").arg(file));
    dialog->setRange(0, 0);
  }
  else
  {
    dialog->setLabelText(QString("Reading file %1 of %2: %3 ...").arg(read.current + 1).arg(count).arg(file));
    dialog->setRange(0, count);
    dialog->setValue(static_cast<int>(read.finished));
  }
  FitIntoWindow(*dialog);
}

WorkbenchBackgroundReads::WorkbenchBackgroundReads(QWidget* dialogParent)
  : m_Parent(dialogParent)
  , m_Threads(std::make_shared<Threads>())
{
}

WorkbenchBackgroundReads::~WorkbenchBackgroundReads()
{
  for (const std::shared_ptr<Read>& read : m_Reads)
    read->whenEnded = nullptr;
  CancelAll();
}

void WorkbenchBackgroundReads::Start(const std::vector<Step>& steps, Ended ended)
{
  auto read = std::make_shared<Read>();
  read->steps = steps;
  read->whenEnded = std::move(ended);
  if (m_Closing)
    read->cancellation.Cancel();
  m_Reads.push_back(read);
  SetWaiting(+1);

  {
    std::lock_guard<std::mutex> lock(m_Threads->mutex);
    ++m_Threads->running;
  }
  // The read's end is its future's: what its steps handed over has run
  // before the watcher tells it.
  const std::weak_ptr<Read> weak = read;
  read->watcher.reset(new QFutureWatcher<void>);
  QObject::connect(read->watcher.get(), &QFutureWatcher<void>::finished,
                   [this, weak]()
                   {
                     if (const std::shared_ptr<Read> ending = weak.lock())
                     {
                       ending->ended = true;
                       OnReadEnded(ending);
                     }
                   });
  read->watcher->setFuture(QtConcurrent::run(
    &ReadThreads(),
    [read, threads = m_Threads]()
    {
      {
        const ReadCancellation::Scope scope(read->cancellation);
        for (std::size_t i = 0; i < read->steps.size() && !read->cancellation.IsCancelled(); ++i)
        {
          InGuiThread(
            [read, i]()
            {
              read->current = i;
              ShowProgress(*read);
            });
          GuiPart part;
          try
          {
            part = read->steps[i].work();
          }
          catch (...)
          {
            // The work reports its own failures; what escapes it loads nothing.
          }
          InGuiThread(
            [read, i, part]()
            {
              if (read->cancellation.IsCancelled())
                return;
              if (part)
                part();
              read->finished = i + 1;
            });
        }
      }
      std::lock_guard<std::mutex> lock(threads->mutex);
      --threads->running;
      threads->ended.notify_all();
    }));

  // The dialog comes only for a read that lasts: most reads end before it.
  read->showTimer.reset(new QTimer);
  read->showTimer->setSingleShot(true);
  QObject::connect(read->showTimer.get(), &QTimer::timeout,
                   [this, weak]()
                   {
                     if (const std::shared_ptr<Read> shown = weak.lock())
                       ShowDialog(shown);
                   });
  read->showTimer->start(ShowAfterMs);
  if (read->cancellation.IsCancelled())
    OnReadEnded(read);
}

void WorkbenchBackgroundReads::ShowDialog(const std::shared_ptr<Read>& read)
{
  if (read->over || read->ended || read->cancellation.IsCancelled())
    return;
  read->dialog.reset(new QProgressDialog(m_Parent));
  QProgressDialog* dialog = read->dialog.get();
  dialog->setObjectName(DialogName);
  dialog->setWindowTitle("Reading");
  dialog->setWindowModality(Qt::NonModal);
  dialog->setAutoReset(false);
  dialog->setAutoClose(false);
  dialog->setMinimumDuration(0);
  dialog->setCancelButtonText("Cancel");
  const std::weak_ptr<Read> weak = read;
  QObject::connect(dialog, &QProgressDialog::canceled,
                   [this, weak]()
                   {
                     if (const std::shared_ptr<Read> cancelled = weak.lock())
                     {
                       cancelled->cancellation.Cancel();
                       OnReadEnded(cancelled);
                     }
                   });
  ShowProgress(*read);
  dialog->show();
}

// The read's end, once: its thread's future has finished, or it was
// cancelled (the thread then ends on its own and hands over nothing more).
void WorkbenchBackgroundReads::OnReadEnded(const std::shared_ptr<Read>& read)
{
  if (read->over)
    return;
  read->over = true;
  m_Reads.erase(std::remove(m_Reads.begin(), m_Reads.end(), read), m_Reads.end());
  SetWaiting(-1);
  if (!read->ended)
    read->cancellation.Cancel();
  // The watcher, timer or dialog may be the sender of the signal handled
  // here: they go once it has returned, and tell nothing more meanwhile.
  if (read->showTimer)
    read->showTimer->stop();
  if (read->dialog)
    read->dialog->hide();
  for (QObject* part : std::initializer_list<QObject*>{ read->watcher.release(), read->showTimer.release(),
                                                         read->dialog.release() })
    if (part != nullptr)
    {
      part->disconnect();
      part->deleteLater();
    }

  QStringList cancelled;
  for (std::size_t i = read->finished; i < read->steps.size(); ++i)
  {
    cancelled.append(read->steps[i].file);
    platform::Diagnostics::Info("the read of " + read->steps[i].file.toStdString() +
                                " was cancelled: nothing of it is loaded");
  }
  Ended ended;
  std::swap(ended, read->whenEnded);
  if (ended)
    ended(cancelled);
}

void WorkbenchBackgroundReads::SetWaiting(int change)
{
  m_Waiting += change;
  if (m_Parent)
    m_Parent->setProperty(ReadingProperty, m_Waiting > 0);
}

void WorkbenchBackgroundReads::CancelAll()
{
  m_Closing = true;
  // Each read's end may start another read (which is cancelled at once).
  const std::vector<std::shared_ptr<Read>> reads = m_Reads;
  for (const std::shared_ptr<Read>& read : reads)
  {
    read->cancellation.Cancel();
    OnReadEnded(read);
  }
}

bool WorkbenchBackgroundReads::WaitForThreads(int ms)
{
  std::unique_lock<std::mutex> lock(m_Threads->mutex);
  return m_Threads->ended.wait_for(lock, std::chrono::milliseconds(ms), [this]() { return m_Threads->running == 0; });
}
} // namespace vrex
