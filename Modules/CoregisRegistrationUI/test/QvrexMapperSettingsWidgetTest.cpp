// The mapper settings widget on the offscreen platform: its form, and a table
// of control states, set through the real controls, mapped to the job
// settings that ConfigureJobSettings writes.
#include "QvrexMapperSettingsWidget.h"

#include "QvrexMappingJobSettings.h"
#include "QvrexTranslationTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace
{
  // Finds the form's controls by object name, so renaming one in the form leaves its pointer null.
  // The widget owns them; a Controls object must not be used after its widget is gone.
  struct Controls
  {
    explicit Controls(QvrexMapperSettingsWidget& widget)
      : undefGroup(widget.findChild<QGroupBox*>("m_groupAllowUndefPixels")),
        unregGroup(widget.findChild<QGroupBox*>("m_groupAllowUnregPixels")),
        samplingGroup(widget.findChild<QGroupBox*>("m_groupActivateSampling")),
        padding(widget.findChild<QSpinBox*>("m_sbPaddingValue")),
        error(widget.findChild<QSpinBox*>("m_sbErrorValue")),
        interpolator(widget.findChild<QComboBox*>("m_comboInterpolator")),
        link(widget.findChild<QCheckBox*>("m_cbLinkFactors")),
        x(widget.findChild<QDoubleSpinBox*>("m_sbXFactor")),
        y(widget.findChild<QDoubleSpinBox*>("m_sbYFactor")),
        z(widget.findChild<QDoubleSpinBox*>("m_sbZFactor"))
    {
    }
    // Has to be checked before any pointer is used, as findChild answers null for a missing name
    // or another type.
    bool Complete() const
    {
      return undefGroup && unregGroup && samplingGroup && padding && error && interpolator && link && x && y && z;
    }

    QGroupBox* undefGroup;
    QGroupBox* unregGroup;
    QGroupBox* samplingGroup;
    QSpinBox* padding;
    QSpinBox* error;
    QComboBox* interpolator;
    QCheckBox* link;
    QDoubleSpinBox* x;
    QDoubleSpinBox* y;
    QDoubleSpinBox* z;
  };

  /** Clicks the check box of a checkable group box (its title area). */
  void clickGroupCheck(QGroupBox* group)
  {
    // The position counts from the top left corner of the group box. A real click is used so that
    // the signals of a user action are sent, not just the state changed.
    QTest::mouseClick(group, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
  }

  /** Clicks the indicator of a check box. */
  void clickCheckBox(QCheckBox* box)
  {
    QStyleOptionButton option;
    option.initFrom(box);
    // A click without a position goes to the middle of the widget, which may lie beyond the box
    // and its text when a layout stretches it. The style knows where the indicator really is.
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
  }

  /** Types a value over the spin box's text and confirms it with Enter. */
  template <typename SpinBox>
  void typeValue(SpinBox* box, const QString& text)
  {
    box->setFocus();
    // Without the selection the typed text would be inserted beside the old value instead of
    // replacing it.
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
  }

  /** Picks the combo item with the keyboard, from the first item downwards. */
  void chooseItem(QComboBox* combo, int item)
  {
    combo->setFocus();
    // Home makes the result independent of the current item: from the default index 1, item 2 is
    // reached by going to 0 and then down twice. For item 0 Home alone is enough.
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < item; ++i)
    {
      QTest::keyClick(combo, Qt::Key_Down);
    }
  }

  // Shows the widget in an active window before each test, because keyboard focus and visibility
  // checks need one.
  struct QvrexMapperSettingsWidgetShown : ::testing::Test
  {
    QvrexMapperSettingsWidget widget;
    // Must stay declared after the widget: members are built in this order, and the lookup needs
    // the finished form.
    Controls controls{widget};

    void SetUp() override
    {
      // A fatal failure in SetUp keeps the test body from running, so the tests can use the
      // pointers unchecked.
      ASSERT_TRUE(controls.Complete());
      widget.show();
      QApplication::setActiveWindow(&widget);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }
  };

  TEST_F(QvrexMapperSettingsWidgetShown, Form)
  {
    EXPECT_EQ(widget.objectName(), "QvrexMapperSettingsWidget");
    EXPECT_EQ(widget.windowTitle(), "Form");
    // Measured on a new widget that was never shown, since showing may change the size.
    EXPECT_EQ(QvrexMapperSettingsWidget().size(), QSize(400, 300));

    EXPECT_TRUE(controls.undefGroup->isCheckable());
    EXPECT_TRUE(controls.undefGroup->isChecked());
    EXPECT_FALSE(controls.undefGroup->isFlat());
    EXPECT_EQ(controls.undefGroup->title(), "Allow undefined pixels");
    EXPECT_TRUE(controls.undefGroup->toolTip().startsWith("<html><head/><body><p>Allows that pixels may not be defined"));
    EXPECT_EQ(controls.unregGroup->title(), "Allow unregistred pixels");
    EXPECT_TRUE(controls.unregGroup->toolTip().contains("marked witrh the given error value."));
    EXPECT_TRUE(controls.unregGroup->isChecked());
    for (QSpinBox* box : {controls.padding, controls.error})
    {
      EXPECT_EQ(box->minimum(), -5000);
      EXPECT_EQ(box->maximum(), 5000);
      EXPECT_EQ(box->value(), 0);
    }
    EXPECT_EQ(controls.padding->toolTip(), "Pixel value that indicates pixels that are outside of the input image");
    EXPECT_EQ(widget.findChild<QLabel*>("label_7")->text(), "Padding value:");
    EXPECT_EQ(widget.findChild<QLabel*>("label_6")->text(), "Error value:");
    EXPECT_EQ(widget.findChild<QLabel*>("label_8")->text(), "Interpolator:");

    // The order matters beyond the display: the settings table below expects type number index +
    // 1, so index 0 gives 1 (nearest) and index 4 gives 5 (Welch).
    const QStringList items{"Nearest Neighbor", "Linear", "BSpline (3rd order)", "Windowed Sinc (Hamming)",
                            "Windowed Sinc (Welch)"};
    ASSERT_EQ(controls.interpolator->count(), items.size());
    for (int i = 0; i < items.size(); ++i)
    {
      EXPECT_EQ(controls.interpolator->itemText(i), items[i]);
    }
    EXPECT_EQ(controls.interpolator->currentIndex(), 1);

    EXPECT_EQ(controls.samplingGroup->title(), "Activate super/sub sampling");
    EXPECT_TRUE(controls.samplingGroup->isCheckable());
    EXPECT_FALSE(controls.samplingGroup->isChecked());
    // Visible holds only because the fixture has shown the window; isVisible is false for children
    // of a hidden one.
    EXPECT_TRUE(controls.samplingGroup->isVisible());
    EXPECT_EQ(controls.link->text(), "linked factors");
    EXPECT_TRUE(controls.link->isChecked());
    EXPECT_TRUE(controls.x->toolTip().contains("100 pixels -&gt; 200 pixels and spacing 1 -&gt; spacing 0.5"));
    for (const char* name : {"label_10", "label_12", "label_11"})
    {
      EXPECT_EQ(widget.findChild<QLabel*>(name)->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    }
  }

  TEST_F(QvrexMapperSettingsWidgetShown, ControlStatesMapToSettings)
  {
    // The act works on a fresh widget, and the remaining fields are what ConfigureJobSettings must
    // then write. The type is kept as a plain number, which pins the enumerator values as well.
    struct Case
    {
      const char* name;
      std::function<void(Controls&, QvrexMapperSettingsWidget&)> act;
      bool allowUndef;
      double padding;
      bool allowUnreg;
      double error;
      int type;
      const char* label;
    };
    // The mask rows show that only a real change of the mode resets the controls: entering gives
    // nearest neighbour and zeros, leaving gives linear and zeros, and repeating the current mode
    // touches nothing.
    const Case cases[] = {
      {"defaults", [](Controls&, QvrexMapperSettingsWidget&) {}, true, 0, true, 0, 2, "Linear"},
      {"nearest", [](Controls& c, QvrexMapperSettingsWidget&) { chooseItem(c.interpolator, 0); }, true, 0, true, 0, 1,
       "Nearest Neighbor"},
      {"bspline", [](Controls& c, QvrexMapperSettingsWidget&) { chooseItem(c.interpolator, 2); }, true, 0, true, 0, 3,
       "BSpline (3rd order)"},
      {"hamming", [](Controls& c, QvrexMapperSettingsWidget&) { chooseItem(c.interpolator, 3); }, true, 0, true, 0, 4,
       "Windowed Sinc (Hamming)"},
      {"welch", [](Controls& c, QvrexMapperSettingsWidget&) { chooseItem(c.interpolator, 4); }, true, 0, true, 0, 5,
       "Windowed Sinc (Welch)"},
      {"values", [](Controls& c, QvrexMapperSettingsWidget&) {
         // Both values lie within the spin boxes' range of -5000 to 5000; a value outside couldn't
         // be typed in.
         typeValue(c.padding, "-1200");
         typeValue(c.error, "4711");
       }, true, -1200, true, 4711, 2, "Linear"},
      {"undefined unchecked", [](Controls& c, QvrexMapperSettingsWidget&) {
         // The value is typed first because an unchecked group box disables the widgets inside it.
         // The 7 must still reach the settings when the permission is off.
         typeValue(c.padding, "7");
         clickGroupCheck(c.undefGroup);
       }, false, 7, true, 0, 2, "Linear"},
      {"unregistered unchecked", [](Controls& c, QvrexMapperSettingsWidget&) {
         typeValue(c.error, "-3");
         clickGroupCheck(c.unregGroup);
       }, true, 0, false, -3, 2, "Linear"},
      {"mask mode", [](Controls& c, QvrexMapperSettingsWidget& w) {
         chooseItem(c.interpolator, 2);
         typeValue(c.padding, "7");
         typeValue(c.error, "9");
         // Comes after the choices, so that the reset has something to overwrite: BSpline, 7 and 9
         // become nearest, 0 and 0.
         w.SetMaskMode(true);
       }, true, 0, true, 0, 1, "Nearest Neighbor"},
      {"mask mode twice keeps the user's later choice", [](Controls& c, QvrexMapperSettingsWidget& w) {
         w.SetMaskMode(true);
         chooseItem(c.interpolator, 3);
         typeValue(c.padding, "5");
         // The mode is already on, so the Hamming choice and the padding 5 made since then
         // survive.
         w.SetMaskMode(true);
       }, true, 5, true, 0, 4, "Windowed Sinc (Hamming)"},
      {"mask mode off", [](Controls& c, QvrexMapperSettingsWidget& w) {
         typeValue(c.padding, "7");
         w.SetMaskMode(true);
         // Leaving the mode doesn't bring back the 7 typed before it; padding returns to 0 and the
         // interpolator to linear.
         w.SetMaskMode(false);
       }, true, 0, true, 0, 2, "Linear"},
      {"first mask mode off changes nothing", [](Controls& c, QvrexMapperSettingsWidget& w) {
         chooseItem(c.interpolator, 4);
         typeValue(c.padding, "7");
         // A new widget is already out of mask mode, so this is no change and the Welch choice and
         // the 7 stay.
         w.SetMaskMode(false);
       }, true, 7, true, 0, 5, "Windowed Sinc (Welch)"},
    };

    for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      // Each case needs its own widget, as typed values and the mask mode would otherwise carry
      // over to the next.
      QvrexMapperSettingsWidget fresh;
      Controls freshControls(fresh);
      fresh.show();
      QApplication::setActiveWindow(&fresh);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
      c.act(freshControls, fresh);

      QvrexMappingJobSettings settings;
      // The name and the refinement flag don't belong to this widget and must be left alone, so
      // they get values that differ from the defaults.
      settings.m_MappedName = "keep";
      settings.m_DoGeometryRefinement = true;
      // The number 99 is none of the expected types, so a missing write can't pass unnoticed.
      settings.m_InterpolatorType = static_cast<vrex::ImageMappingInterpolator::Type>(99);
      fresh.ConfigureJobSettings(&settings);
      EXPECT_EQ(settings.m_AllowUndefPixels, c.allowUndef);
      EXPECT_EQ(settings.m_PaddingValue, c.padding);
      EXPECT_EQ(settings.m_AllowUnregPixels, c.allowUnreg);
      EXPECT_EQ(settings.m_ErrorValue, c.error);
      EXPECT_EQ(settings.m_InterpolatorType, c.type);
      EXPECT_EQ(settings.m_InterpolatorLabel, c.label);
      EXPECT_EQ(settings.m_MappedName, "keep");
      EXPECT_TRUE(settings.m_DoGeometryRefinement);
    }
  }

  TEST_F(QvrexMapperSettingsWidgetShown, NullSettingsAndNoCurrentItem)
  {
    // Passes if the call simply returns.
    widget.ConfigureJobSettings(nullptr);

    // Without a current item the type stays as it was; the label becomes empty.
    controls.interpolator->setCurrentIndex(-1);
    QvrexMappingJobSettings settings;
    // Welch isn't the default, so a type that was reset instead of kept would show.
    settings.m_InterpolatorType = vrex::ImageMappingInterpolator::SincWelch;
    settings.m_InterpolatorLabel = "stale";
    widget.ConfigureJobSettings(&settings);
    EXPECT_EQ(settings.m_InterpolatorType, vrex::ImageMappingInterpolator::SincWelch);
    EXPECT_EQ(settings.m_InterpolatorLabel, "");
  }

  TEST_F(QvrexMapperSettingsWidgetShown, LinkedAndUnlinkedFactors)
  {
    // The group starts unchecked, which disables the controls in it; they take no input until it
    // is checked.
    clickGroupCheck(controls.samplingGroup);
    ASSERT_TRUE(controls.samplingGroup->isChecked());
    ASSERT_TRUE(controls.x->isEnabled());
    EXPECT_TRUE(controls.y->isEnabled()) << "the enabling rule applies from the first click on the link box";

    // With the link on, the value typed for x is copied to y and z.
    typeValue(controls.x, "2.5");
    EXPECT_DOUBLE_EQ(controls.x->value(), 2.5);
    EXPECT_DOUBLE_EQ(controls.y->value(), 2.5);
    EXPECT_DOUBLE_EQ(controls.z->value(), 2.5);

    clickCheckBox(controls.link);
    ASSERT_FALSE(controls.link->isChecked());
    EXPECT_TRUE(controls.y->isEnabled());
    EXPECT_TRUE(controls.z->isEnabled());
    EXPECT_DOUBLE_EQ(controls.y->value(), 2.5) << "unlinking keeps the values";

    // With the link off, x and y change on their own and z keeps the 2.5 from before.
    typeValue(controls.x, "1.5");
    typeValue(controls.y, "3");
    EXPECT_DOUBLE_EQ(controls.y->value(), 3.0);
    EXPECT_DOUBLE_EQ(controls.z->value(), 2.5) << "unlinked factors are independent";

    // Linking again overwrites y = 3 and z = 2.5 with x = 1.5 and locks both, so that x alone
    // drives them.
    clickCheckBox(controls.link);
    ASSERT_TRUE(controls.link->isChecked());
    EXPECT_FALSE(controls.y->isEnabled());
    EXPECT_FALSE(controls.z->isEnabled());
    EXPECT_DOUBLE_EQ(controls.y->value(), 1.5) << "linking copies x";
    EXPECT_DOUBLE_EQ(controls.z->value(), 1.5);
  }

  TEST_F(QvrexMapperSettingsWidgetShown, AllowSamplingHidesTheGroup)
  {
    widget.AllowSampling(false);
    EXPECT_FALSE(controls.samplingGroup->isVisible());
    // isHidden tells that the group itself was hidden; isVisible alone would also be false under a
    // hidden parent.
    EXPECT_TRUE(controls.samplingGroup->isHidden());
    // The link box disappears along with the group, while the interpolator outside it stays.
    EXPECT_FALSE(controls.link->isVisible());
    EXPECT_TRUE(controls.interpolator->isVisible());
    widget.AllowSampling(true);
    EXPECT_TRUE(controls.samplingGroup->isVisible());
  }

  TEST(QvrexMapperSettingsWidget, FormTextsTranslateInTheFormsContext)
  {
    // Must exist before the widget, whose texts are looked up while the form is built.
    vrex_test::BracketTranslator translator("QvrexMapperSettingsWidget");
    QvrexMapperSettingsWidget widget;
    Controls controls(widget);
    ASSERT_TRUE(controls.Complete());
    EXPECT_EQ(controls.undefGroup->title(), "[Allow undefined pixels]");
    EXPECT_EQ(controls.interpolator->itemText(4), "[Windowed Sinc (Welch)]");
    EXPECT_EQ(controls.link->toolTip(),
              "[<html><head/><body><p>Check to ensure that x, y and z dimension use the same sampling factor.</p></body></html>]");

    // The settings carry the label as shown.
    QvrexMappingJobSettings settings;
    widget.ConfigureJobSettings(&settings);
    // The label follows the display language, so code that needs to know the interpolator has to
    // go by the type.
    EXPECT_EQ(settings.m_InterpolatorLabel, "[Linear]");
  }
}
