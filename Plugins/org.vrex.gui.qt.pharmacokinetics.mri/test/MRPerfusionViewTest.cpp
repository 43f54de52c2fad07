// The MR perfusion view on the user's path in the headless workbench, on
// synthetic DCE data with known answers: 16 x 16 x 4 voxels, 60 frames of
// 1 s, a bi-exponential plasma curve after 3 baseline frames, the closed-form
// Tofts, extended Tofts and two-compartment-exchange responses, and the
// signal S = S_BL·(1 + C/k). Results are checked against the truth and
// against ITK's label statistics.
#include "MRPerfusionView.h"
#include "vrexFittingViewSupport.h"
#include "vrexModelFitImageHelpers.h"
#include "vrexResultViewFormTestSupport.h"

#include <vrexLogTestBackends.h>

#include <ctkPluginFramework.h>

#include <QvrexInitialValuesManagerWidget.h>
#include <QvrexSimpleBarrierManagerWidget.h>
#include <QvrexSingleNodeSelectionWidget.h>

#include <vrexDescriptivePharmacokineticBrixModelFactory.h>
#include <vrexExtendedToftsModelFactory.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexModelFitConstants.h>
#include <vrexModelFitResultHelper.h>
#include <vrexStandardToftsModelFactory.h>
#include <vrexTwoCompartmentExchangeModelFactory.h>

#include <vrexLabelSetImage.h>

#include <vrexGenericProperty.h>
#include <vrexIOUtil.h>
#include <vrexImageCast.h>
#include <vrexMessage.h>

#include <itkImageFileWriter.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkLabelStatisticsImageFilter.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>
#include <QToolBox>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <set>

using vrex::testing::RecordingBackend;
using vrex::testing::ScopedRegistration;

