// The rules the mapping controls share: factor link, factor check,
// interpolator choice and reading the controls into mapping settings.
#include "QvrexMappingSettingsControls.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>

#include <limits>

namespace
{
struct Controls
{
  // The helper stores the addresses of sibling members, so it is usable only while this object
  // lives.
  Controls()
  {
    // A group box keeps a check state only once it is checkable, and it then starts checked, so a
    // test has to uncheck it to switch the option off.
    undef.setCheckable(true);
    unreg.setCheckable(true);
    combo.addItems({ "Nearest Neighbor", "Linear", "BSpline (3rd order)", "Windowed Sinc (Hamming)",
                     "Windowed Sinc (Welch)" });
    controls = { &undef, &unreg, &combo, &x, &y, &z };
  }
  QGroupBox undef, unreg;
  QComboBox combo;
  QDoubleSpinBox x, y, z;
  QvrexMappingSettingsControls controls;
};
} // namespace

TEST(QvrexMappingSettingsControls, FactorsStartAtOneAndStayAboveZero)
{
  Controls c;
  c.controls.PrepareFactors();
  for (QDoubleSpinBox* box : { &c.x, &c.y, &c.z })
  {
    EXPECT_EQ(box->value(), 1.0);
    box->setValue(0.0);
    // PrepareFactors has raised the minimum, so setValue clamps 0.0 to 0.01 and a zero factor
    // cannot be entered.
    EXPECT_EQ(box->value(), 0.01) << "the spin box stops above 0";
  }
  EXPECT_TRUE(c.controls.CheckFactors().isEmpty());
}

TEST(QvrexMappingSettingsControls, CheckFactorsNamesTheFirstBadAxis)
{
  // Without PrepareFactors the boxes keep Qt's default minimum of 0.0, so a zero can get in. Both
  // y and z are zero here, and the message has to name y.
  Controls c;
  c.x.setValue(2.0);
  c.y.setValue(0.0);
  c.z.setValue(0.0);
  EXPECT_TRUE(c.controls.CheckFactors().contains("The y sampling factor")) << c.controls.CheckFactors().toStdString();
}

TEST(QvrexMappingSettingsControls, LinkedFactorsFollowXAndUnlinkedKeepTheirValues)
{
  Controls c;
  c.controls.PrepareFactors();
  c.x.setValue(2.5);
  c.controls.LinkFactors(true);
  EXPECT_FALSE(c.y.isEnabled());
  EXPECT_FALSE(c.z.isEnabled());
  EXPECT_EQ(c.y.value(), 2.5);
  // The value passed in counts, not the x box, which still shows 2.5.
  c.controls.FollowXFactor(true, 3.0);
  EXPECT_EQ(c.z.value(), 3.0);
  c.controls.LinkFactors(false);
  EXPECT_TRUE(c.y.isEnabled());
  EXPECT_TRUE(c.z.isEnabled());
  // Unlinked, the call changes nothing: y keeps the 3.0 it got while linked instead of taking 4.0.
  c.controls.FollowXFactor(false, 4.0);
  EXPECT_EQ(c.y.value(), 3.0);
}

TEST(QvrexMappingSettingsControls, ChoiceIndicesGiveInterpolatorTypes)
{
  using T = vrex::ImageMappingInterpolator::Type;
  const struct
  {
    // A combo box without a selection reports -1, and 5 lies past the last entry; both yield the
    // fallback given as second argument.
    int index;
    T type;
  } cases[] = { { 0, T::Nearest }, { 1, T::Linear }, { 2, T::BSplineCubic }, { 3, T::SincHamming },
                { 4, T::SincWelch }, { -1, T::Linear }, { 5, T::Linear } };
  for (const auto& c : cases)
    EXPECT_EQ(QvrexMappingSettingsControls::InterpolatorOfIndex(c.index, T::Linear), c.type) << c.index;
}

TEST(QvrexMappingSettingsControls, ReadSettingsTakesWhatTheControlsShow)
{
  Controls c;
  c.undef.setChecked(false);
  c.unreg.setChecked(true);
  c.combo.setCurrentIndex(3);
  QvrexMappingJobSettings settings;
  // Set beforehand so that the last check notices if ReadSettings resets it.
  settings.m_DoGeometryRefinement = true;
  c.controls.ReadSettings(settings, QString::fromUtf8("mapped_\xc3\xa4"), -7.0, 42.0);
  EXPECT_EQ(settings.m_MappedName, "mapped_\xc3\xa4");
  EXPECT_FALSE(settings.m_AllowUndefPixels);
  // The padding value is taken over even though its option is switched off.
  EXPECT_EQ(settings.m_PaddingValue, -7.0);
  EXPECT_TRUE(settings.m_AllowUnregPixels);
  EXPECT_EQ(settings.m_ErrorValue, 42.0);
  EXPECT_EQ(settings.m_InterpolatorType, vrex::ImageMappingInterpolator::SincHamming);
  EXPECT_EQ(settings.m_InterpolatorLabel, "Windowed Sinc (Hamming)");
  EXPECT_TRUE(settings.m_DoGeometryRefinement) << "refinement stays the caller's";
}
