/*
 * Drives the iso-dose level widget as a user would, with keys, clicks and slider moves, and checks
 * that the shared level, the controls and the emitted signals agree. WidgetFixture gives the
 * widget its level before a test attaches its signal spies, so the signal sent when the first
 * level is shown is not counted. Further tests pin the form's properties, the text of the
 * preference and topic constants, and the pictures in the Qt resources.
 */
#include "QvrexFreeIsoDoseLevelWidget.h"
#include "ctkColorPickerButton.h"
#include "vrexException.h"
#include "vrexIsoDoseTestColor.h"
#include "vrexRTUIConstants.h"
#include "vrexViewTestSupport.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
  using vrex::testing::MakeColor;

  // A shown widget that shares its level with the test, so edits made through the controls can be
  // read from level directly. The colour, the hidden iso line and the shown colour wash give each
  // test a known start.
  struct WidgetFixture
  {
    WidgetFixture(vrex::DoseValueRel startDose = 0.1)
      : widget(std::make_unique<QvrexFreeIsoDoseLevelWidget>())
      , level(vrex::IsoDoseLevel::New(startDose, MakeColor(0.3f, 0.6f, 0.9f), false, true))
    {
      widget->setIsoDoseLevel(level);
      widget->show();
      // Focus and key events need a window that is really on screen. EXPECT is used because the
      // ASSERT macros contain a return statement that a constructor does not allow.
      EXPECT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
      rel = vrex::testing::FormChild<QDoubleSpinBox>(widget.get(), "sbRelValue");
      abs = vrex::testing::FormChild<QDoubleSpinBox>(widget.get(), "sbAbsValue");
      slider = vrex::testing::FormChild<QSlider>(widget.get(), "doseSlider");
      eye = vrex::testing::FormChild<QCheckBox>(widget.get(), "checkVisibleIso");
      colorButton = vrex::testing::FormChild<ctkColorPickerButton>(widget.get(), "colorBtn");
    }

    std::unique_ptr<QvrexFreeIsoDoseLevelWidget> widget;
    vrex::IsoDoseLevel::Pointer level;
    // The controls belong to the widget's form and go away with it; these pointers must not be
    // deleted.
    QDoubleSpinBox* rel = nullptr;
    QDoubleSpinBox* abs = nullptr;
    QSlider* slider = nullptr;
    QCheckBox* eye = nullptr;
    ctkColorPickerButton* colorButton = nullptr;
  };

  // Replaces the spin box's text by the keys typed and presses Return.
  void Type(QDoubleSpinBox* spinBox, const QString& text)
  {
    spinBox->setFocus();
    // Selecting everything makes the first key replace the old number instead of being inserted
    // into it.
    spinBox->selectAll();
    QTest::keyClicks(spinBox, text);
    QTest::keyClick(spinBox, Qt::Key_Return);
  }
} // namespace

// Enters a dose through each of the three controls in turn and expects the level and the other two
// controls to follow.
TEST(QvrexFreeIsoDoseLevelWidget, DoseControlsStayInStep)
{
  struct Case
  {
    const char* what;
    const char* control; // "rel", "abs" or "slider"
    QString typed;       // keys for a spin box
    int sliderValue;     // for the slider
    vrex::DoseValueRel level;
    double absValue;
    double relValue;
    // Kept apart from relValue because the slider holds whole percents and ends at 150.
    int sliderShown;
  };
  // At the default 40 Gy, 60 Gy is 60 / 40 = 1.5, and 155.5 % is 1.555 * 40 = 62.2 Gy. For 28.9 %
  // the slider shows 28, where rounding would give 29.
  const Case cases[] = {
    {"50 % at 40 Gy", "rel", "50", 0, 0.5, 20.0, 50.0, 50},
    {"60 Gy at 40 Gy", "abs", "60", 0, 1.5, 60.0, 150.0, 150},
    {"155.5 %: the slider stays at its maximum", "rel", "155.5", 0, 1.555, 62.2, 155.5, 150},
    {"28.9 %: the slider truncates", "rel", "28.9", 0, 0.289, 11.56, 28.9, 28},
    {"the slider moved to 75", "slider", "", 75, 0.75, 30.0, 75.0, 75},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // A new widget for each case starts at 10 %, which differs from every target, so each entry is
    // a real change and the old value reported is 0.1.
    WidgetFixture f(0.1);
    QSignalSpy values(f.widget.get(), &QvrexFreeIsoDoseLevelWidget::ValueChanged);
    const std::string control = c.control;
    if (control == "rel")
      Type(f.rel, c.typed);
    else if (control == "abs")
      Type(f.abs, c.typed);
    else
      f.slider->setValue(c.sliderValue);

    // A tolerance is needed because percent and Gy pass through divisions that binary fractions
    // cannot always hold exactly.
    EXPECT_NEAR(f.level->GetDoseValue(), c.level, 1e-12);
    EXPECT_NEAR(f.abs->value(), c.absValue, 1e-9);
    EXPECT_NEAR(f.rel->value(), c.relValue, 1e-9);
    EXPECT_EQ(f.slider->value(), c.sliderShown);
    // One signal for the whole entry: typing "50" must not announce 5 % on the way, and the
    // controls the widget writes itself must not announce anything further.
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values[0][0].value<vrex::IsoDoseLevel*>(), f.level.GetPointer());
    EXPECT_EQ(values[0][1].toDouble(), 0.1);
    EXPECT_EQ(f.widget->getIsoDoseLevel(), f.level.GetPointer());
  }
}