namespace
{
const QString ViewId = "org.vrex.views.pharmacokinetics.mri";
constexpr unsigned int Frames = 60;
constexpr double BolusSeconds = 3.0;
constexpr double Hematocrit = 0.45;
constexpr double Factor = 2.0;

using Volume = itk::Image<double, 3>;
using Series4 = itk::Image<double, 4>;
using LabelVolume = itk::Image<unsigned short, 3>;
using Index = itk::Index<3>;

// The plasma curve: A·(e^{-m1 τ} - e^{-m2 τ}) after the bolus, a sum of
// exponentials a_i e^{-m_i τ}.
const double PlasmaA[2] = { 6.0, -6.0 };
const double PlasmaM[2] = { 0.01, 0.3 };

double Plasma(double t)
{
  const double tau = t - BolusSeconds;
  if (tau <= 0.0)
    return 0.0;
  return PlasmaA[0] * std::exp(-PlasmaM[0] * tau) + PlasmaA[1] * std::exp(-PlasmaM[1] * tau);
}

// ∫_0^τ Cp(s) e^{-rate (τ-s)} ds of the plasma curve, in closed form.
double PlasmaConvolution(double t, double rate)
{
  const double tau = t - BolusSeconds;
  if (tau <= 0.0)
    return 0.0;
  double sum = 0.0;
  for (int i = 0; i < 2; ++i)
  {
    const double gap = rate - PlasmaM[i];
    // At equal rates the quotient is its limit τ·e^{-rate τ}.
    sum += PlasmaA[i] * (std::abs(gap) < 1e-12 ? tau * std::exp(-rate * tau)
                                               : (std::exp(-PlasmaM[i] * tau) - std::exp(-rate * tau)) / gap);
  }
  return sum;
}

// Standard (vp = 0) and extended Tofts; Ktrans in 1/min, times in s.
double Tofts(double ktrans, double ve, double vp, double t)
{
  const double k = ktrans / 60.0;
  return k * PlasmaConvolution(t, k / ve) + vp * Plasma(t);
}

// The two-compartment exchange response (F, PS in ml/min/ml): the 2 x 2
// system x' = M x + (F/vp·Cp, 0) solved through its eigenvalues.
double Exchange(double f, double ps, double ve, double vp, double t)
{
  f /= 60.0;
  ps /= 60.0;
  const double m00 = -(f + ps) / vp, m01 = ps / vp, m10 = ps / ve, m11 = -ps / ve;
  const double half = (m00 + m11) / 2.0, det = m00 * m11 - m01 * m10;
  const double root = std::sqrt(half * half - det);
  const double lambda[2] = { half + root, half - root };
  double sum = 0.0;
  for (int j = 0; j < 2; ++j)
  {
    // Eigenvector (m01, λ - m00); the plasma input b = (F/vp, 0) in that basis.
    const double other = lambda[1 - j];
    const double coefficient = (vp * (m00 - other) + ve * m10) * (f / vp) / (lambda[j] - other);
    sum += coefficient * PlasmaConvolution(t, -lambda[j]);
  }
  return sum;
}

using ConcentrationCurve = std::function<double(const Index&, double)>;
// The signal of a voxel for its concentration.
using SignalOfConcentration = std::function<double(const Index&, double)>;

// Variable flip angle: S0 and R10 per voxel, TR 5 ms, r1 4.5 /(mM·s), flip
// angles 15° (series) and 90° (PDW image).
constexpr double TR = 5.0, R1 = 4.5, Alpha = 15.0, AlphaPDW = 90.0;

double S0(const Index& i)
{
  return 800.0 + 20.0 * i[0] + 5.0 * i[1] + i[2];
}

double R10(const Index& i)
{
  return 0.8 + 0.1 * i[0] + 0.02 * i[2]; // 1/s
}

double SpoiledGradientEcho(double s0, double r1PerSecond, double degrees)
{
  const double alpha = degrees / 180.0 * std::acos(-1.0);
  const double e = std::exp(-TR / 1000.0 * r1PerSecond);
  return s0 * std::sin(alpha) * (1.0 - e) / (1.0 - std::cos(alpha) * e);
}

double SpoiledSignal(const Index& i, double concentration)
{
  return SpoiledGradientEcho(S0(i), R10(i) + R1 * concentration, Alpha);
}

// The geometry of every image of the tests.
Volume::Pointer Reference()
{
  auto reference = Volume::New();
  reference->SetRegions(Volume::SizeType{ { 16, 16, 4 } });
  Volume::SpacingType spacing;
  spacing[0] = 2.0, spacing[1] = 2.0, spacing[2] = 4.0;
  reference->SetSpacing(spacing);
  reference->Allocate(true);
  return reference;
}

// A 3D image of double voxels on the grid of the tests (spacing scaled by
// gridScale).
vrex::Image::Pointer MakeVolume(const std::function<double(const Index&)>& value, double gridScale = 1.0)
{
  auto volume = Reference();
  auto spacing = volume->GetSpacing();
  for (unsigned int d = 0; d < 3; ++d)
    spacing[d] *= gridScale;
  volume->SetSpacing(spacing);
  for (itk::ImageRegionIteratorWithIndex<Volume> it(volume, volume->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    it.Set(value(it.GetIndex()));
  return vrex::ImportItkImage(volume.GetPointer());
}

double Baseline(const Index& i)
{
  return 80.0 + 10.0 * std::sin(0.4 * i[0]) + 5.0 * i[1] + 3.0 * i[2];
}

// A series of double voxels written as NRRD with its time bounds and loaded as the workbench does (its
// spacing scaled by gridScale).
vrex::Image::Pointer WriteSeries(const std::string& path, const std::function<double(const Index&, double)>& voxel,
                                 double gridScale = 1.0)
{
  const auto reference = Reference();
  auto series = Series4::New();
  const auto size3 = reference->GetLargestPossibleRegion().GetSize();
  series->SetRegions(Series4::SizeType{ { size3[0], size3[1], size3[2], Frames } });
  Series4::SpacingType spacing;
  for (unsigned int d = 0; d < 3; ++d)
    spacing[d] = reference->GetSpacing()[d] * gridScale;
  spacing[3] = 1000.0;
  series->SetSpacing(spacing);
  series->Allocate();
  for (itk::ImageRegionIteratorWithIndex<Series4> it(series, series->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto i = it.GetIndex();
    it.Set(voxel({ { i[0], i[1], i[2] } }, static_cast<double>(i[3])));
  }
  auto writer = itk::ImageFileWriter<Series4>::New();
  writer->SetInput(series);
  writer->SetFileName(path);
  writer->Update();
  return dynamic_cast<vrex::Image*>(vrex::IOUtil::Load(path).at(0).GetPointer());
}

bool InTissue(const Index& i)
{
  return i[0] >= 2 && i[0] < 9 && i[1] >= 2 && i[1] < 14;
}

bool InArtery(const Index& i)
{
  return i[0] >= 12 && i[0] < 15 && i[1] >= 3 && i[1] < 7;
}

LabelVolume::Pointer LabelPixels(unsigned short value, const std::function<bool(const Index&)>& inside)
{
  const auto reference = Reference();
  auto pixels = LabelVolume::New();
  pixels->CopyInformation(reference);
  pixels->SetRegions(reference->GetLargestPossibleRegion());
  pixels->Allocate();
  for (itk::ImageRegionIteratorWithIndex<LabelVolume> it(pixels, pixels->GetLargestPossibleRegion()); !it.IsAtEnd();
       ++it)
    it.Set(inside(it.GetIndex()) ? value : 0);
  return pixels;
}

vrex::LabelSetImage::Pointer MakeLabelSet(unsigned short value, const std::string& name,
                                          const std::function<bool(const Index&)>& inside)
{
  auto pixels = LabelPixels(value, inside);
  auto labelSet = vrex::LabelSetImage::New();
  labelSet->InitializeByItk(pixels.GetPointer());
  labelSet->SetVolume(pixels->GetBufferPointer());
  labelSet->AddLabel(vrex::Label::New(value, name), 0);
  return labelSet;
}

vrex::DataNode::Pointer Node(const std::string& name, vrex::BaseData* data)
{
  auto node = vrex::DataNode::New();
  node->SetName(name);
  node->SetData(data);
  return node;
}

// The AIF file of the closed form at 0.5 s, in seconds (times written
// multiplied by timeScale, values by valueScale, over the first `seconds`).
std::string WriteAIFFile(const std::string& path, bool decreasing = false, double timeScale = 1.0,
                         double seconds = Frames, double valueScale = 1.0)
{
  std::ofstream file(path);
  file.precision(17);
  // Decreasing: from 60 s down to 0 s, so that the series' range is covered.
  for (unsigned int k = 0; (decreasing ? k <= 2 * Frames : k < 2 * Frames) && k * 0.5 <= seconds; ++k)
  {
    const double t = decreasing ? (2 * Frames - k) * 0.5 : k * 0.5;
    file << t * timeScale << "," << valueScale * Plasma(t) << "\n";
  }
  return path;
}

double Relative(double expected, double actual)
{
  return std::abs(actual - expected) / std::max(std::abs(expected), 1e-300);
}

// The known parameter maps of the Tofts series.
double KtransOf(const Index& i)
{
  return 0.17 + 0.02 * static_cast<double>(i[0]);
}

double VeOf(const Index& i)
{
  return 0.26 + 0.02 * static_cast<double>(i[1]);
}

class MRPerfusionViewTest : public vrex::testing::ResultViewFormTest
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(harness.LoadPlugin(CONCENTRATION_PLUGIN_FILE)) << harness.Problems().join("\n").toStdString();
    ASSERT_TRUE(harness.LoadPlugin(PERFUSION_PLUGIN_FILE)) << harness.Problems().join("\n").toStdString();
    storage = harness.DataStorage();
    ASSERT_TRUE(storage);
    tissue = Node("Tissue", MakeLabelSet(1, "tissue", InTissue));
    artery = Node("AIF", MakeLabelSet(2, "AIF", InArtery));
    storage->Add(tissue);
    storage->Add(artery);
  }

  // A series of concentrations conc(index, t) as signal (relative
  // enhancement with Factor) or, with asConcentration, as it is. The artery
  // voxels carry the blood curve, plasma × (1 - hematocrit).
  vrex::DataNode::Pointer AddSeries(const std::string& name, const ConcentrationCurve& conc, bool asConcentration = false)
  {
    const auto curve = [conc](const Index& i, double t)
    { return InArtery(i) ? Plasma(t) * (1.0 - Hematocrit) : (InTissue(i) ? conc(i, t) : 0.0); };
    return AddSignalSeries(name, curve,
                           [asConcentration](const Index& i, double c)
                           { return asConcentration ? c : Baseline(i) * (1.0 + c / Factor); });
  }

  // A series whose voxels hold signal(index, conc(index, t)).
  vrex::DataNode::Pointer AddSignalSeries(const std::string& name, const ConcentrationCurve& conc,
                                          const SignalOfConcentration& signal)
  {
    auto node = Node(name, WriteSeries(name + ".nrrd", [&](const Index& i, double t) { return signal(i, conc(i, t)); }));
    storage->Add(node);
    return node;
  }

  void VariableFlipAngle(vrex::DataNode* pdw, double pdwDegrees = AlphaPDW)
  {
    Page(2);
    Choose("radioButtonUsingT1viaVFA");
    Get<QDoubleSpinBox>("TRSpinBox")->setValue(TR);
    Get<QDoubleSpinBox>("FlipangleSpinBox")->setValue(Alpha);
    Get<QDoubleSpinBox>("FlipanglePDWSpinBox")->setValue(pdwDegrees);
    Get<QDoubleSpinBox>("RelaxivitySpinBox")->setValue(R1);
    Get<QSpinBox>("spinBox_baselineStartTimeStep")->setValue(0);
    Get<QSpinBox>("spinBox_baselineEndTimeStep")->setValue(2);
    Select("PDWImageNodeSelector", pdw);
    harness.ProcessEvents();
  }

  vrex::DataNode::Pointer OnlyChild(const vrex::DataNode* parent, const std::string& name) const
  {
    vrex::DataNode::Pointer found;
    int count = 0;
    for (const auto& child : Children(parent))
      if (child->GetName() == name)
        found = child, ++count;
    EXPECT_EQ(count, 1) << name;
    return found;
  }

  // Every voxel of the node's image against the closed form.
  static void ExpectConcentrations(const vrex::DataNode* node, const ConcentrationCurve& truth, double tolerance)
  {
    ASSERT_TRUE(node);
    const auto converted = ToItk4(dynamic_cast<vrex::Image*>(node->GetData()));
    ASSERT_TRUE(converted);
    for (itk::ImageRegionConstIteratorWithIndex<Series4> it(converted, converted->GetLargestPossibleRegion());
         !it.IsAtEnd(); ++it)
    {
      const auto j = it.GetIndex();
      const double expected = truth({ { j[0], j[1], j[2] } }, static_cast<double>(j[3]));
      EXPECT_NEAR(it.Get(), expected, tolerance * std::max(1.0, std::abs(expected))) << node->GetName() << " " << j;
    }
  }

  void Open()
  {
    view = dynamic_cast<MRPerfusionView*>(harness.OpenView(ViewId).GetPointer());
    ASSERT_NE(view, nullptr) << harness.Problems().join("\n").toStdString();
    controls = vrex::testing::FindForm("MRPerfusionViewControls");
    ASSERT_NE(controls, nullptr);
    infoBox = Get<QTextEdit>("infoBox");
  }

  // Radio buttons and check boxes as a user clicks them: on the indicator
  // (a stretched button takes no click in its empty middle).
  void Choose(const char* button)
  {
    auto* box = Get<QAbstractButton>(button);
    ASSERT_TRUE(box->isVisible() && box->isEnabled()) << button;
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    harness.ProcessEvents();
  }

  // The AIF button's file dialog answered with the file's full name.
  void ReadAIFFileThroughTheDialog(const std::string& file)
  {
    const QString path = QFileInfo(QString::fromStdString(file)).absoluteFilePath();
    vrex::testing::WhenFileDialogTakes(path);
    Click("btnAIFFile");
  }

  // The view open on the series for a standard Tofts fit of the tissue
  // region with relative enhancement and the AIF of a file (none read yet).
  void OpenRegionFitWithAIFFile(vrex::DataNode* series)
  {
    Open();
    Select("timeSeriesNodeSelector", series);
    Select("maskNodeSelector", tissue);
    Choose("radioROIbased");
    ChooseModel(2);
    Choose("radioAIFFile");
    RelativeEnhancement();
  }

  // The view open on the standard Tofts series "DCE" (Ktrans and ve by
  // voxel) with the tissue mask, the AIF of the AIF mask and relative
  // enhancement: ready to start.
  vrex::DataNode::Pointer OpenStandardToftsSeries()
  {
    auto series = AddSeries("DCE", [](const Index& i, double t) { return Tofts(KtransOf(i), VeOf(i), 0.0, t); });
    Open();
    Select("timeSeriesNodeSelector", series);
    Select("maskNodeSelector", tissue);
    ChooseModel(2);
    Select("AIFMaskNodeSelector", artery);
    RelativeEnhancement();
    return series;
  }

  void ChooseModel(int index)
  {
    Get<QComboBox>("comboModel")->setCurrentIndex(index);
    harness.ProcessEvents();
  }

  void Page(int index)
  {
    Get<QToolBox>("toolboxConfiguration")->setCurrentIndex(index);
    harness.ProcessEvents();
  }

  void RelativeEnhancement()
  {
    Page(2);
    Choose("radioButton_relativeEnchancement");
    Get<QDoubleSpinBox>("factorSpinBox")->setValue(Factor);
    Get<QSpinBox>("spinBox_baselineStartTimeStep")->setValue(0);
    Get<QSpinBox>("spinBox_baselineEndTimeStep")->setValue(2);
    harness.ProcessEvents();
  }

  // The ends of fits: finished, failed after an error, or without anything fitted.
  int FinishedLines() const
  {
    const QString text = infoBox->toPlainText();
    return text.count("Fitting finished.") + text.count("Fitting failed: no result was stored.") +
           text.count("No result was stored.");
  }

  void PressStart()
  {
    finishedBefore = FinishedLines();
    auto* start = Get<QPushButton>("btnModelling");
    ASSERT_TRUE(start->isEnabled()) << infoBox->toPlainText().toStdString();
    QTest::mouseClick(start, Qt::LeftButton);
  }

  bool WaitForFit()
  {
    const bool finished = vrex::testing::SpinUntil([this] { return FinishedLines() > finishedBefore; });
    const bool idle = vrex::testing::SpinUntilPoolIdle();
    harness.ProcessEvents();
    return finished && idle;
  }

  void RunFit()
  {
    PressStart();
    ASSERT_TRUE(WaitForFit()) << infoBox->toPlainText().toStdString();
  }

  std::vector<vrex::DataNode::Pointer> Children(const vrex::DataNode* node) const
  {
    const auto children = storage->GetDerivations(node);
    return std::vector<vrex::DataNode::Pointer>(children->begin(), children->end());
  }

  // The one fit whose maps lie below the node (the fit's input is the
  // concentration image when the view converted the series).
  vrex::modelFit::ModelFitInfo::ConstPointer OnlyFit(const vrex::DataNode* node) const
  {
    std::set<std::string> uids;
    for (const auto& child : Children(node))
    {
      const auto own = vrex::modelFit::GetFitUIDsOfNode(child, nullptr);
      uids.insert(own.begin(), own.end());
    }
    EXPECT_EQ(uids.size(), 1u);
    return uids.empty() ? nullptr : vrex::modelFit::CreateFitInfoFromNode(*uids.begin(), storage);
  }

  static Volume::Pointer Map(const vrex::modelFit::ModelFitInfo* fit, const std::string& name)
  {
    const auto parameter = fit->GetParameter(name, vrex::modelFit::Parameter::Type::Parameter);
    EXPECT_TRUE(parameter) << name;
    return parameter ? vrex::testing::ToItk(parameter->image) : nullptr;
  }

  static Series4::Pointer ToItk4(const vrex::Image* image)
  {
    Series4::Pointer series;
    vrex::CastToItkImage(image, series);
    return series;
  }

  // ITK's mean of each frame of the series in the label's voxels.
  static std::vector<double> LabelMeans(const vrex::Image* image, const std::function<bool(const Index&)>& inside)
  {
    const auto series = ToItk4(image);
    const auto labels = LabelPixels(1, inside);
    std::vector<double> means;
    for (unsigned int k = 0; k < Frames; ++k)
    {
      auto frame = Volume::New();
      frame->CopyInformation(labels);
      frame->SetRegions(labels->GetLargestPossibleRegion());
      frame->Allocate();
      for (itk::ImageRegionIteratorWithIndex<Volume> it(frame, frame->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      {
        const auto i = it.GetIndex();
        it.Set(series->GetPixel({ { i[0], i[1], i[2], k } }));
      }
      auto statistics = itk::LabelStatisticsImageFilter<Volume, LabelVolume>::New();
      statistics->SetInput(frame);
      statistics->SetLabelInput(labels);
      statistics->Update();
      means.push_back(statistics->GetMean(1));
    }
    return means;
  }

  MRPerfusionView* view = nullptr;
  QTextEdit* infoBox = nullptr;
  vrex::DataNode::Pointer tissue, artery;
  int finishedBefore = 0;
  RecordingBackend log;
  ScopedRegistration logRegistration{ &log };
};
} // namespace

TEST_F(MRPerfusionViewTest, StandardToftsPerVoxelWithTheAIFOfTheMaskAndRelativeEnhancement)
{
  auto series = OpenStandardToftsSeries();
  std::vector<std::string> added;
  const vrex::MessageFunctionDelegate1<const vrex::DataNode*> onAdd(
    [&](const vrex::DataNode* node) { added.push_back(node->GetName()); });
  storage->AddNodeEvent += onAdd;
  RunFit();
  storage->AddNodeEvent -= onAdd;
  ASSERT_TRUE(log.Texts(vrex::LogLevel::Error).empty()) << log.Texts(vrex::LogLevel::Error).front();

  // Exactly one visible "Concentration" node below the series, after the result maps.
  ASSERT_FALSE(added.empty());
  EXPECT_EQ(added.back(), "Concentration");
  EXPECT_EQ(std::count(added.begin(), added.end(), "Concentration"), 1);
  vrex::DataNode::Pointer concentration;
  for (const auto& child : Children(series))
    if (child->GetName() == "Concentration")
      concentration = child;
  ASSERT_TRUE(concentration);
  bool visible = false;
  EXPECT_TRUE(concentration->GetBoolProperty("visible", visible) && visible);
  const auto converted = ToItk4(dynamic_cast<vrex::Image*>(concentration->GetData()));
  for (itk::ImageRegionConstIteratorWithIndex<Series4> it(converted, converted->GetLargestPossibleRegion()); !it.IsAtEnd();
       ++it)
  {
    const auto j = it.GetIndex();
    const Index i = { { j[0], j[1], j[2] } };
    const double t = static_cast<double>(j[3]);
    const double expected = InArtery(i) ? Plasma(t) * (1.0 - Hematocrit) : (InTissue(i) ? Tofts(KtransOf(i), VeOf(i), 0.0, t) : 0.0);
    EXPECT_NEAR(it.Get(), expected, 1e-9 * std::max(1.0, std::abs(expected))) << j;
  }

  const auto fit = OnlyFit(series);
  ASSERT_TRUE(fit);
  const auto& aif = fit->inputData.GetTableValue("AIF");
  ASSERT_EQ(aif.size(), Frames);
  const auto arteryMeans = LabelMeans(concentration->GetData() ? dynamic_cast<vrex::Image*>(concentration->GetData()) : nullptr, InArtery);
  for (unsigned int k = 0; k < Frames; ++k)
  {
    EXPECT_NEAR(aif[k], Plasma(k), 1e-9 * std::max(1.0, Plasma(k))) << k;
    EXPECT_NEAR(aif[k], arteryMeans[k] / (1.0 - Hematocrit), 1e-9 * std::max(1.0, Plasma(k))) << k;
  }

  const auto ktrans = Map(fit, "Ktrans"), ve = Map(fit, "ve");
  ASSERT_TRUE(ktrans && ve);
  for (itk::ImageRegionConstIteratorWithIndex<Volume> it(ktrans, ktrans->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto i = it.GetIndex();
    if (InTissue(i))
    {
      EXPECT_LT(Relative(KtransOf(i), it.Get()), 0.02) << i;
      EXPECT_LT(Relative(VeOf(i), ve->GetPixel(i)), 0.02) << i;
    }
    else
    {
      EXPECT_EQ(it.Get(), 0.0) << i;
    }
  }
  EXPECT_TRUE(infoBox->toPlainText().endsWith("Fitting finished."));
}

TEST_F(MRPerfusionViewTest, ExtendedToftsOnTheRegionWithTheAIFOfAFile)
{
  const double ktrans = 0.35, veTrue = 0.3, vp = 0.05;
  auto series = AddSeries("DCE", [&](const Index&, double t) { return Tofts(ktrans, veTrue, vp, t); });
  const std::string file = WriteAIFFile("aif.csv");
  Open();
  Select("timeSeriesNodeSelector", series);
  Select("maskNodeSelector", tissue);
  Choose("radioROIbased");
  ChooseModel(3);
  Choose("radioAIFFile");
  ReadAIFFileThroughTheDialog(file);
  EXPECT_TRUE(Get<QLineEdit>("aifFilePath")->text().endsWith("aif.csv"));
  RelativeEnhancement();
  RunFit();

  const auto fit = OnlyFit(series);
  ASSERT_TRUE(fit);
  const auto& roi = fit->inputData.GetTableValue("ROI");
  EXPECT_EQ(fit->inputData.GetTableValue("AIF").size(), 2 * Frames);
  vrex::DataNode::Pointer concentration = storage->GetNamedNode("Concentration");
  ASSERT_TRUE(concentration);
  const auto means = LabelMeans(dynamic_cast<vrex::Image*>(concentration->GetData()), InTissue);
  ASSERT_EQ(roi.size(), Frames);
  for (unsigned int k = 0; k < Frames; ++k)
    EXPECT_NEAR(roi[k], means[k], 1e-9 * std::max(1.0, std::abs(means[k]))) << k;
  const auto mapKtrans = Map(fit, "Ktrans"), mapVe = Map(fit, "ve"), mapVp = Map(fit, "vp");
  ASSERT_TRUE(mapKtrans && mapVe && mapVp);
  const Index inside = { { 4, 4, 1 } };
  EXPECT_LT(Relative(ktrans, mapKtrans->GetPixel(inside)), 0.01);
  EXPECT_LT(Relative(veTrue, mapVe->GetPixel(inside)), 0.01);
  EXPECT_LT(Relative(vp, mapVp->GetPixel(inside)), 0.01);
}

TEST_F(MRPerfusionViewTest, ExchangeModelOnConcentrationsAddsOnlyTheResults)
{
  auto series = AddSeries("Concentrations", [](const Index&, double t) { return Exchange(30.0, 6.0, 0.3, 0.08, t); },
                          true);
  Open();
  Select("timeSeriesNodeSelector", series);
  Select("maskNodeSelector", tissue);
  ChooseModel(4);
  Select("AIFMaskNodeSelector", artery);
  ASSERT_TRUE(Get<QRadioButton>("radioButtonNoConversion")->isChecked());
  const std::size_t before = storage->GetAll()->size();
  RunFit();
  ASSERT_TRUE(log.Texts(vrex::LogLevel::Error).empty()) << log.Texts(vrex::LogLevel::Error).front();
  const auto fit = OnlyFit(series);
  ASSERT_TRUE(fit);
  EXPECT_EQ(storage->GetAll()->size(), before + Children(series).size());
  EXPECT_FALSE(storage->GetNamedNode("Concentration"));
  for (const auto& child : Children(series))
    EXPECT_TRUE(fit->GetParameter(child->GetName(), vrex::modelFit::Parameter::Type::Parameter) ||
                fit->GetParameter(child->GetName(), vrex::modelFit::Parameter::Type::Derived) ||
                fit->GetParameter(child->GetName(), vrex::modelFit::Parameter::Type::Criterion) ||
                fit->GetParameter(child->GetName(), vrex::modelFit::Parameter::Type::Evaluation))
      << child->GetName();
}

TEST_F(MRPerfusionViewTest, BrixFitsTheSignalAndIgnoresTheConversionPage)
{
  // The Brix curve with injection time 0.05 min, A = 1.5, kep = 3, kel = 0.4 (1/min).
  const double tau = 0.05, a = 1.5, kep = 3.0, kel = 0.4;
  const auto brix = [&](const Index& i, double t)
  {
    const double m = std::max(0.0, t / 60.0 - tau);
    return Baseline(i) * (1.0 + a * kep * (std::exp(-kel * m) - std::exp(-kep * m)) / (kep - kel));
  };
  auto node = Node("Brix", WriteSeries("brix.nrrd", brix));
  storage->Add(node);
  Open();
  Select("timeSeriesNodeSelector", node);
  Select("maskNodeSelector", tissue);
  ChooseModel(2);
  RelativeEnhancement();
  ChooseModel(1);
  EXPECT_FALSE(Get<QToolBox>("toolboxConfiguration")->isItemEnabled(2));
  EXPECT_FALSE(Get<QPushButton>("btnModelling")->isEnabled()) << "no injection time yet";
  Get<QDoubleSpinBox>("injectiontime")->setValue(tau);
  RunFit();
  const auto fit = OnlyFit(node);
  ASSERT_TRUE(fit);
  EXPECT_FALSE(storage->GetNamedNode("Concentration"));
  const Index inside = { { 3, 5, 2 } };
  EXPECT_LT(Relative(a, Map(fit, "A")->GetPixel(inside)), 1e-4);
  EXPECT_LT(Relative(kep, Map(fit, "kep")->GetPixel(inside)), 1e-4);
  EXPECT_LT(Relative(kel, Map(fit, "kel")->GetPixel(inside)), 1e-4);
}

// Settings the libraries refuse: a red line and an error record, nothing
// stored, the view idle, and the next valid run succeeds.
TEST_F(MRPerfusionViewTest, RefusedSettingsLeaveNothingAndTheNextRunSucceeds)
{
  auto series = AddSeries("DCE", [](const Index& i, double t) { return Tofts(KtransOf(i), VeOf(i), 0.0, t); });
  // A dedicated AIF image whose artery holds NaN from the series' middle on: its AIF is NaN there.
  auto nanArterial = AddSignalSeries(
    "NaN arterial",
    [](const Index& i, double t)
    {
      if (!InArtery(i))
        return 0.0;
      return t >= Frames / 2 ? std::numeric_limits<double>::quiet_NaN() : Plasma(t) * (1.0 - Hematocrit);
    },
    [](const Index& i, double c) { return Baseline(i) * (1.0 + c / Factor); });
  const std::string decreasing = WriteAIFFile("decreasing.csv", true);
  Open();
  Select("timeSeriesNodeSelector", series);
  Select("maskNodeSelector", tissue);
  ChooseModel(2);
  RelativeEnhancement();
  struct ErrorRow
  {
    const char* name;
    std::function<void()> set;
    std::function<void()> reset;
    bool inTheJob;
    const char* says = nullptr; // a part of the error record, when given
  };
  const std::vector<ErrorRow> rows = {
    { "hematocrit 1", [&] { Get<QDoubleSpinBox>("HCLSpinBox")->setValue(1.0); },
      [&] { Get<QDoubleSpinBox>("HCLSpinBox")->setValue(Hematocrit); }, false },
    // Without conversion (which takes NaN signals as 0) the AIF of the image is NaN.
    { "AIF with NaN values",
      [&]
      {
        Page(2);
        Choose("radioButtonNoConversion");
        Choose("checkDedicatedAIFImage");
        Select("AIFImageNodeSelector", nanArterial);
      },
      [&]
      {
        Choose("checkDedicatedAIFImage");
        RelativeEnhancement();
      },
      false, "is refused: it holds NaN or infinite values up to the end of the series \"DCE\"" },
    { "decreasing AIF file",
      [&]
      {
        Choose("radioAIFFile");
        ReadAIFFileThroughTheDialog(decreasing);
      },
      [&] { Choose("radioAIFImage"); }, true },
  };
  Select("AIFMaskNodeSelector", artery);
  for (const ErrorRow& row : rows)
  {
    SCOPED_TRACE(row.name);
    log.Clear();
    infoBox->clear();
    row.set();
    const std::size_t nodes = storage->GetAll()->size();
    if (row.inTheJob)
    {
      RunFit();
      EXPECT_TRUE(infoBox->toPlainText().contains("Error while fitting data. Details: ")) << infoBox->toPlainText().toStdString();
      // No line of a finished fit follows the error.
      EXPECT_FALSE(infoBox->toPlainText().contains("Fitting finished.")) << infoBox->toPlainText().toStdString();
      EXPECT_TRUE(infoBox->toPlainText().endsWith("Fitting failed: no result was stored."));
    }
    else
    {
      PressStart();
      ASSERT_TRUE(vrex::testing::SpinUntilPoolIdle());
      harness.ProcessEvents();
      EXPECT_FALSE(infoBox->toPlainText().contains("Fitting Data Set")) << infoBox->toPlainText().toStdString();
    }
    EXPECT_FALSE(log.Texts(vrex::LogLevel::Error).empty());
    if (row.says != nullptr && !log.Texts(vrex::LogLevel::Error).empty())
      EXPECT_NE(log.Texts(vrex::LogLevel::Error).back().find(row.says), std::string::npos)
        << log.Texts(vrex::LogLevel::Error).back();
    EXPECT_EQ(storage->GetAll()->size(), nodes) << "not even a concentration node";
    EXPECT_TRUE(Get<QWidget>("comboModel")->isEnabled());
    row.reset();
    Select("AIFMaskNodeSelector", artery);
  }
  RunFit();
  EXPECT_TRUE(OnlyFit(series));
  EXPECT_TRUE(storage->GetNamedNode("Concentration"));
}

TEST_F(MRPerfusionViewTest, ControlsFollowModelAIFAndConversion)
{
  auto series = AddSeries("DCE", [](const Index& i, double t) { return Tofts(KtransOf(i), VeOf(i), 0.0, t); });
  auto binary = vrex::testing::MakeMask(dynamic_cast<vrex::Image*>(series->GetData()), InTissue);
  auto binaryNode = Node("Binary", binary);
  binaryNode->SetBoolProperty("binary", true);
  Open();
  auto* start = Get<QPushButton>("btnModelling");
  auto* combo = Get<QComboBox>("comboModel");
  QStringList items;
  for (int k = 0; k < combo->count(); ++k)
    items << combo->itemText(k);
  QStringList expected{ "No model selected" };
  for (vrex::ModelFactoryBase::Pointer factory : std::vector<vrex::ModelFactoryBase::Pointer>{
         vrex::DescriptivePharmacokineticBrixModelFactory::New().GetPointer(),
         vrex::StandardToftsModelFactory::New().GetPointer(), vrex::ExtendedToftsModelFactory::New().GetPointer(),
         vrex::TwoCompartmentExchangeModelFactory::New().GetPointer() })
    expected << QString::fromStdString(factory->GetModelDisplayName());
  EXPECT_EQ(items, expected);

  // A binary image chosen before any series: not used, with a line.
  storage->Remove(series);
  storage->Add(binaryNode);
  Select("maskNodeSelector", binaryNode);
  EXPECT_TRUE(infoBox->toPlainText().contains("\"Binary\" is not a segmentation")) << infoBox->toPlainText().toStdString();
  EXPECT_FALSE(Get<QRadioButton>("radioROIbased")->isEnabled());
  storage->Add(series);
  Select("timeSeriesNodeSelector", series);
  EXPECT_EQ(Get<QSpinBox>("spinBox_baselineEndTimeStep")->maximum(), static_cast<int>(Frames) - 1);
  EXPECT_EQ(Get<QLineEdit>("lineFitName")->placeholderText(), "undefined model_pixel");
  EXPECT_FALSE(Get<QGroupBox>("groupAIF")->isVisible());

  ChooseModel(2);
  EXPECT_TRUE(Get<QGroupBox>("groupAIF")->isVisible());
  Select("AIFMaskNodeSelector", nullptr);
  EXPECT_FALSE(start->isEnabled()) << "no AIF mask";
  Select("AIFMaskNodeSelector", artery);
  EXPECT_TRUE(start->isEnabled());
  Choose("checkDedicatedAIFImage");
  EXPECT_FALSE(start->isEnabled()) << "no dedicated image";
  Choose("checkDedicatedAIFImage");
  Choose("radioAIFFile");
  EXPECT_FALSE(start->isEnabled()) << "no file read yet";
  Choose("radioAIFImage");
  RelativeEnhancement();
  EXPECT_TRUE(start->isEnabled());
  Get<QDoubleSpinBox>("factorSpinBox")->setValue(0.0);
  EXPECT_FALSE(start->isEnabled()) << "factor 0";
  Get<QDoubleSpinBox>("factorSpinBox")->setValue(Factor);
  Get<QSpinBox>("spinBox_baselineStartTimeStep")->setValue(3);
  EXPECT_FALSE(start->isEnabled()) << "start after end";
  Get<QSpinBox>("spinBox_baselineEndTimeStep")->setValue(3);
  EXPECT_TRUE(start->isEnabled()) << "equal frames";

  // The PDW selection refreshes the controls at once.
  auto pdw = Node("PDW", vrex::testing::MakeMask(dynamic_cast<vrex::Image*>(series->GetData()), [](const Index&) { return true; }));
  storage->Add(pdw);
  Choose("radioButtonUsingT1viaVFA");
  Get<QDoubleSpinBox>("FlipangleSpinBox")->setValue(15.0);
  Get<QDoubleSpinBox>("TRSpinBox")->setValue(5.0);
  Get<QDoubleSpinBox>("RelaxivitySpinBox")->setValue(4.5);
  EXPECT_FALSE(start->isEnabled()) << "no PDW image";
  Select("PDWImageNodeSelector", pdw);
  EXPECT_TRUE(start->isEnabled());

  // Brix: injection time.
  ChooseModel(1);
  EXPECT_FALSE(start->isEnabled());
  Get<QDoubleSpinBox>("injectiontime")->setValue(0.5);
  EXPECT_TRUE(start->isEnabled());
  ChooseModel(0);
  EXPECT_FALSE(start->isEnabled());
  EXPECT_FALSE(Get<QGroupBox>("groupBox_FitConfiguration")->isVisible());
}

TEST_F(MRPerfusionViewTest, AFileDialogThatIsCancelledReadsNothing)
{
  auto series = AddSeries("DCE", [](const Index& i, double t) { return Tofts(KtransOf(i), VeOf(i), 0.0, t); });
  Open();
  Select("timeSeriesNodeSelector", series);
  ChooseModel(2);
  Choose("radioAIFFile");
  vrex::testing::WhenModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
  Click("btnAIFFile");
  EXPECT_TRUE(infoBox->toPlainText().contains("Could not open AIF File!"));
  EXPECT_TRUE(Get<QLineEdit>("aifFilePath")->text().isEmpty());
  EXPECT_FALSE(Get<QPushButton>("btnModelling")->isEnabled());

  EXPECT_EQ(Get<QPushButton>("btnModelling")->toolTip(), "Start stays disabled: no AIF file was chosen.");

  // A good file, then a failing one: the failing one shown in the path leaves no AIF of the good one
  // behind, and the button says why Start is disabled.
  const std::string good = WriteAIFFile("good.csv");
  std::ofstream("bad.csv") << "0,1\n2,\\q\n";
  ReadAIFFileThroughTheDialog(good);
  EXPECT_TRUE(Get<QPushButton>("btnModelling")->isEnabled());
  EXPECT_TRUE(Get<QPushButton>("btnModelling")->toolTip().isEmpty());
  ReadAIFFileThroughTheDialog("bad.csv");
  EXPECT_FALSE(Get<QPushButton>("btnModelling")->isEnabled());
  const QString readError =
    QString("Could not read AIF file \"%1\", line 2: unknown escape sequence").arg(Get<QLineEdit>("aifFilePath")->text());
  EXPECT_TRUE(vrex::testing::IsRedBoldLine(infoBox, readError)) << infoBox->toPlainText().toStdString();
  EXPECT_EQ(log.Texts(vrex::LogLevel::Error).size(), 1u);
  EXPECT_EQ(Get<QPushButton>("btnModelling")->toolTip(), "Start stays disabled: " + readError + ".");
}

// The AIF file box is what Start fits with: a path typed into it is read on
// Enter or when the box is left; until then, and after a failed read, Start
// has no AIF (not the one of the file read before).
TEST_F(MRPerfusionViewTest, TheAIFFileBoxIsWhatStartFitsWith)
{
  auto series = AddSeries("DCE", [](const Index& i, double t) { return Tofts(KtransOf(i), VeOf(i), 0.0, t); });
  const std::string good = WriteAIFFile("good.csv");
  WriteAIFFile("doubled.csv", false, 1.0, Frames, 2.0);
  OpenRegionFitWithAIFFile(series);
  auto* start = Get<QPushButton>("btnModelling");
  auto* box = Get<QLineEdit>("aifFilePath");
  ReadAIFFileThroughTheDialog(good);
  ASSERT_TRUE(start->isEnabled());

  const auto type = [&](const QString& text)
  {
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    harness.ProcessEvents();
  };
  const auto leave = [&]
  {
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &focusOut);
    harness.ProcessEvents();
  };
  const auto storedAIF = [&]() -> std::vector<double>
  {
    // One fit below the series at a time.
    for (const auto& child : Children(series))
      storage->Remove(child);
    RunFit();
    const auto fit = OnlyFit(series);
    return fit ? fit->inputData.GetTableValue("AIF") : std::vector<double>{};
  };
  const QString doubledPath = QFileInfo("doubled.csv").absoluteFilePath();

  // Typed: not read until Enter, and Start has no AIF meanwhile.
  type(doubledPath);
  EXPECT_EQ(box->text(), doubledPath);
  EXPECT_FALSE(start->isEnabled());
  EXPECT_EQ(start->toolTip(), "Start stays disabled: the AIF file typed in the box has not been read yet: press "
                              "Enter there to read it.");
  QTest::keyClick(box, Qt::Key_Return);
  harness.ProcessEvents();
  ASSERT_TRUE(start->isEnabled()) << start->toolTip().toStdString();
  const auto aif = storedAIF();
  ASSERT_EQ(aif.size(), 2 * Frames);
  for (unsigned int k = 0; k < 2 * Frames; ++k)
    EXPECT_DOUBLE_EQ(aif[k], 2.0 * Plasma(k * 0.5)) << k;

  // Typed and left: read as well; a file that cannot be opened is reported by name and leaves no AIF.
  infoBox->clear();
  type("missing.csv");
  leave();
  EXPECT_TRUE(infoBox->toPlainText().contains("Could not open AIF File!")) << infoBox->toPlainText().toStdString();
  EXPECT_TRUE(vrex::testing::IsRedBoldLine(infoBox,
                                           "Start stays disabled: the AIF file \"missing.csv\" cannot be opened."))
    << infoBox->toPlainText().toStdString();
  EXPECT_FALSE(start->isEnabled());
  // Leaving the box again reads nothing again.
  const QString reported = infoBox->toPlainText();
  leave();
  EXPECT_EQ(infoBox->toPlainText(), reported);

  // Enter reads the path again: the file written since is taken.
  WriteAIFFile("missing.csv");
  QTest::keyClick(box, Qt::Key_Return);
  harness.ProcessEvents();
  ASSERT_TRUE(start->isEnabled()) << start->toolTip().toStdString();
  const auto again = storedAIF();
  ASSERT_EQ(again.size(), 2 * Frames);
  for (unsigned int k = 0; k < 2 * Frames; ++k)
    EXPECT_DOUBLE_EQ(again[k], Plasma(k * 0.5)) << k;
}

// The wheel over an unfocused spin box scrolls the form and leaves the value.
TEST_F(MRPerfusionViewTest, TheWheelOverAnUnfocusedSpinBoxScrollsTheForm)
{
  auto series = AddSeries("DCE", [](const Index& i, double t) { return Tofts(KtransOf(i), VeOf(i), 0.0, t); });
  Open();
  Select("timeSeriesNodeSelector", series);
  ChooseModel(1);
  auto* injection = Get<QDoubleSpinBox>("injectiontime");
  injection->setValue(0.5);
  EXPECT_TRUE(WheelScrollsTheForm(injection));
  EXPECT_EQ(injection->value(), 0.5);
}

TEST_F(MRPerfusionViewTest, ProgressIsWrittenAsTheJobReportsIt)
{
  QTextEdit box;
  vrex::fitview::AppendProgress(&box, 0.25);
  EXPECT_EQ(box.toPlainText(), "Progress. 0.25");
}

// The arterial input function from a dedicated image, both series converted
// with variable flip angles (90° PDW image, 15° series, entered in degrees).
// The series' own artery voxels hold no contrast agent, so an AIF taken from
// the series instead of the dedicated image would be flat.
TEST_F(MRPerfusionViewTest, VariableFlipAngleConvertsTheSeriesAndTheDedicatedAIFImage)
{
  const ConcentrationCurve tissueTruth = [](const Index& i, double t)
  { return InTissue(i) ? Tofts(KtransOf(i), VeOf(i), 0.0, t) : 0.0; };
  const ConcentrationCurve bloodTruth = [](const Index& i, double t)
  { return InArtery(i) ? Plasma(t) * (1.0 - Hematocrit) : 0.0; };
  auto series = AddSignalSeries("DCE", tissueTruth, SpoiledSignal);
  auto arterial = AddSignalSeries("Arterial", bloodTruth, SpoiledSignal);
  auto pdw = Node("PDW", MakeVolume([](const Index& i) { return SpoiledGradientEcho(S0(i), R10(i), AlphaPDW); }));
  storage->Add(pdw);
  Open();
  Select("timeSeriesNodeSelector", series);
  Select("maskNodeSelector", tissue);
  ChooseModel(2);
  Select("AIFMaskNodeSelector", artery);
  Choose("checkDedicatedAIFImage");
  Select("AIFImageNodeSelector", arterial);
  VariableFlipAngle(pdw);
  RunFit();
  ASSERT_TRUE(log.Texts(vrex::LogLevel::Error).empty()) << log.Texts(vrex::LogLevel::Error).front();

  ExpectConcentrations(OnlyChild(series, "Concentration"), tissueTruth, 1e-6);
  ExpectConcentrations(OnlyChild(series, "AIF Concentration"), bloodTruth, 1e-6);
  EXPECT_TRUE(Children(arterial).empty());
  const auto fit = OnlyFit(series);
  ASSERT_TRUE(fit);
  const auto& aif = fit->inputData.GetTableValue("AIF");
  ASSERT_EQ(aif.size(), Frames);
  for (unsigned int k = 0; k < Frames; ++k)
    EXPECT_NEAR(aif[k], Plasma(k), 1e-6 * std::max(1.0, Plasma(k))) << k;
  const auto ktrans = Map(fit, "Ktrans");
  ASSERT_TRUE(ktrans);
  const Index inside = { { 5, 8, 1 } };
  EXPECT_LT(Relative(KtransOf(inside), ktrans->GetPixel(inside)), 0.02);
}

// Conversions the concentration library refuses: a PDW image on another
// grid and a PDW flip angle of 0 (the spin box's default).
TEST_F(MRPerfusionViewTest, RefusedPDWImagesLeaveNothingAndTheNextRunSucceeds)
{
  const ConcentrationCurve tissueTruth = [](const Index& i, double t)
  { return InArtery(i) ? Plasma(t) * (1.0 - Hematocrit) : (InTissue(i) ? Tofts(KtransOf(i), VeOf(i), 0.0, t) : 0.0); };
  auto series = AddSignalSeries("DCE", tissueTruth, SpoiledSignal);
  const auto pdwSignal = [](const Index& i) { return SpoiledGradientEcho(S0(i), R10(i), AlphaPDW); };
  auto pdw = Node("PDW", MakeVolume(pdwSignal));
  auto coarse = Node("Coarse PDW", MakeVolume(pdwSignal, 1.5));
  storage->Add(pdw);
  storage->Add(coarse);
  Open();
  Select("timeSeriesNodeSelector", series);
  Select("maskNodeSelector", tissue);
  ChooseModel(2);
  Select("AIFMaskNodeSelector", artery);
  struct Row
  {
    const char* name;
    vrex::DataNode* pdw;
    double pdwDegrees;
  };
  for (const Row& row : { Row{ "PDW image on another grid", coarse, AlphaPDW }, Row{ "PDW flip angle 0", pdw, 0.0 } })
  {
    SCOPED_TRACE(row.name);
    VariableFlipAngle(row.pdw, row.pdwDegrees);
    log.Clear();
    infoBox->clear();
    const std::size_t nodes = storage->GetAll()->size();
    PressStart();
    ASSERT_TRUE(vrex::testing::SpinUntilPoolIdle());
    harness.ProcessEvents();
    const QString last = infoBox->toPlainText().split('\n').last();
    EXPECT_FALSE(last.isEmpty());
    EXPECT_TRUE(vrex::testing::IsRedBoldLine(infoBox, last)) << last.toStdString();
    EXPECT_FALSE(infoBox->toPlainText().contains("Fitting Data Set")) << infoBox->toPlainText().toStdString();
    EXPECT_EQ(log.Texts(vrex::LogLevel::Error).size(), 1u);
    EXPECT_EQ(storage->GetAll()->size(), nodes) << "not even a concentration node";
    EXPECT_TRUE(Get<QWidget>("comboModel")->isEnabled());
    EXPECT_TRUE(Get<QPushButton>("btnModelling")->isEnabled());
  }
  VariableFlipAngle(pdw);
  RunFit();
  EXPECT_TRUE(OnlyFit(series));
  EXPECT_TRUE(OnlyChild(series, "Concentration"));
}

// While the fit runs (its results wait for the GUI thread) the settings are
// locked, the selectors, the debug box and the info box are not; the
// results go below the series of the start, with the debug maps.
TEST_F(MRPerfusionViewTest, ControlsAreLockedWhileTheFitRunsAndTheResultsStayWithTheFirstSeries)
{
  auto series = AddSeries("DCE", [](const Index& i, double t) { return Tofts(KtransOf(i), VeOf(i), 0.0, t); });
  auto other = AddSeries("Other", [](const Index&, double t) { return Tofts(0.3, 0.3, 0.0, t); });
  Open();
  Select("timeSeriesNodeSelector", series);
  Select("maskNodeSelector", tissue);
  ChooseModel(2);
  Select("AIFMaskNodeSelector", artery);
  RelativeEnhancement();
  Choose("checkDebug");
  PressStart();
  for (const char* name : { "comboModel", "groupBox", "groupAIF", "groupDescBrix", "groupConcentration",
                            "groupBox_FitConfiguration", "lineFitName", "btnModelling" })
    EXPECT_FALSE(Get<QWidget>(name)->isEnabled()) << name;
  for (const char* name : { "timeSeriesNodeSelector", "maskNodeSelector", "checkDebug", "infoBox" })
    EXPECT_TRUE(Get<QWidget>(name)->isEnabled()) << name;
  Select("timeSeriesNodeSelector", other);
  ASSERT_TRUE(WaitForFit()) << infoBox->toPlainText().toStdString();
  std::set<std::string> names;
  for (const auto& child : Children(series))
    names.insert(child->GetName());
  for (const char* name : { "Ktrans", "ve", "Concentration", "optimization_time", "nr_of_iterations", "stop_condition" })
    EXPECT_EQ(names.count(name), 1u) << name;
  EXPECT_TRUE(Children(other).empty());
  EXPECT_TRUE(Get<QWidget>("comboModel")->isEnabled());
}

TEST_F(MRPerfusionViewTest, ResultsAndConcentrationOfARemovedSeriesGoToTheTopLevel)
{
  auto series = AddSeries("DCE", [](const Index& i, double t) { return Tofts(KtransOf(i), VeOf(i), 0.0, t); });
  Open();
  Select("timeSeriesNodeSelector", series);
  Select("maskNodeSelector", tissue);
  Choose("radioROIbased");
  ChooseModel(2);
  Select("AIFMaskNodeSelector", artery);
  RelativeEnhancement();
  PressStart();
  storage->Remove(series);
  ASSERT_TRUE(WaitForFit()) << infoBox->toPlainText().toStdString();
  EXPECT_TRUE(infoBox->toPlainText().contains("\"DCE\" is no longer in the data storage"))
    << infoBox->toPlainText().toStdString();
  for (const char* name : { "Ktrans", "ve", "Concentration" })
  {
    const auto node = storage->GetNamedNode(name);
    ASSERT_TRUE(node) << name;
    EXPECT_TRUE(storage->GetSources(node)->empty()) << name;
  }
}

TEST_F(MRPerfusionViewTest, ClosingTheViewDuringAFitEndsCleanly)
{
  auto series = OpenStandardToftsSeries();
  PressStart();
  ASSERT_TRUE(harness.CloseView(ViewId));
  EXPECT_TRUE(vrex::testing::SpinUntilPoolIdle());
  harness.ProcessEvents();
  EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

// What each selector offers: binary images and label sets are no series,
// a series and a fit's result map are no PDW image.
TEST_F(MRPerfusionViewTest, SelectorsOfferTheirKindsOfNodes)
{
  auto series = AddSeries("DCE", [](const Index& i, double t) { return Tofts(KtransOf(i), VeOf(i), 0.0, t); });
  auto volume = Node("Volume", MakeVolume(Baseline));
  auto binary = Node("Binary", MakeVolume([](const Index& i) { return InTissue(i) ? 1.0 : 0.0; }));
  binary->SetBoolProperty("binary", true);
  storage->Add(volume);
  storage->Add(binary);
  // A slope map of a fit of the series, stored as the model-fit library stores results.
  auto info = vrex::modelFit::CreateFitInfoFromModelParameterizer(
    vrex::LinearModelParameterizer::New(), dynamic_cast<vrex::Image*>(series->GetData()),
    vrex::ModelFitConstants::FIT_TYPE_VALUE_PIXELBASED(), "test fit");
  vrex::modelFit::ModelFitResultImageMapType maps;
  maps["slope"] = MakeVolume(Baseline);
  const auto results = vrex::modelFit::CreateResultNodeMap(maps, {}, {}, {}, info);
  ASSERT_EQ(results.size(), 1u);
  vrex::modelFit::StoreResultsInDataStorage(storage, results, series);
  const vrex::DataNode::Pointer fitMap = results.front();
  Open();

  struct Row
  {
    const char* selector;
    std::vector<std::pair<vrex::DataNode*, bool>> offered;
  };
  const Row rows[] = {
    { "timeSeriesNodeSelector", { { series, true }, { volume, false }, { binary, false }, { tissue, false } } },
    { "AIFImageNodeSelector", { { series, true }, { volume, false }, { binary, false }, { tissue, false } } },
    { "AIFMaskNodeSelector", { { artery, true }, { tissue, true }, { series, false }, { volume, false } } },
    { "PDWImageNodeSelector",
      { { volume, true }, { series, false }, { binary, false }, { tissue, false }, { fitMap, false } } },
  };
  for (const Row& row : rows)
    for (const auto& [node, offered] : row.offered)
      EXPECT_EQ(Get<QvrexSingleNodeSelectionWidget>(row.selector)->IsSelectable(node), offered)
        << row.selector << " " << node->GetName();
}

// A barrier added in the constraint editor (Ktrans >= 0.5, above the truth
// 0.3) reaches the fit only while the constraints box is checked.
TEST_F(MRPerfusionViewTest, ConstraintsApplyOnlyWhileTheirBoxIsChecked)
{
  const double ktrans = 0.3, veTrue = 0.4;
  auto series = AddSeries("DCE", [&](const Index&, double t) { return Tofts(ktrans, veTrue, 0.0, t); });
  Open();
  Select("timeSeriesNodeSelector", series);
  Select("maskNodeSelector", tissue);
  Choose("radioROIbased");
  ChooseModel(2);
  Select("AIFMaskNodeSelector", artery);
  RelativeEnhancement();
  Page(1);
  Choose("checkBox_Constraints");
  Click("btnAdd");
  auto* constraints =
    Get<QvrexSimpleBarrierManagerWidget>("constraintManager")->findChild<QTableView*>("constraintsView")->model();
  ASSERT_GE(constraints->rowCount(), 1);
  const int added = constraints->rowCount() - 1;
  ASSERT_TRUE(constraints->setData(constraints->index(added, 2), 0.5));

  const Index inside = { { 4, 4, 1 } };
  for (const bool checked : { true, false })
  {
    SCOPED_TRACE(checked ? "checked" : "unchecked");
    Get<QCheckBox>("checkBox_Constraints")->setChecked(checked);
    harness.ProcessEvents();
    RunFit();
    const auto fit = OnlyFit(series);
    ASSERT_TRUE(fit);
    const auto map = Map(fit, "Ktrans");
    ASSERT_TRUE(map);
    if (checked)
      EXPECT_GE(map->GetPixel(inside), 0.5 - 1e-6);
    else
      EXPECT_LT(Relative(ktrans, map->GetPixel(inside)), 0.01);
    storage->Remove(storage->GetDerivations(series));
  }
}

// An AIF file must cover the series' time range in seconds: one in ms, or
// one that ends at 25 s of the 59 s series, is refused with both ranges;
// an empty file says why Start stays disabled. A good file afterwards runs.
TEST_F(MRPerfusionViewTest, AnAIFFileThatDoesNotCoverTheSeriesIsRefusedNamingBothRanges)
{
  auto series = AddSeries("DCE", [](const Index& i, double t) { return Tofts(KtransOf(i), VeOf(i), 0.0, t); });
  OpenRegionFitWithAIFFile(series);
  auto* start = Get<QPushButton>("btnModelling");
  std::ofstream("empty.csv").flush();
  const struct
  {
    std::string file;
    QString says;
  } rows[] = {
    { WriteAIFFile("aif-ms.csv", false, 1000.0),
      "its times run from 0 to 59500, the series \"DCE\" runs from 0 s to 59 s. The AIF must cover the series' time "
      "range, in seconds. The file's times look like milliseconds" },
    { WriteAIFFile("aif-25s.csv", false, 1.0, 25.0),
      "its times run from 0 to 25, the series \"DCE\" runs from 0 s to 59 s. The AIF must cover the series' time "
      "range, in seconds." },
    { "empty.csv", "holds no samples" },
  };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.file);
    log.Clear();
    ReadAIFFileThroughTheDialog(row.file);
    const QString path = Get<QLineEdit>("aifFilePath")->text();
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(start->toolTip().contains(path)) << start->toolTip().toStdString();
    EXPECT_TRUE(start->toolTip().contains(row.says)) << start->toolTip().toStdString();
    EXPECT_TRUE(infoBox->toPlainText().contains(row.says)) << infoBox->toPlainText().toStdString();
    ASSERT_EQ(log.Texts(vrex::LogLevel::Warn).size(), 1u);
    EXPECT_TRUE(QString::fromStdString(log.Texts(vrex::LogLevel::Warn).front()).contains(path));
  }
  // The series changes the verdict: a series in ms-long frames would fit the ms file, the good file fits this one.
  // The info box no longer ends with a refusal: it says that the file is taken.
  ReadAIFFileThroughTheDialog(WriteAIFFile("aif.csv"));
  EXPECT_TRUE(start->isEnabled());
  EXPECT_TRUE(start->toolTip().isEmpty());
  EXPECT_TRUE(infoBox->toPlainText().endsWith(
    "The AIF file \"" + Get<QLineEdit>("aifFilePath")->text() + "\" is read: 120 samples from 0 s to 59.5 s."))
    << infoBox->toPlainText().toStdString();
  RunFit();
  EXPECT_TRUE(OnlyFit(series));
}

// An AIF that is zero over the series' 0 to 59 s would leave every voxel at
// its start values: a file of zeros or one whose bolus comes at 100 s keeps
// Start disabled with the reason; an AIF mask on voxels without contrast
// agent is refused at Start with the reason, and nothing runs or is stored.
TEST_F(MRPerfusionViewTest, AZeroAIFIsRefusedBeforeTheFitStarts)
{
  auto series = AddSeries("DCE", [](const Index& i, double t) { return Tofts(KtransOf(i), VeOf(i), 0.0, t); });
  OpenRegionFitWithAIFFile(series);
  auto* start = Get<QPushButton>("btnModelling");
  {
    std::ofstream late("aif-late.csv");
    for (unsigned int k = 0; k <= 400; ++k)
      late << k * 0.5 << "," << Plasma(k * 0.5 - 100.0 + BolusSeconds) << "\n";
  }
  const struct
  {
    std::string file;
    QString says;
  } rows[] = {
    { WriteAIFFile("aif-zero.csv", false, 1.0, Frames, 0.0),
      "is refused: it is zero up to the end of the series \"DCE\" (0 s to 59 s; largest magnitude until then 0). "
      "Every voxel would keep its start values." },
    { "aif-late.csv", "is refused: it is zero up to the end of the series \"DCE\" (0 s to 59 s; largest magnitude "
                      "until then 0), it reaches " },
  };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.file);
    log.Clear();
    ReadAIFFileThroughTheDialog(row.file);
    const QString reason = "The AIF file \"" + Get<QLineEdit>("aifFilePath")->text() + "\" " + row.says;
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(start->toolTip().startsWith(reason)) << start->toolTip().toStdString();
    EXPECT_TRUE(infoBox->toPlainText().contains(reason)) << infoBox->toPlainText().toStdString();
    ASSERT_EQ(log.Texts(vrex::LogLevel::Warn).size(), 1u);
  }
  EXPECT_TRUE(start->toolTip().contains("after the series ends")) << start->toolTip().toStdString();

