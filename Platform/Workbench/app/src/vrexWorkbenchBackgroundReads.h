#ifndef VREXWORKBENCHBACKGROUNDREADS_H
#define VREXWORKBENCHBACKGROUNDREADS_H

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace vrex
{
// The workbench's reads of files (File > Open, scenes, the files of the
// command line), each in a thread of its own while the GUI thread goes on
// handling its events: the window draws and takes input while a reader
// process works or stalls. A read that takes longer than ShowAfterMs shows a
// progress dialog that names the file being read; its Cancel ends the read
// (the reader process is killed, see vrexReadCancellation.h) and loads
// nothing of that file nor of the read's files after it, which the log
// names. The data storage is touched in the GUI thread only: the work of
// each file, in the read's thread (the read and whatever else goes over its
// voxels), hands what it made to a part that runs in the GUI thread, unless
// the read was cancelled meanwhile. GUI thread.
class WorkbenchBackgroundReads
{
public:
  static constexpr int ShowAfterMs = 1000;
  static constexpr const char* DialogName = "org.vrex.workbench.reading";
  // The dialog parent's property that is true while a read runs.
  static constexpr const char* ReadingProperty = "vrexReading";

  // What the GUI thread does with what the work of a file read.
  using GuiPart = std::function<void()>;
  struct Step
  {
    QString file;
    // In the read's thread; touches no data storage, nor a node in one.
    std::function<GuiPart()> work;
  };

  explicit WorkbenchBackgroundReads(QWidget* dialogParent);
  // Cancels the reads that still run; their ended is not called.
  ~WorkbenchBackgroundReads();

  // Called once in the GUI thread when a read has ended: all its steps have
  // run, or it was cancelled (its dialog's Cancel, CancelAll). Gets the
  // files whose read was cancelled.
  using Ended = std::function<void(const QStringList& cancelled)>;
  // Starts the steps one after another in a thread of their own and returns
  // at once; the GUI part of each runs as soon as its work has ended, and
  // ended when the read has ended (a read started after CancelAll ends,
  // cancelled, before Start returns).
  void Start(const std::vector<Step>& steps, Ended ended);
  // Cancels every read that runs and every read that starts from now on
  // (the program quits).
  void CancelAll();
  // Whether every read's thread has ended, waiting up to ms for them.
  bool WaitForThreads(int ms);

private:
  struct Read;
  struct Threads;
  static void ShowProgress(const Read& read);
  void ShowDialog(const std::shared_ptr<Read>& read);
  void OnReadEnded(const std::shared_ptr<Read>& read);
  void SetWaiting(int change);
  QPointer<QWidget> m_Parent;
  std::vector<std::shared_ptr<Read>> m_Reads;
  std::shared_ptr<Threads> m_Threads;
  bool m_Closing = false;
  int m_Waiting = 0;
};
} // namespace vrex

#endif
