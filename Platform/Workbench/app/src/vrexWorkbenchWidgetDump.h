#ifndef VREXWORKBENCHWIDGETDUMP_H
#define VREXWORKBENCHWIDGETDUMP_H

#include <QSize>
#include <QString>

#include <string>

class QMainWindow;

namespace vrex
{
// The JSON description of a screenshot of window: "screenshot" (the PNG's
// path), "size" ([width, height] of the PNG) and "widgets", one object per
// shown widget of the window and its docks in tree order, with its class,
// object name, path of object names, the id of the part that holds it, the
// dock that holds it, whether it is enabled, its shown rectangle in the
// PNG's pixels (pixelRatio pixels per widget unit) and its content (texts,
// check states, values, current items, and the shown rows of item views).
// GUI thread.
std::string DescribeWidgets(const QMainWindow* window, const QString& screenshot, const QSize& size,
                            double pixelRatio);
} // namespace vrex

#endif