  // The AIF of a mask on voxels the agent never reaches.
  auto unenhanced = Node("Unenhanced", MakeLabelSet(4, "unenhanced", [](const Index& i) {
                           return i[0] == 15 && i[1] >= 10;
                         }));
  storage->Add(unenhanced);
  Choose("radioAIFImage");
  Select("AIFMaskNodeSelector", unenhanced);
  ASSERT_TRUE(start->isEnabled()) << start->toolTip().toStdString();
  infoBox->clear();
  log.Clear();
  const std::size_t nodes = storage->GetAll()->size();
  PressStart();
  ASSERT_TRUE(vrex::testing::SpinUntilPoolIdle());
  harness.ProcessEvents();
  const QString reason = "The AIF of the mask \"Unenhanced\" in \"DCE\" is refused: it is zero up to the end of the "
                         "series \"DCE\" (0 s to 59 s; largest magnitude until then 0). Every voxel would keep its "
                         "start values. The AIF must rise within the series' time range.";
  EXPECT_TRUE(vrex::testing::IsRedBoldLine(infoBox, reason)) << infoBox->toPlainText().toStdString();
  EXPECT_FALSE(infoBox->toPlainText().contains("Fitting Data Set"));
  EXPECT_EQ(log.Texts(vrex::LogLevel::Error).size(), 1u);
  EXPECT_EQ(storage->GetAll()->size(), nodes) << "neither maps nor concentration nodes";
  EXPECT_TRUE(start->isEnabled()) << "the view stays usable";

