// The concentration curve converter on the user's path in the headless
// workbench: the Colin27 head at 4 mm against a signal made from it by ITK
// filters (3D conversions, checked against ITK's arithmetic filters), and
// small synthetic series whose concentrations are known in closed form (4D
// conversions).
#include "ConcentrationCurveConverterView.h"

#include <vrexLogTestBackends.h>
#include <vrexResultViewFormTestSupport.h>

#include <vrexHeadSeries.h>

#include <vrexLabelSetImage.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexModelFitConstants.h>
#include <vrexModelFitInfo.h>
#include <vrexModelFitResultHelper.h>

#include <vrexImageCast.h>

#include <itkAddImageFilter.h>
#include <itkCastImageFilter.h>
#include <itkDivideImageFilter.h>
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkMaskImageFilter.h>
#include <itkMultiplyImageFilter.h>
#include <itkSubtractImageFilter.h>

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <cmath>
#include <functional>

using vrex::testing::RecordingBackend;
using vrex::testing::ScopedRegistration;

namespace
{
const QString ViewId = "org.vrex.views.pharmacokinetics.concentration.mri";
// The refusal test expects this module name on the error record that the view logs.
const char* const ModuleName = "org_vrex_gui_qt_pharmacokinetics_concentration_mri";
constexpr double Pi = 3.141592653589793;

using Volume = itk::Image<double, 3>;
using Series = itk::Image<double, 4>;

// A synthetic series of 6x5x4 voxels and `steps` frames of 1 s.
constexpr unsigned int Steps = 10;
using SeriesValue = std::function<double(const itk::Index<3>&, unsigned int)>;

// Calls value once per voxel and frame, with the spatial index and the frame number apart, so a
// test can write its signal as a formula of place and time.
vrex::Image::Pointer MakeSeries(const SeriesValue& value, unsigned int steps = Steps)
{
  auto series = Series::New();
  series->SetRegions(Series::SizeType{ { 6, 5, 4, steps } });
  Series::SpacingType spacing;
  spacing.Fill(2.0);
  // The time axis is in milliseconds: 1000 makes the frames 1 s apart, while the voxels are 2 mm
  // wide.
  spacing[3] = 1000.0;
  series->SetSpacing(spacing);
  series->Allocate();
  for (itk::ImageRegionIteratorWithIndex<Series> it(series, series->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto i = it.GetIndex();
    it.Set(value({ { i[0], i[1], i[2] } }, static_cast<unsigned int>(i[3])));
  }
  return vrex::ImportItkImage(series.GetPointer());
}

// A 3D image on the grid of MakeSeries.
vrex::Image::Pointer MakeVolume(const std::function<double(const itk::Index<3>&)>& value, double spacing = 2.0)
{
  // The size is fixed and just the spacing varies: a volume made with 3.0 has the same 6x5x4
  // voxels as one made with 2.0 but covers another physical space, which is what a grid mismatch
  // needs.
  auto volume = Volume::New();
  volume->SetRegions(Volume::SizeType{ { 6, 5, 4 } });
  Volume::SpacingType s;
  s.Fill(spacing);
  volume->SetSpacing(s);
  volume->Allocate();
  for (itk::ImageRegionIteratorWithIndex<Volume> it(volume, volume->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    it.Set(value(it.GetIndex()));
  return vrex::ImportItkImage(volume.GetPointer());
}

// Runs from 100 at voxel (0,0,0) to 100 + 50 + 12 + 3 = 165 at (5,4,3). It is never 0, so relative
// enhancement can divide by it at every voxel, and its change along each axis would expose swapped
// indices.
double BaselineSignal(const itk::Index<3>& i)
{
  return 100.0 + 10.0 * i[0] + 3.0 * i[1] + i[2];
}

// The node is not in the storage yet; each test adds it itself.
vrex::DataNode::Pointer MakeNode(const std::string& name, vrex::BaseData* data)
{
  auto node = vrex::DataNode::New();
  node->SetName(name);
  node->SetData(data);
  return node;
}

// Volume and Series both have double pixels, so results are compared without rounding to a
// narrower type.
template <class TImage>
typename TImage::Pointer ToItk(const vrex::BaseData* data)
{
  typename TImage::Pointer image;
  vrex::CastToItkImage(dynamic_cast<const vrex::Image*>(data), image);
  return image;
}

class ConcentrationCurveConverterViewTest : public vrex::testing::ResultViewFormTest
{
protected:
  // The plugin has to be loaded before Open can ask the workbench for its view. A failed ASSERT in
  // SetUp keeps the test body from running.
  void SetUp() override
  {
    ASSERT_TRUE(harness.LoadPlugin(CONCENTRATION_PLUGIN_FILE)) << harness.Problems().join("\n").toStdString();
    storage = harness.DataStorage();
    ASSERT_TRUE(storage);
  }

  // Not part of SetUp, so that a test may fill the storage before the view exists, as the selector
  // test does, or afterwards, as the dynamic test does.
  void Open()
  {
    view = dynamic_cast<ConcentrationCurveConverterView*>(harness.OpenView(ViewId).GetPointer());
    ASSERT_NE(view, nullptr) << harness.Problems().join("\n").toStdString();
    controls = vrex::testing::FindForm("ConcentrationCurveConverterViewControls");
    ASSERT_NE(controls, nullptr);
  }

  // Checks a radio button as a click does; it must be shown.
  void Choose(const char* button)
  {
    // The visibility check matters because click() also works on a hidden button, and a test could
    // then take a path that is closed to a user.
    auto* radio = Get<QRadioButton>(button);
    ASSERT_TRUE(radio->isVisible()) << button;
    radio->click();
    harness.ProcessEvents();
  }

  // Looks for a double spin box first and falls back to an integer one, where 4.0 becomes 4. Qt
  // clamps the value to the box's range, so a baseline frame can be set just after the series that
  // raises the maximum is selected.
  void SetValue(const char* spinBox, double value)
  {
    if (auto* real = controls->findChild<QDoubleSpinBox*>(spinBox))
      real->setValue(value);
    else
      Get<QSpinBox>(spinBox)->setValue(static_cast<int>(value));
    harness.ProcessEvents();
  }

  // Whether Convert is enabled; disabled, its tooltip says why (as Start of
  // the fitting views does), enabled it has none.
  bool ConvertEnabled() const
  {
    // Each call also checks that tooltip and state agree, so every test that asks about the button
    // covers that rule as well.
    const auto* convert = Get<QPushButton>("btnConvertToConcentration");
    if (convert->isEnabled())
      EXPECT_EQ(convert->toolTip(), QString());
    else
      EXPECT_TRUE(convert->toolTip().startsWith("Convert stays disabled: ")) << convert->toolTip().toStdString();
    return convert->isEnabled();
  }
  QString ConvertTip() const { return Get<QPushButton>("btnConvertToConcentration")->toolTip(); }


  // The single child "<name>_Concentration" of the node, visible.
  vrex::DataNode::Pointer ConcentrationChild(const vrex::DataNode* node) const
  {
    // A function that returns a value cannot use ASSERT, so a wrong count is recorded as a failure
    // and null is returned; callers assert on the result before they use it.
    const auto children = Children(node);
    EXPECT_EQ(children.size(), 1u) << node->GetName();
    if (children.size() != 1)
      return nullptr;
    EXPECT_EQ(children.front()->GetName(), node->GetName() + "_Concentration");
    bool visible = false;
    EXPECT_TRUE(children.front()->GetBoolProperty("visible", visible) && visible);
    return children.front();
  }

  ConcentrationCurveConverterView* view = nullptr;
  // Declared before the registration that points to it. Members are destroyed in reverse order, so
  // the registration goes first and does not outlive its backend.
  RecordingBackend log;
  ScopedRegistration logRegistration{ &log };
};

// The Colin27 head B at 4 mm and S = 1.5·B + 10 inside the head (0 where
// B = 0), both built with ITK's filters, as double volumes.
struct HeadPair
{
  Volume::Pointer base;
  Volume::Pointer signal;
};

// Cast, scaling, shift and mask form one pipeline on the reduced head. The result is held by smart
// pointers in the pair, so it outlasts the local filters.
HeadPair MakeHeadPair()
{
  using Cast = itk::CastImageFilter<vrex::testing::VolumeType, Volume>;
  auto cast = Cast::New();
  cast->SetInput(vrex::testing::detail::Downsampled<vrex::testing::VolumeType>(vrex::testing::HeadImagePath, 4));
  cast->Update();
  HeadPair pair;
  pair.base = cast->GetOutput();
  auto scale = itk::MultiplyImageFilter<Volume, Volume, Volume>::New();
  scale->SetInput(pair.base);
  scale->SetConstant(1.5);
  auto shift = itk::AddImageFilter<Volume, Volume, Volume>::New();
  shift->SetInput(scale->GetOutput());
  shift->SetConstant(10.0);
  // Outside the head the shift alone would leave S = 10 over B = 0. The mask, which is B itself,
  // sets S to 0 there, while a voxel of 100 keeps its 160.
  auto mask = itk::MaskImageFilter<Volume, Volume, Volume>::New();
  mask->SetInput(shift->GetOutput());
  mask->SetMaskImage(pair.base);
  mask->Update();
  pair.signal = mask->GetOutput();
  return pair;
}

// (S - B)·k, and with relative (S - B)/B·k, by ITK's arithmetic filters.
Volume::Pointer ItkConcentration(const HeadPair& head, bool relative, double k)
{
  auto subtract = itk::SubtractImageFilter<Volume, Volume, Volume>::New();
  subtract->SetInput1(head.signal);
  subtract->SetInput2(head.base);
  // Points to whichever filter feeds the final multiplication: the subtraction for absolute, the
  // division for relative. The divide filter is created outside the if so that it is still alive
  // when the pipeline runs.
  itk::ImageSource<Volume>* last = subtract;
  auto divide = itk::DivideImageFilter<Volume, Volume, Volume>::New();
  if (relative)
  {
    divide->SetInput1(subtract->GetOutput());
    divide->SetInput2(head.base);
    last = divide;
  }
  auto multiply = itk::MultiplyImageFilter<Volume, Volume, Volume>::New();
  multiply->SetInput(last->GetOutput());
  multiply->SetConstant(k);
  // Nothing has been computed up to here; this update pulls the whole chain. B = 100, S = 160 and
  // k = 2 give 120 absolute and 1.2 relative.
  multiply->Update();
  return multiply->GetOutput();
}
} // namespace

// Covers the state CreateQtPartControl leaves behind, before any toggle has run OnSettingChanged.
TEST_F(ConcentrationCurveConverterViewTest, FreshViewShowsOnlyTheModalitiesAndTheDisabledButton)
{
  Open();
  EXPECT_TRUE(Get<QRadioButton>("radioButton_T1")->isVisible());
  EXPECT_TRUE(Get<QRadioButton>("radioButton_T2")->isVisible());
  EXPECT_TRUE(Get<QPushButton>("btnConvertToConcentration")->isVisible());
  EXPECT_FALSE(ConvertEnabled());
  EXPECT_EQ(ConvertTip(), "Convert stays disabled: choose T1 or T2 weighted MRI.");
  // No method may be preselected, since ConvertProblem leads the user from one choice to the next.
  for (QRadioButton* radio : controls->findChildren<QRadioButton*>())
    EXPECT_FALSE(radio->isChecked()) << radio->objectName().toStdString();
  // Goes through every widget of the form and not a list of hidden ones, so a control added later
  // without being hidden fails here.
  for (QWidget* widget : controls->findChildren<QWidget*>())
  {
    const bool expectedVisible = widget->objectName() == "radioButton_T1" ||
                                 widget->objectName() == "radioButton_T2" ||
                                 widget->objectName() == "btnConvertToConcentration";
    EXPECT_EQ(widget->isVisible(), expectedVisible) << widget->objectName().toStdString();
  }
  EXPECT_FALSE(Get<QvrexSingleNodeSelectionWidget>("PDWImageNodeSelector")->isEnabled());
  EXPECT_EQ(Get<QDoubleSpinBox>("TRSpinBox")->maximum(), 10000.0);
  EXPECT_EQ(Get<QDoubleSpinBox>("factorSpinBox")->maximum(), 99.99);
}

// The enabling rules, step by step as a user goes.
TEST_F(ConcentrationCurveConverterViewTest, TheButtonFollowsTheSettingsAndTheSelectorsShown)
{
  // The series is constant in time. That is enough here, because this test never clicks Convert
  // and the enabling rules do not look at voxel values.
  auto series = MakeNode("Series", MakeSeries([](const itk::Index<3>& i, unsigned int) { return BaselineSignal(i); }));
  auto volume = MakeNode("Volume", MakeVolume(BaselineSignal));
  auto baseline = MakeNode("Baseline", MakeVolume(BaselineSignal));
  for (const auto& node : { series, volume, baseline })
    storage->Add(node);
  Open();

  Choose("radioButton_T1");
  EXPECT_TRUE(Get<QWidget>("groupBox_T1")->isVisible());
  EXPECT_FALSE(Get<QWidget>("groupConcentration")->isVisible());
  EXPECT_FALSE(ConvertEnabled());
  EXPECT_EQ(ConvertTip(), "Convert stays disabled: choose a 3D or a 4D image.");
  Choose("radioButton4D");
  EXPECT_TRUE(Get<QWidget>("groupBox4D")->isVisible());
  EXPECT_FALSE(Get<QWidget>("groupBox3D")->isVisible());
  Choose("radioButton_relativeEnchancement");
  EXPECT_TRUE(Get<QWidget>("groupBoxEnhancement")->isVisible());
  EXPECT_TRUE(Get<QWidget>("groupBox_baselineRangeSelection")->isVisible());
  EXPECT_FALSE(Get<QWidget>("groupBox_T1MapviaVFA")->isVisible());
  // Each row of radio buttons is a group of its own: clicking the checked
  // modality again keeps it (and what it shows).
  Choose("radioButton_T1");
  EXPECT_TRUE(Get<QRadioButton>("radioButton_T1")->isChecked());
  EXPECT_TRUE(Get<QWidget>("groupBox4D")->isVisible());
  Choose("radioButton4D");
  EXPECT_TRUE(Get<QRadioButton>("radioButton4D")->isChecked());
  EXPECT_FALSE(ConvertEnabled());
  EXPECT_EQ(ConvertTip(), "Convert stays disabled: select a time series.");
  Select("timeSeriesNodeSelector", series);
  // The series is valid now, so the factor, still 0, is the one obstacle left.
  EXPECT_FALSE(ConvertEnabled()) << "factor 0";
  EXPECT_EQ(ConvertTip(), "Convert stays disabled: the conversion factor must be above 0.");
  SetValue("factorSpinBox", 0.01);
  EXPECT_TRUE(ConvertEnabled());

  // Ten frames are numbered 0 to 9, so the selected series must have set both maxima to 9.
  for (const char* box : { "spinBox_baselineStartTimeStep", "spinBox_baselineEndTimeStep" })
    EXPECT_EQ(Get<QSpinBox>(box)->maximum(), static_cast<int>(Steps) - 1) << box;
  // The end is set before the start, which makes 5 to 4 the first invalid range; 4 to 4 below is
  // the smallest valid one.
  SetValue("spinBox_baselineEndTimeStep", 4);
  SetValue("spinBox_baselineStartTimeStep", 5);
  EXPECT_FALSE(ConvertEnabled()) << "start after end";
  EXPECT_EQ(ConvertTip(), "Convert stays disabled: the baseline's first time step lies after its last.");
  SetValue("spinBox_baselineStartTimeStep", 4);
  EXPECT_TRUE(ConvertEnabled()) << "start equal to end";

  // Variable flip angle needs TR, flip angle, relaxivity and a PDW image.
  Choose("radioButtonUsingT1viaVFA");
  EXPECT_TRUE(Get<QvrexSingleNodeSelectionWidget>("PDWImageNodeSelector")->isEnabled());
  EXPECT_FALSE(Get<QWidget>("groupBoxEnhancement")->isVisible());
  EXPECT_TRUE(Get<QWidget>("groupBox_T1MapviaVFA")->isVisible());
  EXPECT_FALSE(ConvertEnabled());
  // All three numbers are made valid first, so that the missing PDW image alone keeps the button
  // disabled.
  SetValue("TRSpinBox", 5.0);
  SetValue("FlipangleSpinBox", 15.0);
  SetValue("RelaxivitySpinBox", 4.5);
  EXPECT_FALSE(ConvertEnabled()) << "no PDW image";
  EXPECT_EQ(ConvertTip(), "Convert stays disabled: choose the PDW image.");
  // No other control is touched after this selection, so the button can turn on solely through the
  // PDW selector's own signal.
  Select("PDWImageNodeSelector", volume);
  EXPECT_TRUE(ConvertEnabled()) << "a PDW image enables the button at once";

  // 3D: both images are needed; the baseline range is hidden, its maximum 0.
  Choose("radioButton_absoluteEnhancement");
  Choose("radioButton3D");
  EXPECT_FALSE(ConvertEnabled()) << "the series is no longer the image to convert";
  EXPECT_FALSE(Get<QWidget>("groupBox_baselineRangeSelection")->isVisible());
  // One of two images must not count: the view keeps its image members null until both selectors
  // hold a node.
  Select("image3DNodeSelector", volume);
  EXPECT_FALSE(ConvertEnabled()) << "no baseline image";
  EXPECT_EQ(ConvertTip(), "Convert stays disabled: select a 3D image and a baseline image.");
  Select("baselineImageNodeSelector", baseline);
  EXPECT_TRUE(ConvertEnabled());
  // A 3D image converts by enhancement only: variable flip angle gave no
  // image (a refusal after the click) and now keeps Convert disabled.
  Choose("radioButtonUsingT1viaVFA");
  EXPECT_FALSE(ConvertEnabled());
  EXPECT_EQ(ConvertTip(), "Convert stays disabled: a 3D image converts by absolute or relative signal enhancement, "
                          "not by variable flip angle.");
  Choose("radioButton_absoluteEnhancement");
  EXPECT_TRUE(ConvertEnabled());
  // The range boxes held 4 and 4 under the series; with a maximum of 0 both are clamped to 0, so
  // the hidden range cannot block a 3D conversion.
  for (const char* box : { "spinBox_baselineStartTimeStep", "spinBox_baselineEndTimeStep" })
    EXPECT_EQ(Get<QSpinBox>(box)->maximum(), 0) << box;

  // Back to 4D: the series is taken again from the selector shown.
  Choose("radioButton4D");
  // The factor, the method and the series selector were left alone, so the button is enabled
  // without any new entry. Both range boxes are 0 after the clamping, which is a valid range.
  EXPECT_TRUE(ConvertEnabled());
  EXPECT_EQ(Get<QSpinBox>("spinBox_baselineEndTimeStep")->maximum(), static_cast<int>(Steps) - 1);

  // T2 with an empty T2 selector: nothing is selected there, so nothing may be
  // converted, whatever was taken under T1.
  Choose("radioButton_T2");
  EXPECT_FALSE(Get<QWidget>("groupBox_T1")->isVisible());
  EXPECT_TRUE(Get<QWidget>("groupBox_T2")->isVisible());
  EXPECT_TRUE(Get<QWidget>("groupBox_BaselineRangeSelectionT2")->isVisible());
  // Valid numbers are entered first, so the empty selector is the sole reason for the disabled
  // button.
  SetValue("T2FactorSpinBox", 2.0);
  SetValue("T2EchoTimeSpinBox", 20.0);
  EXPECT_FALSE(ConvertEnabled());
  EXPECT_EQ(Get<QvrexSingleNodeSelectionWidget>("t2TimeSeriesNodeSelector")->GetSelectedNode(), nullptr);
  Select("t2TimeSeriesNodeSelector", series);
  EXPECT_TRUE(ConvertEnabled());
  EXPECT_EQ(Get<QSpinBox>("spinBox_baselineEndTimeStepT2")->maximum(), static_cast<int>(Steps) - 1);
  // The end goes in first, so that raising the start to 2 produces the invalid range 2 to 1.
  SetValue("spinBox_baselineEndTimeStepT2", 1);
  SetValue("spinBox_baselineStartTimeStepT2", 2);
  EXPECT_FALSE(ConvertEnabled());
}

// Binary images, label sets and fit result maps are no inputs.
TEST_F(ConcentrationCurveConverterViewTest, SelectorsOfferOnlyTheImagesTheyConvert)
{
  // One node of each kind: a series and a plain volume that some selector accepts, and masks,
  // label sets and fit maps that none does.
  auto series = MakeNode("Series", MakeSeries([](const itk::Index<3>& i, unsigned int) { return BaselineSignal(i); }));
  auto volume = MakeNode("Volume", MakeVolume(BaselineSignal));
  auto binary = MakeNode("Binary", MakeVolume([](const itk::Index<3>& i) { return i[0] > 2 ? 1.0 : 0.0; }));
  // The voxels are doubles of 0 and 1 like any other image; it is this property that makes the
  // node a mask for the view.
  binary->SetBoolProperty("binary", true);
  auto labels = vrex::LabelSetImage::New();
  // Built on the volume's own geometry, so the 3D selectors can turn it down for its type and not
  // for its dimension.
  labels->Initialize(dynamic_cast<vrex::Image*>(volume->GetData()));
  auto labelNode = MakeNode("Labels", labels);
  for (const auto& node : { series, volume, binary, labelNode })
    storage->Add(node);

  // A slope map of a fit of the series, stored as the model-fit library stores results.
  auto info = vrex::modelFit::CreateFitInfoFromModelParameterizer(
    vrex::LinearModelParameterizer::New(), dynamic_cast<vrex::Image*>(series->GetData()),
    vrex::ModelFitConstants::FIT_TYPE_VALUE_PIXELBASED(), "test fit");
  vrex::modelFit::ModelFitResultImageMapType maps;
  // By its voxels and grid the map equals the accepted volume. Just its recorded relation to the
  // fit can set it apart, which is the part of the predicate tested here.
  maps["slope"] = dynamic_cast<vrex::Image*>(MakeVolume(BaselineSignal).GetPointer());
  const auto results = vrex::modelFit::CreateResultNodeMap(maps, {}, {}, {}, info);
  ASSERT_EQ(results.size(), 1u);
  // Also adds the map to the storage, so fitMap needs no Add of its own.
  vrex::modelFit::StoreResultsInDataStorage(storage, results, series);
  const vrex::DataNode::Pointer fitMap = results.front();
  Open();

  struct Row
  {
    // The nodes are held as raw pointers; the smart pointers declared above keep them alive while
    // the rows are used.
    const char* selector;
    std::vector<std::pair<vrex::DataNode*, bool>> offered;
  };
  const Row rows[] = {
    { "timeSeriesNodeSelector", { { series, true }, { volume, false }, { binary, false }, { labelNode, false } } },
    { "t2TimeSeriesNodeSelector", { { series, true }, { volume, false }, { binary, false }, { labelNode, false } } },
    { "image3DNodeSelector",
      { { volume, true }, { series, false }, { binary, false }, { labelNode, false }, { fitMap, false } } },
    { "baselineImageNodeSelector",
      { { volume, true }, { series, false }, { binary, false }, { labelNode, false }, { fitMap, false } } },
    { "PDWImageNodeSelector",
      { { volume, true }, { series, false }, { binary, false }, { labelNode, false }, { fitMap, false } } },
  };
  // Asks each selector about single nodes instead of opening its dialog. The two series selectors
  // have to agree with each other, and so do the three 3D ones.
  for (const Row& row : rows)
    for (const auto& [node, offered] : row.offered)
      EXPECT_EQ(Get<QvrexSingleNodeSelectionWidget>(row.selector)->IsSelectable(node), offered)
        << row.selector << " " << node->GetName();
}

// 3D conversions of the head against ITK's arithmetic filters.
TEST_F(ConcentrationCurveConverterViewTest, HeadConvertedIn3DEqualsItksArithmetic)
{
  // The head is an installed data set, so a machine without it skips this test instead of failing
  // it.
  if (!vrex::testing::HeadDataInstalled())
    GTEST_SKIP() << "mricron-data is not installed";
  const HeadPair head = MakeHeadPair();
  auto base = MakeNode("Base", vrex::ImportItkImage(head.base.GetPointer()));
  auto perf = MakeNode("Perf", vrex::ImportItkImage(head.signal.GetPointer()));
  storage->Add(base);
  storage->Add(perf);
  Open();
  Choose("radioButton_T1");
  Choose("radioButton3D");
  Select("image3DNodeSelector", perf);
  Select("baselineImageNodeSelector", base);
  SetValue("factorSpinBox", 2.0);

  // Both methods run in the same open view, so the second round also shows that a changed method
  // takes effect without selecting the images again.
  for (const bool relative : { true, false })
  {
    SCOPED_TRACE(relative ? "relative" : "absolute");
    Choose(relative ? "radioButton_relativeEnchancement" : "radioButton_absoluteEnhancement");
    Click("btnConvertToConcentration");
    const vrex::DataNode::Pointer child = ConcentrationChild(perf);
    ASSERT_TRUE(child);
    const Volume::Pointer result = ToItk<Volume>(child->GetData());
    const Volume::Pointer expected = ItkConcentration(head, relative, 2.0);
    // Size, origin and spacing are checked apart from the voxels, because the loop below walks the
    // images in step and would not notice a lost geometry.
    ASSERT_EQ(result->GetLargestPossibleRegion().GetSize(), head.base->GetLargestPossibleRegion().GetSize());
    EXPECT_TRUE(result->GetOrigin().GetVnlVector().is_equal(head.base->GetOrigin().GetVnlVector(), 1e-9));
    EXPECT_TRUE(result->GetSpacing().GetVnlVector().is_equal(head.base->GetSpacing().GetVnlVector(), 1e-9));
    // Mismatches are counted and checked once after the loop, so a broken conversion gives one
    // failure and not one for each voxel.
    std::size_t zeros = 0, compared = 0, mismatches = 0;
    itk::ImageRegionConstIterator<Volume> out(result, result->GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<Volume> ref(expected, expected->GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<Volume> b(head.base, head.base->GetLargestPossibleRegion());
    for (; !out.IsAtEnd(); ++out, ++ref, ++b)
    {
      // Where B = 0 the converter promises exactly 0, which a plain division does not give, so
      // these voxels are tested against 0 and not against the reference. In the absolute case they
      // are compared like the rest.
      if (relative && b.Get() == 0.0)
      {
        ++zeros;
        mismatches += out.Get() != 0.0;
        continue;
      }
      ++compared;
      // The converter multiplies before it divides and the reference divides first, so the last
      // digits may differ. The bound is 1e-12 for values up to 1 and grows with larger ones:
      // 1.2e-10 for a reference of 120.
      mismatches += std::abs(out.Get() - ref.Get()) > 1e-12 * std::max(1.0, std::abs(ref.Get()));
    }
    EXPECT_EQ(mismatches, 0u);
    // Guards against a loop that compares next to nothing and so passes without testing.
    EXPECT_GT(compared, 10000u);
    if (relative)
      EXPECT_GT(zeros, 1000u) << "the background has B = 0";
    // ConcentrationChild demands a single child, so this round's result has to go before the next
    // click.
    storage->Remove(child);
  }
}

namespace
{
// A 4D conversion with known answers: the series (and a PDW image), the
// settings a user enters, and the concentration each voxel must get.
struct DynamicRow
{
  // Shown as the trace of any failure and used in the name of the row's series node.
  const char* name;
  bool t2;
  const char* method; // T1 only
  SeriesValue signal;
  // An empty function means that the row needs no PDW image; the test checks for that before it
  // makes the node.
  std::function<double(const itk::Index<3>&)> pdw; // variable flip angle only
  std::vector<std::pair<const char*, double>> settings;
  SeriesValue concentration;
  // Multiplied by the expected value, or by 1e-3 where that value is smaller.
  double tolerance; // relative
};

// Variable flip angle: S0 and R10 per voxel, TR 5 ms, r1 4.5 /(mM·s), flip
// angles 15° (series) and 90° (PDW), C(t) = 0.2·(t - 2) mM after frame 2.
constexpr double TR = 5.0, R1 = 4.5, Alpha = 15.0, AlphaPDW = 90.0;
// Lies between 800 and 923 over the grid, so a conversion that took the signal of a neighbouring
// voxel would show.
double S0(const itk::Index<3>& i) { return 800.0 + 20.0 * i[0] + 5.0 * i[1] + i[2]; }
// From 0.8 at the first voxel to 0.8 + 0.5 + 0.06 = 1.36 at the last.
double R10(const itk::Index<3>& i) { return 0.8 + 0.1 * i[0] + 0.02 * i[2]; } // 1/s
// Frames 0 to 2 are 0 and serve as the baseline; frame 3 has 0.2 and frame 9 has 1.4.
double VfaConcentration(const itk::Index<3>&, unsigned int t) { return t > 2 ? 0.2 * (t - 2.0) : 0.0; }
// The forward signal equation that the converter has to invert. TR is in milliseconds and the rate
// per second, hence the division by 1000. With s0 = 800 and a rate of 0.8, e is exp(-0.004) =
// 0.99601, which gives about 3.19 at 90 degrees, where the cosine term vanishes, and about 21.8 at
// 15 degrees.
double SpoiledGradientEcho(double s0, double r1PerSecond, double degrees)
{
  const double alpha = degrees / 180.0 * Pi;
  const double e = std::exp(-TR / 1000.0 * r1PerSecond);
  return s0 * std::sin(alpha) * (1.0 - e) / (1.0 - std::cos(alpha) * e);
}

// T2: S = S_BL·exp(-TE·C/k) after the baseline frames 1 and 2; frame 0 is 3·S_BL.
constexpr double TE = 20.0, KT2 = 2.0;
// Follows from C = -k/TE·ln(S/S_BL). Frame 0 with three times the baseline signal gives -0.1·ln 3,
// about -0.11: a signal above the baseline is a negative concentration and must not be cut to 0.
// Frame 3 gives 0.9.
double T2Concentration(const itk::Index<3>&, unsigned int t)
{
  if (t == 0)
    return -KT2 / TE * std::log(3.0);
  return t > 2 ? 0.3 * t : 0.0;
}

std::vector<DynamicRow> DynamicRows()
{
  // Flat up to frame 2, then raised by a tenth per frame number: frame 3 has 1.3 times the
  // baseline signal. With factor 2 the relative result there is 0.6, and the absolute one 60 at
  // the voxel whose baseline is 100.
  const auto enhanced = [](const itk::Index<3>& i, unsigned int t) {
    return BaselineSignal(i) * (t > 2 ? 1.0 + 0.1 * t : 1.0);
  };
  // The rows run in this order in one open view. Each one enters the values its method needs,
  // since the controls still hold those of the row before.
  return {
    { "relative", false, "radioButton_relativeEnchancement", enhanced, nullptr,
      { { "factorSpinBox", 2.0 }, { "spinBox_baselineEndTimeStep", 2 } },
      [](const itk::Index<3>&, unsigned int t) { return t > 2 ? 2.0 * 0.1 * t : 0.0; }, 1e-12 },
    { "absolute", false, "radioButton_absoluteEnhancement", enhanced, nullptr,
      { { "factorSpinBox", 2.0 }, { "spinBox_baselineEndTimeStep", 2 } },
      [](const itk::Index<3>& i, unsigned int t) { return t > 2 ? 2.0 * 0.1 * t * BaselineSignal(i) : 0.0; },
      1e-12 },
    { "variable flip angle", false, "radioButtonUsingT1viaVFA",
      [](const itk::Index<3>& i, unsigned int t) {
        // The concentration raises the relaxation rate by R1·C on top of R10: at the first voxel
        // frame 3 has 0.8 + 4.5·0.2 = 1.7. The PDW image is made from the same S0 and R10 without
        // agent, at the other flip angle.
        return SpoiledGradientEcho(S0(i), R10(i) + R1 * VfaConcentration(i, t), Alpha);
      },
      [](const itk::Index<3>& i) { return SpoiledGradientEcho(S0(i), R10(i), AlphaPDW); },
      { { "TRSpinBox", TR },
        { "RelaxivitySpinBox", R1 },
        { "FlipangleSpinBox", Alpha },
        { "FlipanglePDWSpinBox", AlphaPDW },
        { "spinBox_baselineEndTimeStep", 2 } },
      VfaConcentration, 1e-6 },
    { "T2", true, nullptr,
      [](const itk::Index<3>& i, unsigned int t) {
        // Frame 0 is spoiled on purpose. The baseline range of this row starts at frame 1, so a
        // conversion that ignored the start would work with a baseline other than S_BL and miss
        // every expected value.
        return t == 0 ? 3.0 * BaselineSignal(i) : BaselineSignal(i) * std::exp(-TE * T2Concentration(i, t) / KT2);
      },
      nullptr,
      { { "T2FactorSpinBox", KT2 },
        { "T2EchoTimeSpinBox", TE },
        { "spinBox_baselineEndTimeStepT2", 2 },
        { "spinBox_baselineStartTimeStepT2", 1 } },
      T2Concentration, 1e-9 },
  };
}
} // namespace

// Creates the signal from a known concentration and requires the converter to give that
// concentration back, for each of the four dynamic methods.
TEST_F(ConcentrationCurveConverterViewTest, DynamicConversionsRecoverTheClosedForms)
{
  Open();
  for (const DynamicRow& row : DynamicRows())
  {
    SCOPED_TRACE(row.name);
    // A node of its own for each row, so ConcentrationChild finds one child although earlier
    // results stay in the storage.
    auto perf = MakeNode(std::string("Perf ") + row.name, MakeSeries(row.signal));
    storage->Add(perf);
    vrex::DataNode::Pointer pdw;
    if (row.pdw)
    {
      pdw = MakeNode("PDW", MakeVolume(row.pdw));
      storage->Add(pdw);
    }
    if (row.t2)
    {
      Choose("radioButton_T2");
      Select("t2TimeSeriesNodeSelector", perf);
    }
    else
    {
      Choose("radioButton_T1");
      Choose("radioButton4D");
      // The method comes before the PDW selection because choosing variable flip angle is what
      // enables that selector.
      Choose(row.method);
      Select("timeSeriesNodeSelector", perf);
      if (pdw)
        Select("PDWImageNodeSelector", pdw);
    }
    // Entered after the series is selected: the baseline boxes take their maximum from it, and an
    // end of 2 would be clamped while that maximum is still lower.
    for (const auto& [spinBox, value] : row.settings)
      SetValue(spinBox, value);
    Click("btnConvertToConcentration");

    const vrex::DataNode::Pointer child = ConcentrationChild(perf);
    ASSERT_TRUE(child);
    const auto* image = dynamic_cast<const vrex::Image*>(child->GetData());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetTimeSteps(), Steps);
    const Series::Pointer result = ToItk<Series>(image);
    std::size_t mismatches = 0;
    for (itk::ImageRegionConstIteratorWithIndex<Series> it(result, result->GetLargestPossibleRegion()); !it.IsAtEnd();
         ++it)
    {
      const auto i = it.GetIndex();
      const double expected = row.concentration({ { i[0], i[1], i[2] } }, static_cast<unsigned int>(i[3]));
      // A purely relative bound would be 0 where the expected value is 0 and would refuse any
      // rounding. The floor of 1e-3 leaves 1e-9 there for variable flip angle with its tolerance
      // of 1e-6.
      const double scale = std::max(std::abs(expected), 1e-3);
      if (std::abs(it.Get() - expected) > row.tolerance * scale)
      {
        // Prints the first four bad voxels and just counts the others, so the log stays readable.
        if (++mismatches < 5)
          ADD_FAILURE() << "voxel " << i << ": " << it.Get() << " instead of " << expected;
      }
    }
    EXPECT_EQ(mismatches, 0u);
    // The record is not cleared between rows, so each check covers all rows run so far.
    EXPECT_TRUE(log.Texts(vrex::LogLevel::Error).empty());
  }
}

// Refused settings: the message box names the reason, an error record is
// logged, nothing is added, the settings stay, and a valid click then works.
// (A 3D image with variable flip angle keeps Convert disabled instead.)
TEST_F(ConcentrationCurveConverterViewTest, RefusedConversionsAreReportedAndAddNothing)
{
  // The same signals as in the variable flip angle row above, so the click after the repair has
  // data that convert properly.
  auto series = MakeNode("Series", MakeSeries([](const itk::Index<3>& i, unsigned int t) {
                           return SpoiledGradientEcho(S0(i), R10(i) + R1 * VfaConcentration(i, t), Alpha);
                         }));
  auto pdw = MakeNode("PDW", MakeVolume([](const itk::Index<3>& i) { return SpoiledGradientEcho(S0(i), R10(i), 90); }));
  auto volume = MakeNode("Volume", MakeVolume(BaselineSignal));
  // Same voxel count and values as the volume, with 3 mm in place of 2 mm spacing, so the refusal
  // can come from the grid alone.
  auto coarse = MakeNode("Coarse baseline", MakeVolume(BaselineSignal, 3.0));
  // Half the signal: once repaired, the relative enhancement with factor 1 is (S - S/2)/(S/2) = 1
  // at every voxel.
  auto baseline = MakeNode("Baseline", MakeVolume([](const itk::Index<3>& i) { return BaselineSignal(i) / 2; }));
  for (const auto& node : { series, pdw, volume, coarse, baseline })
    storage->Add(node);
  Open();

  // setUp brings the form to a state that the button allows and the library refuses, reason is a
  // part of the message expected, and repair changes the single control at fault.
  struct Row
  {
    const char* name;
    std::function<void()> setUp;
    const char* reason;
    std::function<void()> repair;
  };
  const Row rows[] = {
    { "a baseline on another grid",
      [&] {
        Choose("radioButton_T1");
        Choose("radioButton3D");
        Choose("radioButton_relativeEnchancement");
        SetValue("factorSpinBox", 1.0);
        Select("image3DNodeSelector", volume);
        Select("baselineImageNodeSelector", coarse);
      },
      "Inputs do not occupy the same physical space!", [&] { Select("baselineImageNodeSelector", baseline); } },
    { "a PDW flip angle of 0",
      [&] {
        Choose("radioButton_T1");
        Choose("radioButton4D");
        // Selected before the baseline end is set, because the first row left the T1 range boxes
        // with a maximum of 0.
        Select("timeSeriesNodeSelector", series);
        Choose("radioButtonUsingT1viaVFA");
        SetValue("TRSpinBox", TR);
        SetValue("FlipangleSpinBox", Alpha);
        SetValue("RelaxivitySpinBox", R1);
        SetValue("spinBox_baselineEndTimeStep", 2);
        Select("PDWImageNodeSelector", pdw);
        // ConvertProblem does not look at this box, so Convert stays enabled and the refusal has
        // to come from the library after the click.
        SetValue("FlipanglePDWSpinBox", 0.0);
      },
      "flip angles", [&] { SetValue("FlipanglePDWSpinBox", AlphaPDW); } },
  };
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.name);
    row.setUp();
    // Cleared after the setup, so the records examined below stem from the click.
    log.Clear();
    const auto nodesBefore = storage->GetAll()->Size();
    // If the button were disabled the click would do nothing and the box would never appear.
    ASSERT_TRUE(ConvertEnabled());

    QString shown;
    // Has to be arranged before the click: the warning is modal and the click does not return
    // until the box is closed, which accept() does from here.
    vrex::testing::WhenModal<QMessageBox>([&shown](QMessageBox* box) {
      shown = box->text();
      EXPECT_EQ(box->icon(), QMessageBox::Warning);
      box->accept();
    });
    Click("btnConvertToConcentration");
    EXPECT_TRUE(shown.contains(row.reason)) << shown.toStdString();
    const auto errors = log.Messages();
    bool logged = false;
    // Other records may accompany the failure, so one error with the reason in its text is enough;
    // that one must carry the plugin's module name.
    for (const auto& message : errors)
      if (message.level == vrex::LogLevel::Error &&
          message.message.find(QString(row.reason).trimmed().toStdString()) != std::string::npos)
      {
        logged = true;
        EXPECT_EQ(message.moduleName, ModuleName);
      }
    EXPECT_TRUE(logged);
    EXPECT_EQ(storage->GetAll()->Size(), nodesBefore) << "no node added";
    // A failed click leaves selection and settings in place, so the user can correct one value and
    // try again.
    EXPECT_TRUE(ConvertEnabled()) << "the controls are left as they were";

    row.repair();
    // No handler for a message box is set up this time, since the repaired settings must convert
    // without one.
    Click("btnConvertToConcentration");
    // Exactly one node more: the refused click added nothing and the valid one adds just its
    // result.
    EXPECT_EQ(storage->GetAll()->Size(), nodesBefore + 1) << "the next valid conversion succeeds";
    const auto all = storage->GetAll();
    // Takes the result out again, so the next row starts from the input nodes alone.
    for (const auto& node : *all)
      if (node->GetName().find("_Concentration") != std::string::npos)
        storage->Remove(node);
  }
}