// Covers what the widget shows for a level, which calls change nothing, and which signals a new
// reference dose or level sends.
TEST(QvrexFreeIsoDoseLevelWidget, SettingLevelAndReferenceDose)
{
  WidgetFixture f(0.25);
  EXPECT_EQ(f.widget->getReferenceDose(), 40.0);
  // 0.25 * 40 = 10 Gy. Doses here were chosen so that the displayed numbers can be compared
  // exactly.
  EXPECT_EQ(f.abs->value(), 10.0);
  EXPECT_EQ(f.rel->value(), 25.0);
  EXPECT_EQ(f.slider->value(), 25);
  EXPECT_FALSE(f.eye->isChecked());
  // Shown without being written back: the level keeps its exact floats.
  EXPECT_EQ(f.colorButton->color(), QColor::fromRgbF(0.3f, 0.6f, 0.9f));
  // QColor keeps 16 bits per channel, so a colour sent through the button and back would no longer
  // be exactly 0.3f.
  EXPECT_EQ(f.level->GetColor(), MakeColor(0.3f, 0.6f, 0.9f));
  EXPECT_FALSE(vrex::testing::SaveScreenshot(vrex::testing::GrabAsShown(f.widget.get()), "QvrexFreeIsoDoseLevelWidget")
                 .isEmpty());

  QSignalSpy values(f.widget.get(), &QvrexFreeIsoDoseLevelWidget::ValueChanged);
  QSignalSpy colors(f.widget.get(), &QvrexFreeIsoDoseLevelWidget::ColorChanged);
  QSignalSpy styles(f.widget.get(), &QvrexFreeIsoDoseLevelWidget::VisualizationStyleChanged);

  try
  {
    f.widget->setIsoDoseLevel(nullptr);
    // Reached only when no exception is thrown; without it the test would pass if null were
    // accepted.
    ADD_FAILURE() << "a null level was accepted";
  }
  catch (const vrex::Exception& e)
  {
    EXPECT_STREQ(e.GetDescription(), "Error. Cannot set iso dose level for widget to nullptr pointer.");
  }
  EXPECT_EQ(f.widget->getIsoDoseLevel(), f.level.GetPointer());
  // Setting the level and the reference dose already in use must be silent, hence the count of 0
  // below.
  f.widget->setIsoDoseLevel(f.level);
  f.widget->setReferenceDose(40.0);
  EXPECT_EQ(values.count(), 0);

  // A new reference dose shows the same level in Gy of it, announcing the
  // unchanged dose.
  f.widget->setReferenceDose(60.0);
  EXPECT_EQ(f.widget->getReferenceDose(), 60.0);
  // 0.25 * 60 = 15 Gy: the relative dose is what stays fixed, and the Gy value follows.
  EXPECT_EQ(f.abs->value(), 15.0);
  ASSERT_EQ(values.count(), 1);
  EXPECT_EQ(values[0][1].toDouble(), 0.25);
  EXPECT_EQ(f.level->GetDoseValue(), 0.25);

  // Another level.
  const auto other = vrex::IsoDoseLevel::New(0.8, MakeColor(1.0f, 0.0f, 0.0f), true, true);
  f.widget->setIsoDoseLevel(other);
  EXPECT_EQ(f.widget->getIsoDoseLevel(), other.GetPointer());
  EXPECT_EQ(f.rel->value(), 80.0);
  // 0.8 * 60 = 48 Gy, so the reference dose set earlier also applies to a level given later.
  EXPECT_EQ(f.abs->value(), 48.0);
  EXPECT_TRUE(f.eye->isChecked());
  EXPECT_EQ(f.colorButton->color(), QColor(Qt::red));
  // One signal came from the new reference dose and one from the new level. Colour and eye were
  // written by the widget itself, so their signals stay at 0.
  EXPECT_EQ(values.count(), 2);
  EXPECT_EQ(colors.count(), 0);
  EXPECT_EQ(styles.count(), 0);
  // The first level keeps its dose, which shows that filling the controls for the new level did
  // not write into the old one.
  EXPECT_EQ(f.level->GetDoseValue(), 0.25);
}