  // The artery's AIF fits.
  Select("AIFMaskNodeSelector", artery);
  RunFit();
  EXPECT_TRUE(OnlyFit(series));
}

// The AIF mask selector offers every mask; one that cannot give the AIF is
// named with the reason in the info box and as Start's tip, and keeps Start
// disabled: a mask without voxels, one on another grid than the series, and
// one on another grid than the dedicated AIF image the AIF is taken from.
TEST_F(MRPerfusionViewTest, AnAIFMaskWithoutVoxelsOrOnAnotherGridIsRefusedNamingIt)
{
  auto series = AddSeries("DCE", [](const Index& i, double t) { return Tofts(KtransOf(i), VeOf(i), 0.0, t); });
  // The artery's voxels on a grid of twice the spacing.
  auto pixels = LabelPixels(4, InArtery);
  auto spacing = pixels->GetSpacing();
  spacing[0] *= 2.0;
  pixels->SetSpacing(spacing);
  auto otherGrid = vrex::LabelSetImage::New();
  otherGrid->InitializeByItk(pixels.GetPointer());
  otherGrid->SetVolume(pixels->GetBufferPointer());
  otherGrid->AddLabel(vrex::Label::New(4, "artery"), 0);
  auto onOtherGrid = Node("Other grid", otherGrid);
  auto empty = Node("Empty AIF", MakeLabelSet(3, "nothing", [](const Index&) { return false; }));
  storage->Add(onOtherGrid);
  storage->Add(empty);
  // A dedicated AIF image on the coarse grid: the mask on the series' grid does not lie on it.
  auto coarseSeries =
    Node("Coarse AIF image", WriteSeries("coarse.nrrd", [](const Index&, double t) { return t; }, 2.0));
  Open();
  Select("timeSeriesNodeSelector", series);
  Select("maskNodeSelector", tissue);
  auto* start = Get<QPushButton>("btnModelling");
  auto* selector = Get<QvrexSingleNodeSelectionWidget>("AIFMaskNodeSelector");
  EXPECT_TRUE(selector->IsSelectable(onOtherGrid));
  EXPECT_FALSE(Get<QvrexSingleNodeSelectionWidget>("maskNodeSelector")->IsSelectable(onOtherGrid));

  const QString gridReason = "The AIF mask \"Other grid\" does not lie on the grid of \"DCE\": it must have the "
                             "same size, spacing, origin and direction. The fit cannot start with it.";
  const QString emptyReason = "The AIF mask \"Empty AIF\" selects no voxel: the fit cannot start with it. Choose a "
                              "mask with voxels in an artery.";
  // Chosen before a model that takes an AIF: said once the model is chosen.
  Select("AIFMaskNodeSelector", onOtherGrid);
  EXPECT_FALSE(infoBox->toPlainText().contains(gridReason)) << infoBox->toPlainText().toStdString();
  ChooseModel(2);
  RelativeEnhancement();
  EXPECT_TRUE(vrex::testing::IsRedBoldLine(infoBox, gridReason)) << infoBox->toPlainText().toStdString();
  EXPECT_EQ(infoBox->toPlainText().count(gridReason), 1);
  EXPECT_EQ(start->toolTip(), gridReason);
  for (const auto& [mask, reason] : { std::make_pair(empty, emptyReason), std::make_pair(onOtherGrid, gridReason) })
  {
    SCOPED_TRACE(mask->GetName());
    infoBox->clear();
    log.Clear();
    Select("AIFMaskNodeSelector", mask);
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(start->toolTip(), reason);
    EXPECT_TRUE(vrex::testing::IsRedBoldLine(infoBox, reason)) << infoBox->toPlainText().toStdString();
    ASSERT_EQ(log.Texts(vrex::LogLevel::Warn).size(), 1u);
    EXPECT_EQ(QString::fromStdString(log.Texts(vrex::LogLevel::Warn).front()), reason);
  }

  // The artery's mask gives the AIF; on the dedicated coarse image it does not lie on the AIF's grid.
  Select("AIFMaskNodeSelector", artery);
  EXPECT_TRUE(start->isEnabled()) << start->toolTip().toStdString();
  EXPECT_TRUE(start->toolTip().isEmpty());
  storage->Add(coarseSeries);
  Choose("checkDedicatedAIFImage");
  Select("AIFImageNodeSelector", coarseSeries);
  ASSERT_EQ(Get<QvrexSingleNodeSelectionWidget>("AIFImageNodeSelector")->GetSelectedNode(), coarseSeries);
  ASSERT_EQ(selector->GetSelectedNode(), artery);
  EXPECT_FALSE(start->isEnabled());
  const QString coarseReason = "The AIF mask \"AIF\" does not lie on the grid of \"Coarse AIF image\": it must "
                               "have the same size, spacing, origin and direction. The fit cannot start with it.";
  EXPECT_EQ(start->toolTip(), coarseReason);
  EXPECT_TRUE(vrex::testing::IsRedBoldLine(infoBox, coarseReason)) << infoBox->toPlainText().toStdString();
  // The cause gone, its red line is replaced: it does not stay above the enabled Start.
  Choose("checkDedicatedAIFImage");
  EXPECT_TRUE(start->isEnabled()) << start->toolTip().toStdString();
  EXPECT_FALSE(infoBox->toPlainText().contains(coarseReason)) << infoBox->toPlainText().toStdString();
  const QString fits = "The AIF mask \"AIF\" lies on the grid of \"DCE\".";
  EXPECT_TRUE(infoBox->toPlainText().endsWith(fits)) << infoBox->toPlainText().toStdString();
  EXPECT_FALSE(vrex::testing::IsRedBoldLine(infoBox, fits));
  RunFit();
  EXPECT_TRUE(OnlyFit(series));
}

