#ifndef QVREXSTYLEMANAGER_H
#define QVREXSTYLEMANAGER_H

#include "vrexQtWidgetsExports.h"

#include <QIcon>
#include <QString>

// Icons that follow the application's palette. GUI thread only.
class VREXQTWIDGETS_EXPORT QvrexStyleManager
{
public:
  // The SVG at resourcePath (for example ":/Qvrex/hourglass-half-solid.svg")
  // drawn in the palette's text colour: every painted pixel takes that
  // colour and keeps its opacity. A null icon when the SVG cannot be read.
  static QIcon ThemeIcon(const QString& resourcePath);
};

#endif
