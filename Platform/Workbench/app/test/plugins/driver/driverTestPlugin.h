#ifndef DRIVERTESTPLUGIN_H
#define DRIVERTESTPLUGIN_H

#include "orvaneQtViewPart.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QMainWindow;
class QSemaphore;
class QTimer;

// Does in the real program what a user does with the window, one step after
// the other, as the variable VREX_TEST_DRIVER_STEPS lists them
// (";"-separated, each a verb and its argument):
//   float DOCK        the dock of that object name floats
//   close DOCK        the dock's close button
//   trigger ACTION    the menu item of that object name (queued, as a click)
//   close-tab TEXT    the close button of the editor tab of that title
//   close-window      the main window's close button (queued, as a click)
//   click-link HREF   a mouse click on the link of that target in a shown page
//   wait MS           nothing for MS milliseconds
//   click NAME        a click on the enabled button of that object name
//   choose NAME TEXT  the item TEXT of the combo box of that object name
//   type NAME TEXT    TEXT into the line edit of that object name, then Enter
//   untick TEXT       the box of the row TEXT of a tree (the data manager's)
//                     is unticked
//   wait-text NAME TEXT  until the text edit or label of that object name
//                     shows TEXT (a minute at most)
//   wait-reading      until the program reads files (a minute at most)
//   watch-gaps        from now on the ticks of a 10 ms timer are watched
//   report-gaps       prints "driver: longest gap N ms, ended T ms after
//                     watch-gaps": the longest time between two of those
//                     ticks (the longest the window did not answer), and
//                     when it ended
//   key-in NAME KEYS  KEYS typed into the shown window (a dialog) of that
//                     object name, once it has the focus (10 s at most for
//                     it to show); reported before, as the key may end the
//                     program
//   remove TEXT       the row TEXT of a tree (the data manager's) selected,
//                     then the tree's Remove
//   report-mapped     prints "driver: reader memory N bytes": what the
//                     program maps of the memory of the reader processes
//                     (the pixels of the images they gave it)
//   wait-mapped BYTES until the program maps at least BYTES of it (a minute
//                     at most)
//   wait-unmapped     until the program maps none of it (10 s at most)
//   press TEXT        a click on the button TEXT of the open modal dialog
//                     (a message box, say), once it is open; a message
//                     box's text is printed first ("driver: dialog: TEXT")
//   show-every-view   every view of Window > Show View but the test
//                     plug-ins' (a click on each entry), then prints
//                     "driver: views shown N"
//   check-every-view  each view of Window > Show View but the test
//                     plug-ins' in turn: Reset perspective, the view's
//                     entry, then "driver: view ID dock H needs P has V
//                     shown S buttons N outside M NAMES" (the dock's height,
//                     the view's preferred height and the height it is
//                     shown in, 1 when it is not behind another tab, its
//                     shown push buttons and those not wholly in sight
//                     unscrolled), and its dock
//                     is closed unless it was open before; a picture of the
//                     window each into VREX_TEST_SCREENSHOT_DIR when set;
//                     "driver: views checked" at the end
//   check-open-views  each shown docked view in turn (by name): its tab
//                     chosen, then "driver: open view ID has H front S
//                     buttons N cut M NAMES" (the height it is shown in, 1
//                     when it is in front, its shown push buttons, and
//                     those buttons and its first field that a scroll
//                     area, page or dock around them cuts); "driver: open
//                     views checked N" at the end
//   report-layout     prints "driver: layout window W H", then for each
//                     shown dock by name "driver: layout dock ID area A
//                     floating F at X Y W H front S tabs IDS" (its area,
//                     geometry, 1 when some of it is in sight, the docks
//                     it shares tabs with or "-")
//   report-window     prints "driver: window W H frame X Y W H available
//                     X Y W H docks N": the main window's size, its frame
//                     and its screen's available geometry in screen
//                     coordinates, and the number of docks not hidden
//   mxn-layout R C    the MxN display's R x C layout, set as the layout
//                     tool bar sets it
//   mxn-load FILE     the MxN display's layout of that JSON file, loaded as
//                     the layout tool bar loads it
//                     (both wait until every window has drawn, at most 10
//                     min, then print "driver: mxn N windows drawn in T ms
//                     cpu C ms rss M MB peak P MB anon A MB": wall and
//                     process CPU time from the change to the last window
//                     drawn, the process's resident, peak resident and
//                     anonymous (heap) resident memory)
//   settle            nothing (the next step waits for the window to settle,
//                     as after every step)
// The first step runs once the window has settled, and each next one once
// it has settled again after the step before (see WhenSettled): a window
// that does not settle within 30 s fails the step ("driver: STEP: failed:
// the window did not settle within 30 s (WHY)"), and the steps go on.
// Each step prints "driver: STEP: ok" or "driver: STEP: failed: REASON" to
// standard output. While steps are left a job of the global thread pool
// waits, so that a screenshot run waits for them too; the label
// "driverState" reads "done" after the last. GUI thread only.
class driverTestView : public orvane::QtViewPart
{
  Q_OBJECT

public:
  driverTestView();
  ~driverTestView() override;
  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override {}

private:
  void RunNext();
  // Prints the outcome of the current step and runs the next one once the
  // window has settled (see WhenSettled), or after nextAfterMs when that is
  // given (the step "wait").
  void Done(const QString& step, const QString& failure, int nextAfterMs = -1);
  // Calls then once the main window has settled: shown and exposed, every
  // render window drawn (not waiting for a frame), and for SettledPolls
  // looks in a row no widget of the program got a layout event (layout
  // request, resize, move, show, hide) and the window's size and its
  // docks' places stayed. When it has not settled within SettleLimitMs,
  // "driver: STEP: failed: the window did not settle ..." is printed and
  // then called all the same.
  void WhenSettled(const QString& step, const std::function<void()>& then);
  struct SettleState
  {
    QElapsedTimer since;
    int quietPolls = 0;
    quint64 events = ~quint64(0);
    QString signature;
  };
  void PollSettled(const QString& step, const std::function<void()>& then, const std::shared_ptr<SettleState>& state);
  // Why the window has not settled yet, apart from its layout; empty when
  // nothing else is left.
  QString Unsettled() const;
  QMainWindow* Window() const;
  // A page still loading may not have the link yet: the click is tried
  // again, every 200 ms for up to 20 s, before the step fails.
  void ClickLink(const QString& step, const QString& href, int attempt = 0);
  // The MxN layout steps: change, then wait for the drawing.
  void ChangeMxNLayout(const QString& step, const QString& verb, const QString& argument);
  void ReportMxNWhenDrawn(const QString& step, qint64 startMs, double startCpuMs, int attempt);
  // Clicks the button once the modal dialog is open (tried for 10 s).
  void Press(const QString& step, const QString& text, int attempt = 0);
  // Types keys into the window of that name once it is shown (10 s at most).
  void KeyIn(const QString& step, const QString& name, const QString& keys, int attempt = 0);
  void CheckViews(const QString& step, QStringList ids);
  void CheckOpenViews(const QString& step);
  void WaitText(const QString& step, const QString& name, const QString& text);
  // Done once met(the main window) holds, looked at every 100 ms for
  // limitMs at most; failure otherwise.
  void WaitUntil(const QString& step, const std::function<bool(QMainWindow*)>& met, const QString& failure,
                 int limitMs = 60000, int attempt = 0);

  QPointer<QLabel> m_State;
  QStringList m_Steps;
  // Steps wait for the reads of files (see RunNext).
  bool m_WaitForReads = true;
  // The event loop's gaps since "watch-gaps".
  QPointer<QTimer> m_GapTimer;
  QElapsedTimer m_GapClock;
  qint64 m_LastTick = 0;
  qint64 m_LongestGap = 0;
  qint64 m_LongestGapEnd = 0;
  // Released when the steps are done (or the view goes): ends the pool job.
  std::shared_ptr<QSemaphore> m_Running;
};

#endif