// Closed while its fit runs, the view leaves the fit going: the maps and
// the concentration node reach the data storage below the series, and the
// log says what happened.
TEST_F(MRPerfusionViewTest, AViewClosedMidFitLeavesItsMapsInTheDataStorage)
{
  auto series = OpenStandardToftsSeries();
  PressStart();
  ASSERT_TRUE(harness.CloseView(ViewId));
  EXPECT_TRUE(vrex::testing::SpinUntil(
    [this]
    {
      for (const auto& text : log.Texts(vrex::LogLevel::Info))
        if (text.find("of the closed DCE MR perfusion view stored") != std::string::npos)
          return true;
      return false;
    }));
  EXPECT_TRUE(vrex::testing::SpinUntilPoolIdle());
  harness.ProcessEvents();
  std::set<std::string> names;
  for (const auto& child : Children(series))
    names.insert(child->GetName());
  for (const char* name : { "Ktrans", "ve", "Concentration" })
    EXPECT_EQ(names.count(name), 1u) << name;
  const auto fit = OnlyFit(series);
  ASSERT_TRUE(fit);
  const auto ktrans = Map(fit, "Ktrans");
  ASSERT_TRUE(ktrans);
  const Index inside = { { 4, 4, 1 } };
  EXPECT_LT(Relative(KtransOf(inside), ktrans->GetPixel(inside)), 0.01);
  bool closedRecord = false;
  for (const auto& text : log.Texts(vrex::LogLevel::Info))
    closedRecord = closedRecord || text.find("was closed while the fit") != std::string::npos;
  EXPECT_TRUE(closedRecord);
  EXPECT_TRUE(log.Texts(vrex::LogLevel::Error).empty());
}

