// The colour button on the offscreen platform: setColor emits only on a
// change, a click opens the colour dialog (answered from a timer), a
// cancelled dialog changes nothing.
#include "ctkColorPickerButton.h"

#include <QApplication>
#include <QColorDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vrexViewTestSupport.h>

#include <functional>

namespace
{
// Drives the button through its setters, its icon and simulated clicks, with a QSignalSpy on
// colorChanged counting what is emitted. Each test builds its own button, so no colour carries
// over from one test to the next. In the click test the dialog's answer is registered before the
// click that opens the dialog.
TEST(ctkColorPickerButton, SetColorEmitsOnlyOnAChange)
{
  ctkColorPickerButton button;
  QSignalSpy spy(&button, &ctkColorPickerButton::colorChanged);
  struct Step
  {
    QColor color;
    int emitted;
  };
  // The steps share one button, so their order matters: the second red is no change only because
  // of the first, and QColor(255, 0, 0) equals Qt::red, so it must stay silent too.
  const Step steps[] = { { Qt::red, 1 }, { Qt::red, 0 }, { QColor(255, 0, 0), 0 }, { QColor(0, 128, 255), 1 } };
  for (const Step& step : steps)
  {
    spy.clear();
    button.setColor(step.color);
    EXPECT_EQ(step.emitted, spy.count()) << step.color.name().toStdString();
    EXPECT_EQ(step.color, button.color());
  }
  spy.clear();
  button.setColor(Qt::green);
  // Stops the test here on a miscount, since spy.at(0) needs a recorded signal.
  ASSERT_EQ(1, spy.count());
  EXPECT_EQ(QColor(Qt::green), spy.at(0).at(0).value<QColor>());
}

TEST(ctkColorPickerButton, DisplaysTheColorNameOnRequest)
{
  ctkColorPickerButton button;
  button.setColor(QColor(18, 52, 86));
  button.setDisplayColorName(true);
  // In hexadecimal 18 is 12, 52 is 34 and 86 is 56.
  EXPECT_EQ("#123456", button.text());
  button.setDisplayColorName(false);
  EXPECT_TRUE(button.text().isEmpty());
  // The swatch shows the colour.
  const QImage swatch = button.icon().pixmap(16, 16).toImage();
  ASSERT_FALSE(swatch.isNull());
  EXPECT_EQ(QColor(18, 52, 86), swatch.pixelColor(swatch.width() / 2, swatch.height() / 2));
}

TEST(ctkColorPickerButton, ClickPicksAColorAndCancelChangesNothing)
{
  ctkColorPickerButton button;
  button.setColor(Qt::blue);
  QSignalSpy spy(&button, &ctkColorPickerButton::colorChanged);
  vrex::testing::WhenModal<QColorDialog>([](QColorDialog* dialog) {
    EXPECT_EQ(QColor(Qt::blue), dialog->currentColor());
    dialog->setCurrentColor(QColor(10, 200, 30));
    dialog->accept();
  });
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_EQ(1, spy.count());
  EXPECT_EQ(QColor(10, 200, 30), button.color());

  vrex::testing::WhenModal<QColorDialog>([](QColorDialog* dialog) {
    dialog->setCurrentColor(Qt::yellow);
    dialog->reject();
  });
  QTest::mouseClick(&button, Qt::LeftButton);
  // The spy is not cleared after the accepted dialog, so a count still at 1 means the cancelled
  // one emitted nothing.
  EXPECT_EQ(1, spy.count());
  EXPECT_EQ(QColor(10, 200, 30), button.color());
}
} // namespace
