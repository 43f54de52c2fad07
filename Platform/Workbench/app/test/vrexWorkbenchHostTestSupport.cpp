/*
 * Sets up a started host for widget tests and answers the message boxes that would block them. The
 * answering timer polls through the event loop, which a modal box keeps running, so a box is
 * closed even while the code that opened it waits.
 */
#include "vrexWorkbenchHostTestSupport.h"

#include "crgTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace vrex::hosttest
{
WorkbenchHost::Options TestOptions(bool interactive)
{
  WorkbenchHost::Options options;
  options.pluginPaths = QStringList(HOST_TEST_PLUGIN_DIR);
  options.preferencesFile = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/preferences.xml";
  options.interactive = interactive;
  options.intro = false;
  return options;
}

std::unique_ptr<WorkbenchHost> StartHost(const WorkbenchHost::Options& options)
{
  auto host = std::make_unique<WorkbenchHost>(options);
  host->Start();
  host->ShowWindow();
  QApplication::processEvents();
  return host;
}

std::shared_ptr<MessageBoxRecord> CloseMessageBoxes()
{
  auto record = std::make_shared<MessageBoxRecord>();
  auto* timer = new QTimer(qApp);
  timer->setInterval(20);
  // A shared pointer in the lambda would keep the record alive through its own timer, so the timer
  // would never see the caller let go and stop.
  std::weak_ptr<MessageBoxRecord> weak = record;
  QObject::connect(timer, &QTimer::timeout, timer,
                   [timer, weak]()
                   {
                     const auto record = weak.lock();
                     if (!record)
                     {
                       timer->stop();
                       timer->deleteLater();
                       return;
                     }
                     // One box per tick: of nested boxes the active one is closed first, the one
                     // beneath it at a later tick.
                     if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                     {
                       record->texts.append(box->text());
                       box->done(QMessageBox::Ok);
                     }
                   });
  timer->start();
  return record;
}
} // namespace vrex::hosttest