// A tissue mask without voxels keeps Start disabled, with the reason as its
// tip, for every strategy the mask allows; the info box says it when the
// mask is chosen. A segmentation without any label (what an all-zero mask
// file becomes) selects no voxel either.
TEST_F(MRPerfusionViewTest, AnEmptyTissueMaskIsRefusedBeforeTheFitStarts)
{
  auto series = AddSeries("DCE", [](const Index& i, double t) { return Tofts(KtransOf(i), VeOf(i), 0.0, t); });
  auto labelLess = vrex::LabelSetImage::New();
  {
    auto pixels = LabelPixels(1, [](const Index&) { return false; });
    labelLess->InitializeByItk(pixels.GetPointer());
    labelLess->SetVolume(pixels->GetBufferPointer());
  }
  ASSERT_TRUE(labelLess->GetAllLabelValues().empty());
  const struct
  {
    vrex::DataNode::Pointer mask;
    std::vector<const char*> strategies;
    const char* chosenLine;
  } cases[] = {
    { Node("Empty tissue", MakeLabelSet(5, "nothing", [](const Index&) { return false; })),
      { "radioPixelBased", "radioROIbased" }, nullptr },
    { Node("No labels", labelLess), { "radioPixelBased" },
      "Selected segmentation \"No labels\" has no label. It selects no voxel: the fit cannot start with it." },
  };
  Open();
  Select("timeSeriesNodeSelector", series);
  ChooseModel(2);
  Select("AIFMaskNodeSelector", artery);
  RelativeEnhancement();
  auto* start = Get<QPushButton>("btnModelling");
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.mask->GetName());
    const QString reason = QString("The mask \"%1\" selects no voxel: the fit cannot start with it. Choose a mask "
                                   "with voxels, or no mask to fit every voxel.")
                             .arg(QString::fromStdString(c.mask->GetName()));
    storage->Add(c.mask);
    infoBox->clear();
    log.Clear();
    const std::size_t nodes = storage->GetAll()->size();
    Select("maskNodeSelector", c.mask);
    // Either refusal is one red line in the box and one warning in the log.
    EXPECT_TRUE(vrex::testing::IsRedBoldLine(infoBox, c.chosenLine ? QString(c.chosenLine) : reason))
      << infoBox->toPlainText().toStdString();
    EXPECT_EQ(log.Texts(vrex::LogLevel::Warn).size(), 1u);
    EXPECT_TRUE(log.Texts(vrex::LogLevel::Info).empty());
    EXPECT_EQ(Get<QRadioButton>("radioROIbased")->isEnabled(), c.strategies.size() > 1);
    for (const char* strategy : c.strategies)
    {
      SCOPED_TRACE(strategy);
      Choose(strategy);
      EXPECT_FALSE(start->isEnabled());
      EXPECT_EQ(start->toolTip(), reason);
      EXPECT_FALSE(infoBox->toPlainText().contains("Fitting Data Set"));
      EXPECT_EQ(storage->GetAll()->size(), nodes);
    }
  }
  Select("maskNodeSelector", tissue);
  EXPECT_TRUE(start->isEnabled()) << start->toolTip().toStdString();
}

