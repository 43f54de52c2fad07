#include "QvrexWorkbenchApplication.h"
#include "vrexWorkbenchCommandLine.h"
#include "vrexWorkbenchHost.h"

#include <QDir>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace
{
void setDefaultEnvironment(const char* name, const char* value)
{
  // An overwrite flag of 0 keeps what the caller's environment says.
  ::setenv(name, value, 0);
}

bool hasDisplay()
{
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && *platform != '\0')
    return true; // the caller chose the platform (offscreen, say)
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}
} // namespace

int main(int argc, char** argv)
{
  // The options that decide how the application starts are looked for in
  // the raw arguments; the rest is parsed once QApplication removed its own.
  QStringList rawArguments;
  for (int i = 1; i < argc; ++i)
    rawArguments.append(QString::fromLocal8Bit(argv[i]));
  if (rawArguments.contains("--help"))
  {
    std::fputs(qPrintable(vrex::WorkbenchCommandLine::UsageText()), stdout);
    return 0;
  }
  if (!hasDisplay())
  {
    // Listing needs no window; anything else would end in Qt's abort.
    if (!rawArguments.contains("--list-plugins") && !rawArguments.contains("--list-views"))
    {
      std::fputs("VrexWorkbench: there is no display (DISPLAY is not set). Run it on a desktop, headless under\n"
                 "\"xvfb-run -a\" (scripts/run.sh --screenshot FILE does so), or with QT_QPA_PLATFORM=offscreen.\n",
                 stderr);
      return 1;
    }
    setDefaultEnvironment("QT_QPA_PLATFORM", "offscreen");
  }

  // VTK's render windows and the web views of the intro and chart plug-ins
  // share one process: the GL format and context sharing precede the application.
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (::geteuid() == 0)
  {
    // Qt WebEngine refuses to start as root with its sandbox on.
    setDefaultEnvironment("QTWEBENGINE_DISABLE_SANDBOX", "1");
    setDefaultEnvironment("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu --disable-dev-shm-usage");
  }

  QvrexWorkbenchApplication application(argc, argv);
  QCoreApplication::setApplicationName("VrexWorkbench");
  vrex::WorkbenchCommandLine commandLine;
  QString error;
  if (!commandLine.Parse(QCoreApplication::arguments().mid(1), &error))
  {
    std::fprintf(stderr, "VrexWorkbench: %s\n\n%s", qPrintable(error),
                 qPrintable(vrex::WorkbenchCommandLine::UsageText()));
    return 2;
  }

  vrex::WorkbenchHost::Options options;
  const char* pluginPathVariable = std::getenv("VREX_PLUGIN_PATH");
  options.pluginPaths = commandLine.PluginSearchPaths(QCoreApplication::applicationDirPath(),
                                                      QString::fromLocal8Bit(pluginPathVariable ? pluginPathVariable : ""));
  options.preferencesFile = commandLine.preferencesFile;
  options.intro = !commandLine.noIntro;
  options.openViews = commandLine.openViews;
  options.openEditor = commandLine.openEditor;
  const bool screenshot = !commandLine.screenshotFile.isEmpty();
  const bool listing = commandLine.listPlugins || commandLine.listViews;
  options.interactive = !screenshot && !listing;
  options.logToConsole = !options.interactive;
  options.widgetDumpFile = commandLine.widgetDumpFile;

  vrex::WorkbenchHost host(options);
  host.Start();
  if (listing)
  {
    if (commandLine.listPlugins)
      std::fputs(host.DescribePlugins().toUtf8().constData(), stdout);
    if (commandLine.listViews)
      std::fputs(host.DescribeViews().toUtf8().constData(), stdout);
    return 0;
  }

  // The files load with the window up, its events handled while they are
  // read; a Quit meanwhile ends their reads and the program.
  host.ShowWindow();
  // Only the failures are kept: the nodes are the data storage's, and an
  // image removed from the Data Manager is freed, as an opened one is. The
  // selection and the screenshot follow the end of the read, in the event
  // loop below.
  QStringList loadErrors;
  QStringList notSelected;
  int exitCode = 0;
  host.OpenFiles(commandLine.files, commandLine.segmentationFiles,
                 [&](const vrex::WorkbenchFileIO::LoadResult& loaded)
                 {
                   loadErrors = loaded.errors;
                   if (host.IsQuitting())
                     return;
                   if (!commandLine.selectNames.isEmpty())
                     notSelected = host.SelectNodes(commandLine.selectNames);
                   if (screenshot)
                     host.ScreenshotWhenRendered(commandLine.screenshotFile, commandLine.quitAfterMs,
                                                 [&exitCode, &loadErrors, &notSelected](bool written)
                                                 {
                                                   exitCode = written && loadErrors.isEmpty() && notSelected.isEmpty()
                                                                ? 0
                                                                : 1;
                                                   QCoreApplication::exit(exitCode);
                                                 });
                 });
  const int result = host.IsQuitting() ? 0 : application.exec();
  host.Shutdown();
  const int code = screenshot ? exitCode : result;
  if (host.HasAbandonedJobs())
  {
    // Jobs still run in libraries and on data the destructors would free.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
  }
  return code;
}
