#ifndef VREXWIDGETDUMPTESTSUPPORT_H
#define VREXWIDGETDUMPTESTSUPPORT_H

// Reading what a screenshot run of the workbench program leaves behind
// ("--screenshot FILE --dump-widgets FILE"): the widgets of the dump, read
// with Qt's JSON parser, and the PNG's pixels inside a widget's rectangle.
// Header only; Qt Core and Gui.

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QSet>
#include <QString>

namespace vrex::testing
{
  /** The "widgets" of the dump; empty when it cannot be read or parsed. */
  inline QJsonArray ReadWidgetDump(const QString& path)
  {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
      return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("widgets").toArray();
  }

  /** The first dumped widget of that object name (empty when none is). */
  inline QJsonObject FindDumpedWidget(const QJsonArray& widgets, const QString& objectName)
  {
    for (const auto& widget : widgets)
    {
      if (widget.toObject().value("objectName").toString() == objectName)
        return widget.toObject();
    }
    return {};
  }

  /** The widget's rectangle in the PNG's pixels. */
  inline QRect DumpedGeometry(const QJsonObject& widget)
  {
    const QJsonArray g = widget.value("geometry").toArray();
    return g.size() == 4 ? QRect(g[0].toInt(), g[1].toInt(), g[2].toInt(), g[3].toInt()) : QRect();
  }

  /** The number of different colours of the picture inside the rectangle. */
  inline int CountColours(const QImage& image, const QRect& rect)
  {
    QSet<QRgb> colours;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      for (int x = inside.left(); x <= inside.right(); ++x)
        colours.insert(image.pixel(x, y));
    return colours.size();
  }
}

#endif
