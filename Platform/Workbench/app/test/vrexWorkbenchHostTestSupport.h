#ifndef VREXWORKBENCHHOSTTESTSUPPORT_H
#define VREXWORKBENCHHOSTTESTSUPPORT_H

#include "vrexWorkbenchHost.h"
#include "vrexWorkbenchReadWait.h"

#include <vrexViewTestSupport.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace vrex::hosttest
{
// The Colin27 head of mricron-data.
inline const char* const HeadImage = "/usr/share/mricron/templates/ch2.nii.gz";

// Options of a host on the test plug-in folder, with its preferences in the
// test's temporary directory.
WorkbenchHost::Options TestOptions(bool interactive = false);

// A started host with its window shown (views and editors open for real).
std::unique_ptr<WorkbenchHost> StartHost(const WorkbenchHost::Options& options);

// The text of the message boxes answered by CloseMessageBoxes.
struct MessageBoxRecord
{
  QStringList texts;
};
// Closes every message box that opens while the record lives, keeping its text.
std::shared_ptr<MessageBoxRecord> CloseMessageBoxes();
} // namespace vrex::hosttest

#endif