// A series that is NaN everywhere, and the mean curve of a region that is
// NaN, fit nothing: the fit ends with a warning that says so instead of
// "Fitting finished.", and nothing is stored.
TEST_F(MRPerfusionViewTest, AFitOfNothingButNaNEndsWithAWarningAndStoresNothing)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto allNaN = Node("All NaN", WriteSeries("allnan.nrrd", [&](const Index&, double) { return nan; }));
  auto nanTissue = Node("NaN tissue", WriteSeries("nantissue.nrrd", [&](const Index& i, double t)
                                                  { return InTissue(i) ? nan : Baseline(i) + t; }));
  storage->Add(allNaN);
  storage->Add(nanTissue);
  const struct
  {
    vrex::DataNode::Pointer series;
    bool regionFit;
    QString warning;
  } rows[] = {
    { allNaN, false, "Nothing was fitted: every curve holds NaN or infinite values, so every map would be NaN. No "
                     "result was stored." },
    { nanTissue, true, "Nothing was fitted: the mask's mean curve holds NaN or infinite values, so every map would "
                       "be NaN. No result was stored." },
  };
  Open();
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.series->GetName());
    Select("timeSeriesNodeSelector", row.series);
    Select("maskNodeSelector", row.regionFit ? tissue : vrex::DataNode::Pointer());
    ChooseModel(1);
    Get<QDoubleSpinBox>("injectiontime")->setValue(0.05);
    if (row.regionFit)
      Choose("radioROIbased");
    infoBox->clear();
    log.Clear();
    const std::size_t nodes = storage->GetAll()->size();
    RunFit();
    EXPECT_TRUE(vrex::testing::IsRedBoldLine(infoBox, row.warning)) << infoBox->toPlainText().toStdString();
    EXPECT_TRUE(infoBox->toPlainText().endsWith(row.warning)) << infoBox->toPlainText().toStdString();
    EXPECT_FALSE(infoBox->toPlainText().contains("Fitting finished.")) << infoBox->toPlainText().toStdString();
    EXPECT_EQ(storage->GetAll()->size(), nodes);
    EXPECT_TRUE(Children(row.series).empty());
    const auto warnings = log.Texts(vrex::LogLevel::Warn);
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), row.warning.toStdString()), warnings.end());
    EXPECT_TRUE(Get<QPushButton>("btnModelling")->isEnabled()) << "the view stays usable";
  }
}

