/*
 * Makes icons from SVG resources that follow the application's palette. ThemeIcon checks the
 * resource once and wraps it in an engine that keeps just the path; the engine loads and colours
 * the drawing anew at each pixmap request, so the colour is that of the palette at that moment.
 */
#include "QvrexStyleManager.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

namespace
{
// Renders the SVG at each requested size and mode in the palette's text
// colour (disabled: the disabled text colour).
class ThemeIconEngine : public QIconEngine
{
public:
  explicit ThemeIconEngine(const QString& path)
    : m_Path(path)
  {
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
  {
    painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
  {
    QSvgRenderer renderer(m_Path);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // An empty size gives an image that cannot be painted on.
    if (!renderer.isValid() || size.isEmpty())
      return QPixmap::fromImage(image);
    QPainter painter(&image);
    renderer.render(&painter);
    // SourceIn keeps the alpha already drawn and replaces the colour, so the fill tints the shape
    // and the background stays transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    const QPalette palette = QApplication::palette();
    painter.fillRect(image.rect(), palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                                                 QPalette::WindowText));
    painter.end();
    return QPixmap::fromImage(image);
  }

  QIconEngine* clone() const override { return new ThemeIconEngine(m_Path); }

private:
  QString m_Path;
};
} // namespace

QIcon QvrexStyleManager::ThemeIcon(const QString& resourcePath)
{
  if (!QSvgRenderer(resourcePath).isValid())
    return QIcon();
  // The QIcon takes ownership of the engine.
  return QIcon(new ThemeIconEngine(resourcePath));
}
