#ifndef VREXWORKBENCHCOMMANDLINE_H
#define VREXWORKBENCHCOMMANDLINE_H

#include "vrexWorkbenchHostExports.h"

#include <QString>
#include <QStringList>

namespace vrex
{
// The command line of the workbench program:
//   VrexWorkbench [files...] [--segmentation FILE]... [--plugin-path DIR]... [--no-intro]
//                 [--open-view ID]... [--open-editor ID] [--preferences FILE]
//                 [--select NAME]... [--screenshot FILE [--quit-after MS]
//                 [--dump-widgets FILE]] [--list-plugins] [--list-views] [--help]
// Options also take the "--option=value" form. Everything that is not an
// option is a file to load; "--" ends the options.
struct VREXWORKBENCHHOST_EXPORT WorkbenchCommandLine
{
  QStringList files;
  // Files loaded as segmentations (masks): --segmentation FILE.
  QStringList segmentationFiles;
  // Only those given with --plugin-path.
  QStringList pluginPaths;
  bool noIntro = false;
  QStringList openViews;
  QString openEditor;
  QString preferencesFile;
  // Names of nodes whose rows the data manager selects once the files are loaded.
  QStringList selectNames;
  QString screenshotFile;
  // With a screenshot: the JSON description of the shown widgets.
  QString widgetDumpFile;
  // How long a screenshot run waits for the windows to render at most.
  int quitAfterMs = 5000;
  bool listPlugins = false;
  bool listViews = false;
  bool help = false;

  // Parses the arguments after the program name. False, with the reason in
  // error, for an unknown option, a missing value, a bad number or
  // --dump-widgets without --screenshot.
  bool Parse(const QStringList& arguments, QString* error);

  // Where the plug-ins are looked for: the --plugin-path folders, then those
  // of pluginPathVariable (":"-separated, the value of VREX_PLUGIN_PATH);
  // when neither names one, <programDirectory>/../lib/plugins.
  QStringList PluginSearchPaths(const QString& programDirectory, const QString& pluginPathVariable) const;

  static QString UsageText();
};
} // namespace vrex

#endif