// Start values typed into the editor reach the fit with every digit: on
// the voxels without signal, Ktrans starting at 0 fits at once, and ve
// (which cannot move the signal there) keeps the start value 0.005.
TEST_F(MRPerfusionViewTest, AStartValueTypedWithAllItsDigitsReachesTheFit)
{
  auto series =
    AddSeries("Concentrations", [](const Index& i, double t) { return Tofts(KtransOf(i), VeOf(i), 0.0, t); }, true);
  Open();
  Select("timeSeriesNodeSelector", series);
  ChooseModel(2);
  Select("AIFMaskNodeSelector", artery);
  Page(0);
  Choose("radioButton_StartParameters");
  auto* table = Get<QvrexInitialValuesManagerWidget>("initialValuesManager")->findChild<QTableView*>("initialsView");
  ASSERT_NE(table, nullptr);
  auto* values = table->model();
  int ktransRow = -1, veRow = -1;
  for (int row = 0; row < values->rowCount(); ++row)
  {
    const QString name = values->index(row, 0).data().toString();
    ktransRow = name == "Ktrans" ? row : ktransRow;
    veRow = name == "ve" ? row : veRow;
  }
  ASSERT_GE(ktransRow, 0);
  ASSERT_GE(veRow, 0);
  for (const auto& [row, text] : { std::pair<int, QString>{ ktransRow, "0" }, std::pair<int, QString>{ veRow, "0.005" } })
  {
    const QModelIndex cell = values->index(row, 2);
    table->scrollTo(cell);
    const QPoint center = table->visualRect(cell).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, center);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, center);
    auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(cell));
    ASSERT_NE(editor, nullptr) << "a number editor opens on the value";
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    harness.ProcessEvents();
    EXPECT_EQ(cell.data().toString(), text);
  }
  EXPECT_EQ(values->index(veRow, 2).data().toDouble(), 0.005);
  RunFit();
  const auto fit = OnlyFit(series);
  ASSERT_TRUE(fit);
  const auto mapKtrans = Map(fit, "Ktrans"), mapVe = Map(fit, "ve");
  ASSERT_TRUE(mapKtrans && mapVe);
  const Index outside = { { 0, 0, 0 } };
  ASSERT_FALSE(InTissue(outside) || InArtery(outside));
  EXPECT_EQ(mapKtrans->GetPixel(outside), 0.0);
  EXPECT_EQ(mapVe->GetPixel(outside), 0.005);

  // Those voxels (every one without contrast agent) did not move, and the fit's result says how many.
  std::size_t withoutAgent = 0, atStart = 0;
  for (itk::ImageRegionConstIteratorWithIndex<Volume> it(mapKtrans, mapKtrans->GetLargestPossibleRegion());
       !it.IsAtEnd(); ++it)
  {
    withoutAgent += InTissue(it.GetIndex()) || InArtery(it.GetIndex()) ? 0 : 1;
    atStart += it.Get() == 0.0 && mapVe->GetPixel(it.GetIndex()) == 0.005 ? 1 : 0;
  }
  ASSERT_GT(withoutAgent, 1u);
  EXPECT_EQ(atStart, withoutAgent);
  const QString note = QString("%1 voxels did not move from their start values: ").arg(withoutAgent);
  const QString text = infoBox->toPlainText();
  EXPECT_GT(text.indexOf(note), text.lastIndexOf("Fitting finished.")) << text.toStdString();
  EXPECT_TRUE(vrex::testing::IsRedBoldLine(
    infoBox, note + "their values are the start values, not a fit of the data (the model did not change with its "
                    "parameters, as with an AIF or a signal without change, or the start values already were the "
                    "best fit)."))
    << text.toStdString();
  const auto warnings = log.Texts(vrex::LogLevel::Warn);
  EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                          [&](const std::string& w) { return QString::fromStdString(w).startsWith(note); }),
            1);
}

// Loaded without the concentration plug-in it requires, the plug-in stays
// unstarted and the problem names the missing plug-in.
TEST(MRPerfusionViewAlone, StaysUnstartedWithoutTheConcentrationPlugin)
{
  vrex::testing::WorkbenchHarness harness;
  EXPECT_FALSE(harness.LoadPlugin(PERFUSION_PLUGIN_FILE));
  const auto plugin = harness.GetFramework()->getPlugin("org.vrex.gui.qt.pharmacokinetics.mri");
  ASSERT_TRUE(plugin) << harness.Problems().join("\n").toStdString();
  EXPECT_NE(plugin->getState(), ctkPlugin::ACTIVE);
  EXPECT_NE(plugin->getState(), ctkPlugin::STARTING);
  EXPECT_TRUE(harness.Problems().join("\n").contains("org.vrex.gui.qt.pharmacokinetics.concentration.mri"))
    << harness.Problems().join("\n").toStdString();
}
