// Qt WebEngine on the virtual display of the xvfb tests, as root too (the
// test main and the xvfb run give it what it needs): a page is loaded, drawn
// and read back with GrabAsShown; and a GL widget's frame is drawn into the
// grab of its window.
#include "vrexViewTestSupport.h"

#include <gtest/gtest.h>

#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace
{
using namespace vrex::testing;

const QColor Block(0xff, 0x00, 0xff);
const QRect BlockRect(20, 20, 160, 100);  // in the page's pixels
const QRect TextRect(220, 20, 300, 100); // beside the block

// The share of the rectangle's pixels that have the colour (within a
// tolerance), and the share of dark pixels.
double ShareOf(const QImage& image, const QRect& rect, const std::function<bool(QRgb)>& test)
{
  int count = 0;
  int total = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
    {
      ++total;
      if (image.rect().contains(x, y) && test(image.pixel(x, y)))
        ++count;
    }
  return total > 0 ? double(count) / total : 0.0;
}

bool Near(QRgb pixel, const QColor& colour)
{
  return std::abs(qRed(pixel) - colour.red()) < 8 && std::abs(qGreen(pixel) - colour.green()) < 8 &&
         std::abs(qBlue(pixel) - colour.blue()) < 8;
}

bool Dark(QRgb pixel) { return qGray(pixel) < 96; }

TEST(WebEngineSmoke, APageIsDrawnAndReadBack)
{
  QWebEngineView view;
  view.resize(640, 200);
  view.show();
  QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
  view.setHtml(QString("<html><body style='margin:0;background:#ffffff'>"
                       "<div style='position:absolute;left:%1px;top:%2px;width:%3px;height:%4px;background:%5'></div>"
                       "<div style='position:absolute;left:%6px;top:%7px;font:bold 40px sans-serif;color:#000000'>"
                       "Hello, page</div></body></html>")
                 .arg(BlockRect.x())
                 .arg(BlockRect.y())
                 .arg(BlockRect.width())
                 .arg(BlockRect.height())
                 .arg(Block.name())
                 .arg(TextRect.x())
                 .arg(TextRect.y() + 20));
  ASSERT_TRUE(loaded.wait(60000)) << "the page did not load";
  ASSERT_TRUE(loaded.front().at(0).toBool()) << "the page failed to load";

  // The first frame follows the load.
  QImage shown;
  const bool drawn = SpinUntil(
    [&view, &shown]
    {
      shown = GrabAsShown(&view);
      return ShareOf(shown, BlockRect, [](QRgb p) { return Near(p, Block); }) > 0.95;
    },
    60000);
  const QString path = SaveScreenshot(shown, "WebEngineSmoke");
  EXPECT_FALSE(path.isEmpty());
  ASSERT_TRUE(drawn) << "the block's colour never showed; the grab is in " << path.toStdString();
  EXPECT_EQ(shown.size(), view.size());
  const double text = ShareOf(shown, TextRect, Dark);
  EXPECT_GT(text, 0.03) << "no text beside the block";
  EXPECT_LT(text, 0.6) << "the text area is not a line of text";
  EXPECT_EQ(ShareOf(shown, TextRect, [](QRgb p) { return Near(p, Block); }), 0.0);
}

// Clears its frame to one colour.
class ClearWidget : public QOpenGLWidget, protected QOpenGLFunctions
{
protected:
  void initializeGL() override { initializeOpenGLFunctions(); }
  void paintGL() override
  {
    glClearColor(0.0f, 0.5f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
};

TEST(WebEngineSmoke, GLChildrenAreDrawnIntoTheGrab)
{
  QWidget window;
  window.resize(300, 300);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(50, 50, 50, 50);
  auto* gl = new ClearWidget;
  layout->addWidget(gl);
  window.show();
  QSignalSpy swapped(gl, &QOpenGLWidget::frameSwapped);
  ASSERT_TRUE(swapped.count() > 0 || swapped.wait(30000));
  const QImage shown = GrabAsShown(&window);
  SaveScreenshot(shown, "WebEngineSmoke.GL");
  const QRect inside(gl->mapTo(&window, QPoint(0, 0)), gl->size());
  EXPECT_GT(ShareOf(shown, inside.adjusted(2, 2, -2, -2), [](QRgb p) { return Near(p, QColor(0, 128, 255)); }), 0.99);
  EXPECT_EQ(ShareOf(shown, QRect(5, 5, 30, 30), [](QRgb p) { return Near(p, QColor(0, 128, 255)); }), 0.0);
}
} // namespace