TEST(QvrexFreeIsoDoseLevelWidget, RefusesAReferenceDoseOfZeroOrBelow)
{
  // Zero is the boundary, and NaN is listed because it slips past a plain test for <= 0.
  for (const double refused : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()})
  {
    SCOPED_TRACE(refused);
    WidgetFixture f(0.5);
    QSignalSpy values(f.widget.get(), &QvrexFreeIsoDoseLevelWidget::ValueChanged);
    try
    {
      f.widget->setReferenceDose(refused);
      ADD_FAILURE() << "accepted";
    }
    catch (const vrex::Exception& e)
    {
      EXPECT_STREQ(e.GetDescription(), "Error. Passed prescribed dose is negative or equals 0.");
    }
    EXPECT_EQ(f.widget->getReferenceDose(), 40.0);
    EXPECT_EQ(values.count(), 0);
    // Gy typed afterwards still divide by the old reference dose.
    Type(f.abs, "30");
    // 30 / 40 = 0.75. Had the zero been stored, this division would have given infinity.
    EXPECT_EQ(f.level->GetDoseValue(), 0.75);
    EXPECT_TRUE(std::isfinite(f.level->GetDoseValue()));
  }
}

TEST(QvrexFreeIsoDoseLevelWidget, ColorDialogAndEyeReachTheLevel)
{
  WidgetFixture f(0.5);
  QSignalSpy colors(f.widget.get(), &QvrexFreeIsoDoseLevelWidget::ColorChanged);
  QSignalSpy styles(f.widget.get(), &QvrexFreeIsoDoseLevelWidget::VisualizationStyleChanged);
  QSignalSpy values(f.widget.get(), &QvrexFreeIsoDoseLevelWidget::ValueChanged);

  // Arranged before the click, because a modal dialog can hold up the code after the click until
  // it is closed.
  vrex::testing::WhenModal<QColorDialog>([](QColorDialog* dialog) {
    dialog->setCurrentColor(QColor(255, 128, 0));
    dialog->accept();
  });
  QTest::mouseClick(f.colorButton, Qt::LeftButton);
  ASSERT_TRUE(vrex::testing::SpinUntil([&] { return colors.count() > 0; }, 30000));
  EXPECT_EQ(colors.count(), 1);
  EXPECT_EQ(colors[0][0].value<vrex::IsoDoseLevel*>(), f.level.GetPointer());
  EXPECT_FLOAT_EQ(f.level->GetColor().GetRed(), 1.0f);
  // A channel of 128 out of 255 comes back as a float fraction, so the comparison allows for float
  // rounding.
  EXPECT_FLOAT_EQ(f.level->GetColor().GetGreen(), 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(f.level->GetColor().GetBlue(), 0.0f);

  // The fixture's level has its iso line hidden, so the first click shows it and the second hides
  // it again, with one style signal each.
  ASSERT_FALSE(f.eye->isChecked());
  QTest::mouseClick(f.eye, Qt::LeftButton);
  EXPECT_TRUE(f.level->GetVisibleIsoLine());
  QTest::mouseClick(f.eye, Qt::LeftButton);
  EXPECT_FALSE(f.level->GetVisibleIsoLine());
  ASSERT_EQ(styles.count(), 2);
  EXPECT_EQ(styles[1][0].value<vrex::IsoDoseLevel*>(), f.level.GetPointer());
  // Colour and visibility edits must not be announced as dose changes.
  EXPECT_EQ(values.count(), 0);
  EXPECT_EQ(f.level->GetDoseValue(), 0.5);
}

// A queued call needs its argument types known to Qt by name; otherwise the call is dropped and
// the wait below runs out.
TEST(QvrexFreeIsoDoseLevelWidget, SignalsCanBeQueued)
{
  WidgetFixture f(0.5);
  vrex::IsoDoseLevel* received = nullptr;
  double oldValue = -1;
  // Receives the queued call through its thread's event loop. It is declared after the variables
  // the lambda refers to, so it is destroyed first and the connection ends while they still exist.
  QObject receiver;
  QObject::connect(
    f.widget.get(), &QvrexFreeIsoDoseLevelWidget::ValueChanged, &receiver,
    [&](vrex::IsoDoseLevel* level, vrex::DoseValueRel old) {
      received = level;
      oldValue = old;
    },
    Qt::QueuedConnection);
  f.slider->setValue(90);
  // Still null right after the slider move, which proves that the call was queued and not made
  // directly.
  EXPECT_EQ(received, nullptr);
  ASSERT_TRUE(vrex::testing::SpinUntil([&] { return received != nullptr; }, 10000));
  EXPECT_EQ(received, f.level.GetPointer());
  EXPECT_EQ(oldValue, 0.5);
  EXPECT_TRUE(QMetaType::type("vrex::IsoDoseLevel*") != QMetaType::UnknownType);
  // Looked up by its own spelling, since a signal declared with vrex::DoseValueRel is matched by
  // that name although the type is a double.
  EXPECT_TRUE(QMetaType::type("vrex::DoseValueRel") != QMetaType::UnknownType);
}

// Pins the form's layout values and the state of a widget that was never given a level.
TEST(QvrexFreeIsoDoseLevelWidget, Form)
{
  QvrexFreeIsoDoseLevelWidget widget;
  EXPECT_EQ(widget.objectName(), "QvrexFreeIsoDoseLevelWidget");
  EXPECT_EQ(widget.windowTitle(), "Form");
  EXPECT_EQ(widget.size(), QSize(395, 32));
  EXPECT_EQ(widget.getReferenceDose(), 40.0);
  // Before any call to setIsoDoseLevel() the widget already holds a level of dose 0, so callers
  // need not expect null.
  ASSERT_NE(widget.getIsoDoseLevel(), nullptr);
  EXPECT_EQ(widget.getIsoDoseLevel()->GetDoseValue(), 0.0);

  auto* colorButton = vrex::testing::FormChild<ctkColorPickerButton>(&widget, "colorBtn");
  auto* slider = vrex::testing::FormChild<QSlider>(&widget, "doseSlider");
  auto* label = vrex::testing::FormChild<QLabel>(&widget, "label");
  auto* eye = vrex::testing::FormChild<QCheckBox>(&widget, "checkVisibleIso");
  // ASSERT ends the test here, as the lines below dereference these pointers.
  ASSERT_TRUE(colorButton && slider && label && eye);
  EXPECT_EQ(colorButton->maximumWidth(), 40);
  EXPECT_FALSE(colorButton->displayColorName());
  EXPECT_EQ(colorButton->text(), "");
  EXPECT_EQ(colorButton->toolTip(), "Color of the iso dose level");
  EXPECT_EQ(slider->orientation(), Qt::Horizontal);
  EXPECT_EQ(slider->minimumWidth(), 60);
  EXPECT_EQ(slider->minimum(), 0);
  EXPECT_EQ(slider->maximum(), 150);
  EXPECT_EQ(slider->tickPosition(), QSlider::NoTicks);
  EXPECT_EQ(label->text(), " = ");

  struct SpinBoxCase
  {
    const char* name;
    const char* suffix;
    const char* toolTip;
  };
  for (const SpinBoxCase& c : {SpinBoxCase{"sbRelValue", " %", ""},
                               SpinBoxCase{"sbAbsValue", " Gy", "Minimum dose value of this level."}})
  {
    SCOPED_TRACE(c.name);
    auto* spinBox = vrex::testing::FormChild<QDoubleSpinBox>(&widget, c.name);
    ASSERT_NE(spinBox, nullptr);
    EXPECT_EQ(spinBox->minimumWidth(), 50);
    // The mask picks out the two alignment bits of interest and ignores others that may be set.
    EXPECT_EQ(spinBox->alignment() & (Qt::AlignRight | Qt::AlignVCenter), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(spinBox->minimum(), 0.0);
    EXPECT_EQ(spinBox->maximum(), 10000.0);
    EXPECT_EQ(spinBox->singleStep(), 0.5);
    EXPECT_EQ(spinBox->decimals(), 2);
    EXPECT_EQ(spinBox->suffix(), c.suffix);
    EXPECT_EQ(spinBox->toolTip(), c.toolTip);
  }

  EXPECT_EQ(eye->maximumWidth(), 50);
  EXPECT_EQ(eye->layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(eye->text(), "");
  EXPECT_FALSE(eye->isTristate());
  EXPECT_EQ(eye->toolTip(), "Show isoline for this dose level");
  EXPECT_EQ(eye->iconSize(), QSize(24, 16));
  const QImage shown = eye->icon().pixmap(QSize(24, 16)).toImage();
  // QImage comparison also looks at the pixel format, so the file's picture is first brought to
  // the format of the icon's.
  const QImage eyeOpen = QImage(":/RTUI/eye_open.png").convertToFormat(shown.format());
  EXPECT_EQ(shown.size(), QSize(24, 16));
  EXPECT_EQ(shown, eyeOpen);
}

TEST(RTUIConstants, Values)
{
  struct Constant
  {
    const std::string& value;
    const char* expected;
  };
  using C = vrex::RTUIConstants;
  using T = vrex::RTCTKEventConstants;
  // The strings are repeated as literals on purpose: an edited key then fails here instead of
  // silently losing contact with stored preferences.
  const Constant constants[] = {
    {C::ROOT_PREFERENCE_NODE_ID, "/RT/UI"},
    {C::UNKNOWN_PRESCRIBED_DOSE_HANDLING_AS_DEFAULT_ID, "unkownDoseHandlingStyle"},
    {C::UNKNOWN_PRESCRIBED_DOSE_HANDLING_VALUE_ID, "unkownDoseHandlingValue"},
    {C::ROOT_DOSE_VIS_PREFERENCE_NODE_ID, "/RT/UI/doseVis"},
    {C::ROOT_ISO_PRESETS_PREFERENCE_NODE_ID, "/RT/UI/doseVis/isoPresets"},
    {C::REFERENCE_DOSE_ID, "referenceDose"},
    {C::GLOBAL_REFERENCE_DOSE_SYNC_ID, "globalReferenceDoseSync"},
    {C::DOSE_DISPLAY_ABSOLUTE_ID, "doseDisplayAbsolute"},
    {C::GLOBAL_VISIBILITY_ISOLINES_ID, "globalVisibilityIsoLines"},
    {C::GLOBAL_VISIBILITY_COLORWASH_ID, "globalVisibilityColorWash"},
    {C::SELECTED_ISO_PRESET_ID, "selectedIsoPreset"},
    {C::ISO_LEVEL_DOSE_VALUE_ID, "doseValue"},
    {C::ISO_LEVEL_COLOR_RED_ID, "color_R"},
    {C::ISO_LEVEL_COLOR_GREEN_ID, "color_G"},
    {C::ISO_LEVEL_COLOR_BLUE_ID, "color_B"},
    {C::ISO_LEVEL_VISIBILITY_ISOLINES_ID, "visibleIsoLines"},
    {C::ISO_LEVEL_VISIBILITY_COLORWASH_ID, "visibleColorWash"},
    {T::TOPIC_ISO_DOSE_LEVEL_PRESETS, "org/vrex/rt/dosevisualization/presets"},
    {T::TOPIC_ISO_DOSE_LEVEL_PRESETS_CHANGED, "org/vrex/rt/dosevisualization/presets/CHANGED"},
    {T::TOPIC_REFERENCE_DOSE, "org/vrex/rt/dosevisualization/referenceDose"},
    {T::TOPIC_REFERENCE_DOSE_CHANGED, "org/vrex/rt/dosevisualization/referenceDose/CHANGED"},
    {T::TOPIC_GLOBAL_VISIBILITY_CHANGED, "org/vrex/rt/dosevisualization/globalVis/CHANGED"},
  };
  for (const Constant& c : constants)
    EXPECT_EQ(c.value, c.expected);
  EXPECT_EQ(C::DEFAULT_REFERENCE_DOSE_VALUE, 40.0);
}

TEST(RTUIResources, PicturesAtTheirSizes)
{
  struct Picture
  {
    const char* path;
    QSize size;
  };
  for (const Picture& p : {Picture{":/RTUI/eye_open.png", {24, 16}}, Picture{":/RTUI/eye_close.png", {24, 16}},
                           Picture{":/RTUI/powerGreen.png", {300, 300}}, Picture{":/RTUI/powerRed.png", {300, 300}}})
  {
    SCOPED_TRACE(p.path);
    const QImage image(p.path);
    // A null image means the resource is absent or unreadable; the pixel checks below would make
    // no sense then.
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), p.size);
    // Something is drawn (opaque pixels), and not everywhere (a transparent corner).
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        opaque += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
    // More than a twentieth has to be opaque: over 19 of the 384 pixels of an eye, over 4500 of
    // the 90000 of a power picture.
    EXPECT_GT(opaque, image.width() * image.height() / 20);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  }
  // The green and red power pictures differ in hue at the centre of the ring.
  const QColor green = QImage(":/RTUI/powerGreen.png").pixelColor(150, 250);
  const QColor red = QImage(":/RTUI/powerRed.png").pixelColor(150, 250);
  // The strict comparison also fails for a black or missing pixel, where both channels are 0.
  EXPECT_GT(green.green(), green.red());
  EXPECT_GT(red.red(), red.green());
}
