#ifndef CTKPLUGINMANIFEST_H
#define CTKPLUGINMANIFEST_H

#include "ctkPluginFrameworkExport.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// The headers of a plug-in manifest: "Key: value" lines; a line that starts
// with a blank continues the previous value (the blank is dropped). Blank
// lines are ignored.
class CTK_PLUGINFW_EXPORT ctkPluginManifest
{
public:
  // False (with the line number and reason in error) for a line that is
  // neither a header nor a continuation, or a header without a key.
  static bool parse(const QByteArray& text, QHash<QString, QString>& headers, QString* error = nullptr);
  // A comma-separated list of symbolic names ("Require-Plugin"); blanks
  // around names and empty items are ignored.
  static QStringList splitNames(const QString& value);
};

#endif
