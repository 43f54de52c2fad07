/*
 * Turns the program's arguments into the fields of a WorkbenchCommandLine and derives the plug-in
 * search folders from them. Parse walks the arguments once from left to right and writes each one
 * straight into its field, without clearing what the field held before. PluginSearchPaths reads
 * the folders Parse stored, so the command line counts there only once Parse has run. The usage
 * text uses neither: an option added to Parse has to be described there by hand.
 */
#include "vrexWorkbenchCommandLine.h"

#include <QDir>

namespace vrex
{
// Stops at the first argument it cannot take and returns false; fields set by earlier arguments
// keep their values, so the object is then only partly filled. Repeatable options add up in the
// order given, while a single-valued one keeps its last value: "--preferences a --preferences b"
// leaves b. That --dump-widgets has its --screenshot is checked after the loop, so the two may
// come in either order.
bool WorkbenchCommandLine::Parse(const QStringList& arguments, QString* error)
{
  // Its result is always false, so a refusal can be reported and returned in one statement.
  auto fail = [error](const QString& text)
  {
    if (error != nullptr)
      *error = text;
    return false;
  };

  bool optionsEnded = false;
  // Counts by index because takeValue moves i past a value it takes from the next argument.
  for (int i = 0; i < arguments.size(); ++i)
  {
    const QString& argument = arguments[i];
    // One dash makes no option: "-x" is a file. After a bare "--" even "--help" is one.
    if (optionsEnded || !argument.startsWith("--"))
    {
      files.append(argument);
      continue;
    }
    if (argument == "--")
    {
      optionsEnded = true;
      continue;
    }

    QString name = argument;
    QString value;
    bool hasInlineValue = false;
    // Splits at the first equals sign, so a value may hold more of them: "--select=a=b" gives the
    // name "--select" and the value "a=b".
    const int equals = argument.indexOf('=');
    if (equals > 0)
    {
      name = argument.left(equals);
      value = argument.mid(equals + 1);
      hasInlineValue = true;
    }

    // Options with a value take it inline or from the next argument.
    auto takeValue = [&]() -> bool
    {
      // An inline value counts even when empty, so "--select=" does not swallow the next argument;
      // the check for an empty value refuses it.
      if (hasInlineValue)
        return true;
      if (i + 1 >= arguments.size())
        return false;
      // Taken whatever it looks like: "--screenshot --help" writes to a file named "--help".
      value = arguments[++i];
      return true;
    };
    auto flag = [&](bool& target)
    {
      if (hasInlineValue)
        return fail(QString("the option %1 takes no value").arg(name));
      target = true;
      return true;
    };

    if (name == "--no-intro")
    {
      if (!flag(noIntro))
        return false;
    }
    else if (name == "--list-plugins")
    {
      if (!flag(listPlugins))
        return false;
    }
    else if (name == "--list-views")
    {
      if (!flag(listViews))
        return false;
    }
    else if (name == "--help")
    {
      if (!flag(help))
        return false;
    }
    else if (name == "--plugin-path" || name == "--open-view" || name == "--open-editor" ||
             name == "--preferences" || name == "--screenshot" || name == "--quit-after" || name == "--select" ||
             name == "--dump-widgets" || name == "--segmentation")
    {
      // takeValue has to run first, as it fills the value tested after it.
      if (!takeValue() || value.isEmpty())
        return fail(QString("the option %1 needs a value").arg(name));
      if (name == "--plugin-path")
        pluginPaths.append(value);
      else if (name == "--open-view")
        openViews.append(value);
      else if (name == "--open-editor")
        openEditor = value;
      else if (name == "--preferences")
        preferencesFile = value;
      else if (name == "--screenshot")
        screenshotFile = value;
      else if (name == "--select")
        selectNames.append(value);
      else if (name == "--segmentation")
        segmentationFiles.append(value);
      else if (name == "--dump-widgets")
        widgetDumpFile = value;
      else
      {
        // Reached by --quit-after alone; a name added to the outer condition without a branch of
        // its own would be read as a number here. Zero passes, while "5s" or a number beyond the
        // range of int is refused.
        bool ok = false;
        const int ms = value.toInt(&ok);
        if (!ok || ms < 0)
          return fail(QString("--quit-after needs a number of milliseconds, not '%1'").arg(value));
        quitAfterMs = ms;
      }
    }
    else
    {
      return fail(QString("unknown option %1").arg(name));
    }
  }
  // The widgets are described as the screenshot shows them.
  if (!widgetDumpFile.isEmpty() && screenshotFile.isEmpty())
    return fail("the option --dump-widgets needs --screenshot");
  return true;
}

// Folders of the command line come before those of the variable: with "/a" given and the variable
// "/b::/a", the result is "/a", "/b".
QStringList WorkbenchCommandLine::PluginSearchPaths(const QString& programDirectory,
                                                    const QString& pluginPathVariable) const
{
  QStringList paths = pluginPaths;
  for (const QString& path : pluginPathVariable.split(':', Qt::SkipEmptyParts))
    paths.append(path);
  // Looks at both sources together, so a variable holding only colons still leads to the default.
  // For the program folder "/opt/x/bin" that is "/opt/x/lib/plugins".
  if (paths.isEmpty())
    paths.append(QDir::cleanPath(programDirectory + "/../lib/plugins"));
  // Keeps the first of equal strings; "/a" and "/a/" count as different.
  paths.removeDuplicates();
  return paths;
}

QString WorkbenchCommandLine::UsageText()
{
  return QStringLiteral(
    "Usage: VrexWorkbench [files...] [options]\n"
    "\n"
    "The workbench: loads the given image and data files into the data storage,\n"
    "starts every plug-in it finds and shows the data in the standard display.\n"
    "\n"
    "Options:\n"
    "  --segmentation FILE   load FILE as a segmentation (repeatable): a binary mask\n"
    "                        or an integer label image (NIfTI, NRRD, ...) becomes a\n"
    "                        segmentation with one label per non-zero value, which\n"
    "                        the views offer as a mask\n"
    "  --plugin-path DIR     look for plug-ins in DIR (repeatable), with the\n"
    "                        \":\"-separated folders of the variable VREX_PLUGIN_PATH;\n"
    "                        without either, in <program folder>/../lib/plugins (a\n"
    "                        folder given replaces it: name it too to keep its\n"
    "                        plug-ins)\n"
    "  --no-intro            do not show the intro\n"
    "  --open-view ID        open the view ID after start-up (repeatable); --list-views\n"
    "                        prints the ids\n"
    "  --open-editor ID      open the editor ID on the data storage\n"
    "  --preferences FILE    keep the preferences in FILE\n"
    "  --select NAME         select the nodes named NAME in the data manager once\n"
    "                        the files are loaded (repeatable; all given names\n"
    "                        form one selection)\n"
    "  --screenshot FILE     once the workbench is idle (no job running, web pages\n"
    "                        loaded, the windows rendered), write the main window\n"
    "                        as a PNG to FILE and quit\n"
    "  --quit-after MS       with --screenshot: wait at most MS milliseconds for\n"
    "                        that (default 5000), then write the PNG anyway\n"
    "  --dump-widgets FILE   with --screenshot: also write every shown widget (class,\n"
    "                        path, part, dock, geometry in the PNG, content) as JSON\n"
    "                        to FILE\n"
    "  --list-plugins        print every plug-in with its state and problems, then quit\n"
    "  --list-views          print the id, name and category of every view of the\n"
    "                        started plug-ins (the ids --open-view takes), then quit\n"
    "  --help                print this text\n"
    "\n"
    "The exit code is 0 after a normal run; with --screenshot it is not 0 when\n"
    "the PNG or the widget description cannot be written, a file of the command\n"
    "line failed to load or a name of --select is no node's. Usage errors exit\n"
    "with 2.\n");
}
} // namespace vrex
