// Fits of synthetic 16x16x4x60 series (5 s frames) made from the closed
// forms of a bi-exponential AIF, with known parameters per voxel.
#include <vrexDescriptivePharmacokineticBrixModelFactory.h>
#include <vrexDescriptivePharmacokineticBrixModelParameterizer.h>
#include <vrexExtendedToftsModelFactory.h>
#include <vrexExtendedToftsModelParameterizer.h>
#include <vrexStandardToftsModelFactory.h>
#include <vrexStandardToftsModelParameterizer.h>
#include <vrexTwoCompartmentExchangeModelFactory.h>
#include <vrexTwoCompartmentExchangeModelParameterizer.h>

#include <vrexExtractTimeGrid.h>
#include <vrexIOUtil.h>
#include <vrexImageCast.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexMaskedDynamicImageStatisticsGenerator.h>
#include <vrexModelFitConstants.h>
#include <vrexModelFitPlotData.h>
#include <vrexModelFitResultHelper.h>
#include <vrexModelGenerator.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>
#include <vrexROIBasedParameterFitImageGenerator.h>
#include <vrexStandaloneDataStorage.h>

#include "vrexPharmacokineticsTestHelpers.h"

#include <itkImageFileWriter.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace vrex::testing;
using FitSeries = itk::Image<float, 4>;
using Volume = itk::Image<double, 3>;
// The series covers 0 to 295 s: 60 frames with 5 s between them.
constexpr unsigned int FitSteps = 60;
constexpr double Frame = 5.0;

using Truth = std::function<double(const itk::Index<3>&, unsigned int parameter)>;

// Samples a curve, given in seconds, into a float series and returns it as loaded back from the
// path. The signals are therefore rounded to single precision, which limits how closely a fit can
// meet the truth.
vrex::Image::Pointer MakeSeries(const std::function<double(const itk::Index<3>&, double)>& curve, const char* path)
{
  auto series = FitSeries::New();
  FitSeries::SizeType size = { { 16, 16, 4, FitSteps } };
  series->SetRegions(size);
  FitSeries::SpacingType spacing;
  spacing.Fill(1.0);
  // The image stores its time spacing in milliseconds, whereas the curves and grids here count in
  // seconds.
  spacing[3] = Frame * 1000.0;
  series->SetSpacing(spacing);
  series->Allocate();
  for (itk::ImageRegionIteratorWithIndex<FitSeries> it(series, series->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto i = it.GetIndex();
    it.Set(static_cast<float>(curve({ { i[0], i[1], i[2] } }, i[3] * Frame)));
  }
  auto writer = itk::ImageFileWriter<FitSeries>::New();
  writer->SetInput(series);
  writer->SetFileName(path);
  writer->Update();
  return dynamic_cast<vrex::Image*>(vrex::IOUtil::Load(path).at(0).GetPointer());
}

Volume::Pointer ToItk(const vrex::Image* image)
{
  Volume::Pointer volume;
  vrex::CastToItkImage(image, volume);
  return volume;
}

// Ties one model to the means of producing its signal and judging its fit. The curve and the truth
// must describe the same parameters, or a correct fit would be reported as wrong.
struct FitCase
{
  const char* name;
  std::function<vrex::ModelParameterizerBase::Pointer(const vrex::Image*)> parameterizer;
  vrex::ModelFactoryBase::Pointer factory;
  std::function<double(const itk::Index<3>&, double)> curve;
  // Takes the position of a parameter in the names below, so both have to keep the same order.
  Truth truth;
  // These are also the keys under which the generator hands out its parameter images.
  std::vector<std::string> names;
  // Relative to the truth: 0.01 allows 0.002 around a value of 0.2.
  double tolerance;
};

// Samples the input function on the given grid and passes on that same grid, so values and times
// always match in number. The grid need not be that of the signal; the region test uses a finer
// one.
template <class TParameterizer>
typename TParameterizer::Pointer AIFParameterizer(const itk::Array<double>& aifGrid)
{
  const BiExponentialAIF aif;
  auto parameterizer = TParameterizer::New();
  parameterizer->SetAIF(aif.Sample(aifGrid));
  parameterizer->SetAIFTimeGrid(aifGrid);
  return parameterizer;
}

double Ktrans(const itk::Index<3>& i) { return 0.1 + 0.02 * i[0]; }
double Ve(const itk::Index<3>& i) { return 0.2 + 0.02 * i[1]; }
double Vp(const itk::Index<3>& i) { return 0.02 + 0.01 * i[2]; }

std::vector<FitCase> Cases()
{
  // The lambdas below outlive this function inside the returned cases, so they copy the input
  // function and the grid instead of referring to them.
  const BiExponentialAIF aif;
  const auto signalGrid = Grid(FitSteps, Frame);
  return {
    { "standard Tofts",
      [signalGrid](const vrex::Image*) -> vrex::ModelParameterizerBase::Pointer { return AIFParameterizer<vrex::StandardToftsModelParameterizer>(signalGrid); },
      vrex::StandardToftsModelFactory::New().GetPointer(),
      [aif](const itk::Index<3>& i, double t) { return aif.StandardTofts(t, Ktrans(i), Ve(i)); },
      [](const itk::Index<3>& i, unsigned int p) { return p == 0 ? Ktrans(i) : Ve(i); }, { "Ktrans", "ve" }, 0.01 },
    { "extended Tofts",
      [signalGrid](const vrex::Image*) -> vrex::ModelParameterizerBase::Pointer { return AIFParameterizer<vrex::ExtendedToftsModelParameterizer>(signalGrid); },
      vrex::ExtendedToftsModelFactory::New().GetPointer(),
      [aif](const itk::Index<3>& i, double t) { return aif.ExtendedTofts(t, Ktrans(i), Ve(i), Vp(i)); },
      [](const itk::Index<3>& i, unsigned int p) { return p == 0 ? Ktrans(i) : p == 1 ? Ve(i) : Vp(i); },
      { "Ktrans", "ve", "vp" }, 0.01 },
    { "Brix",
      [](const vrex::Image* image) -> vrex::ModelParameterizerBase::Pointer {
        auto parameterizer = vrex::DescriptivePharmacokineticBrixModelParameterizer::New();
        // Has to equal the last argument of the Brix call in the curve below. It is a fixed
        // setting and not fitted, so a difference would push an error into the fitted parameters.
        parameterizer->SetTau(0.5);
        // The base image supplies the signal level of each voxel, 100 + x, the same level the
        // curve below starts its formula from.
        auto base = Volume::New();
        Volume::SizeType size = { { 16, 16, 4 } };
        base->SetRegions(size);
        base->Allocate();
        base->FillBuffer(0.0);
        for (itk::ImageRegionIteratorWithIndex<Volume> it(base, base->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
          it.Set(100.0 + it.GetIndex()[0]);
        (void)image;
        parameterizer->SetBaseImage(base);
        return parameterizer.GetPointer();
      },
      vrex::DescriptivePharmacokineticBrixModelFactory::New().GetPointer(),
      [](const itk::Index<3>& i, double t) {
        return Brix(t, 100.0 + i[0], 1.0 + 0.05 * i[0], 2.0 + 0.1 * i[1], 0.1 + 0.02 * i[2], 0.5);
      },
      [](const itk::Index<3>& i, unsigned int p) {
        // Repeats the formulas passed to Brix above, in the order A, kep, kel; a change to one of
        // them has to be made in both places.
        return p == 0 ? 1.0 + 0.05 * i[0] : p == 1 ? 2.0 + 0.1 * i[1] : 0.1 + 0.02 * i[2];
      },
      { "A", "kep", "kel" }, 0.01 },
  };
}

// Gives each fit a fresh functor with the default constraints of its model. The factory is used
// only during the call, so a temporary one may be passed.
vrex::LevenbergMarquardtModelFitFunctor::Pointer FitFunctorFor(const vrex::ModelFactoryBase* factory)
{
  auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
  functor->SetConstraintChecker(factory->GetDefaultConstraints());
  return functor;
}

TEST(PharmacokineticFits, PixelBasedFitsRecoverTheTruth)
{
  for (const auto& entry : Cases())
  {
    SCOPED_TRACE(entry.name);
    // All models write to the same file, so each one's series is made and loaded within its own
    // turn of the loop.
    const auto image = MakeSeries(entry.curve, "series.nrrd");
    auto generator = vrex::PixelBasedParameterFitImageGenerator::New();
    generator->SetModelParameterizer(entry.parameterizer(image));
    generator->SetDynamicImage(image);
    generator->SetFitFunctor(FitFunctorFor(entry.factory));
    generator->Generate();
    for (unsigned int p = 0; p < entry.names.size(); ++p)
    {
      // A parameter name the generator does not know makes at() throw, which ends the test instead
      // of skipping the parameter.
      const auto volume = ToItk(generator->GetParameterImages().at(entry.names[p]));
      unsigned int bad = 0;
      for (itk::ImageRegionIteratorWithIndex<Volume> it(volume, volume->GetLargestPossibleRegion()); !it.IsAtEnd();
           ++it)
      {
        const double truth = entry.truth(it.GetIndex(), p);
        // The counter moves only when the first condition holds, and goes on after the third
        // message. With five deviating voxels, three are described and the check below still shows
        // the count of 5.
        if (std::abs(it.Get() - truth) > entry.tolerance * std::abs(truth) && bad++ < 3)
          ADD_FAILURE() << entry.names[p] << " at " << it.GetIndex() << ": " << it.Get() << ", truth " << truth;
      }
      EXPECT_EQ(bad, 0u) << entry.names[p];
    }
  }
}

// Uses three chosen parameter sets in place of a whole image. The signal comes from the model
// itself, so this shows that the fit finds its way back to the parameters, not that the model's
// formula is right.
TEST(PharmacokineticFits, TwoCompartmentExchangeWhereIdentifiable)
{
  const BiExponentialAIF aif;
  const auto signalGrid = Grid(FitSteps, Frame);
  auto parameterizer = AIFParameterizer<vrex::TwoCompartmentExchangeModelParameterizer>(signalGrid);
  // The model takes its time points from this grid, so it has to be set before the model is
  // generated.
  parameterizer->SetDefaultTimeGrid(signalGrid);
  auto model = parameterizer->GenerateParameterizedModel();
  auto functor = FitFunctorFor(vrex::TwoCompartmentExchangeModelFactory::New());
  const double truths[][4] = { { 0.6, 0.15, 0.3, 0.08 }, { 1.2, 0.3, 0.25, 0.1 }, { 0.4, 0.05, 0.4, 0.05 } };
  for (const auto& truth : truths)
  {
    itk::Array<double> p(4), start(4);
    // The search starts 30 percent above the truth, for example at 0.78 for 0.6, so returning the
    // start values unchanged would fail the 1 percent check.
    for (unsigned int i = 0; i < 4; ++i)
      p[i] = truth[i], start[i] = truth[i] * 1.3;
    const auto signal = model->GetSignal(p);
    const auto result = functor->Compute(signal, model, start);
    for (unsigned int i = 0; i < 4; ++i)
      EXPECT_NEAR(result[i], truth[i], 0.01 * truth[i]) << i;
  }
}

TEST(PharmacokineticFits, RegionFitAndTheStoredFitRebuildTheirCurves)
{
  const BiExponentialAIF aif;
  // The region x < 4, y < 4 shares its parameters.
  const auto shared = [](const itk::Index<3>& i) {
    // Voxels of the region all take the parameters of voxel (2, 3, 1): Ktrans 0.14, ve 0.26 and vp
    // 0.03. Their mean curve is then a curve of the model with these same values, which a fit of
    // the mean can recover.
    return i[0] < 4 && i[1] < 4 ? itk::Index<3>{ { 2, 3, 1 } } : i;
  };
  const auto image = MakeSeries(
    [&](const itk::Index<3>& i, double t) {
      const auto s = shared(i);
      return aif.ExtendedTofts(t, Ktrans(s), Ve(s), Vp(s));
    },
    "region.nrrd");
  auto mask = vrex::Image::New();
  const unsigned int size[3] = { 16, 16, 4 };
  mask->Initialize(vrex::MakePixelTypeOfPixel<unsigned char>(), 3, size);
  mask->SetGeometry(image->GetGeometry(0)->Clone());
  auto* data = static_cast<unsigned char*>(mask->GetVolumeData(0)->GetData());
  // Selects the same columns as the lambda above, through all four slices: 4 * 4 * 4 = 64 voxels.
  // Position i splits into x = i % 16 and y = (i / 16) % 16.
  for (unsigned int i = 0; i < 16 * 16 * 4; ++i)
    data[i] = (i % 16) < 4 && ((i / 16) % 16) < 4;
  auto statistics = vrex::MaskedDynamicImageStatisticsGenerator::New();
  statistics->SetDynamicImage(image);
  statistics->SetMask(mask);
  // The mean curve is computed here and has to exist before it is handed to the fit as its signal.
  statistics->Generate();

  // An AIF on its own, finer grid.
  const auto aifGrid = Grid(2 * FitSteps, Frame / 2);
  // This grid has 120 points at 2.5 s against 60 at 5 s for the signal, so the model has to bring
  // the two together.
  auto parameterizer = AIFParameterizer<vrex::ExtendedToftsModelParameterizer>(aifGrid);
  auto generator = vrex::ROIBasedParameterFitImageGenerator::New();
  generator->SetModelParameterizer(parameterizer);
  generator->SetMask(mask);
  generator->SetFitFunctor(FitFunctorFor(vrex::ExtendedToftsModelFactory::New()));
  // The region fit gets one curve and its time points instead of the dynamic image; the mask only
  // says where the results go.
  generator->SetSignal(statistics->GetMean());
  generator->SetTimeGrid(vrex::ExtractTimeGrid(image));
  generator->Generate();
  // This voxel lies in the region, but by its own position it would have Ktrans 0.12 and vp 0.05.
  // Finding 0.14 and 0.03 shows that the region's common values were written to it.
  const itk::Index<3> inside = { { 1, 2, 3 } };
  EXPECT_NEAR(ToItk(generator->GetParameterImages().at("Ktrans"))->GetPixel(inside), Ktrans({ { 2, 3, 1 } }),
              0.01 * Ktrans({ { 2, 3, 1 } }));
  EXPECT_NEAR(ToItk(generator->GetParameterImages().at("vp"))->GetPixel(inside), Vp({ { 2, 3, 1 } }),
              0.01 * Vp({ { 2, 3, 1 } }));
  // With x = 5 this voxel is outside the mask and keeps 0.
  EXPECT_EQ(ToItk(generator->GetParameterImages().at("Ktrans"))->GetPixel({ { 5, 2, 3 } }), 0.0);

  // Store, rebuild, plot.
  auto storage = vrex::StandaloneDataStorage::New();
  // The series gets its node in the storage before the results, which are stored with reference to
  // that node.
  auto input = vrex::DataNode::New();
  input->SetData(image);
  storage->Add(input);
  auto info = vrex::modelFit::CreateFitInfoFromModelParameterizer(
    parameterizer, image, vrex::ModelFitConstants::FIT_TYPE_VALUE_ROIBASED(), "roi fit", mask->GetUID());
  const auto aifValues = parameterizer->GetAIF();
  // The tables are kept under these names and looked up by them again when the additional curves
  // are plotted.
  info->inputData.SetTableValue("AIF", std::vector<double>(aifValues.begin(), aifValues.end()));
  info->inputData.SetTableValue("ROI", std::vector<double>(statistics->GetMean().begin(), statistics->GetMean().end()));
  vrex::modelFit::StoreResultsInDataStorage(
    storage,
    vrex::modelFit::CreateResultNodeMap(generator->GetParameterImages(), generator->GetDerivedParameterImages(),
                                        generator->GetCriterionImages(), generator->GetEvaluationParameterImages(), info),
    input);
  // From here on the fit is known only through its identifier and the storage, so whatever the
  // rebuilt curve needs must have been stored.
  const auto read = vrex::modelFit::CreateFitInfoFromNode(info->uid, storage);
  ASSERT_TRUE(read);
  const auto rebuilt = vrex::ModelGenerator::GenerateModelParameterizer(*read);
  EXPECT_EQ(rebuilt->GetClassID(), "org.vrex.models.pk.extendedtofts");
  vrex::Point3D position, index;
  index[0] = 1, index[1] = 2, index[2] = 3;
  // The plot functions take a world position, so the voxel index goes through the geometry of the
  // series first.
  image->GetGeometry(0)->IndexToWorld(index, position);
  const auto grid = vrex::ExtractTimeGrid(image);
  const auto curve = vrex::GenerateModelSignalPlotData(position, read, grid, rebuilt);
  ASSERT_EQ(curve->GetValues().size(), grid.GetSize());
  itk::Array<double> fitted(3);
  // The values are filled in the model's parameter order: Ktrans, ve, vp.
  fitted[0] = ToItk(generator->GetParameterImages().at("Ktrans"))->GetPixel(inside);
  fitted[1] = ToItk(generator->GetParameterImages().at("ve"))->GetPixel(inside);
  fitted[2] = ToItk(generator->GetParameterImages().at("vp"))->GetPixel(inside);
  // The original parameterizer has to be evaluated at the times of the series, or its curve could
  // not be compared point by point with the rebuilt one.
  parameterizer->SetDefaultTimeGrid(grid);
  const auto expected = parameterizer->GenerateParameterizedModel()->GetSignal(fitted);
  for (unsigned int t = 0; t < grid.GetSize(); ++t)
    EXPECT_NEAR(curve->GetValues()[t].second, expected[t], 1e-9 * (1 + std::abs(expected[t])));
  const auto additional = vrex::GenerateAdditionalModelFitPlotData(position, read, grid);
  const auto aifCurve = additional->GetElement("AIF");
  // The input function keeps its own 120 points after storing, while the region's curve has the 60
  // of the series.
  ASSERT_EQ(aifCurve->GetValues().size(), aifGrid.GetSize());
  EXPECT_EQ(aifCurve->GetValues()[3].first, aifGrid[3]);
  EXPECT_EQ(additional->GetElement("ROI")->GetValues().size(), grid.GetSize());
}

// A stored Brix fit whose static parameters hold no value or several (an
// empty "Tau" in a scene) is refused with the parameter's name.
TEST(PharmacokineticFits, StoredBrixFitsRefuseStaticParametersWithoutOneValue)
{
  using Model = vrex::DescriptivePharmacokineticBrixModel;
  // Each row gives the values stored for the two static parameters and the message expected for
  // them. Only the first row, with one value each, has to be accepted.
  const struct
  {
    std::vector<double> tau;
    std::vector<double> baseValue;
    const char* refused; // the parameter named, or null
  } cases[] = { { { 0.5 }, { 1 }, nullptr },
                { {}, { 1 }, "\"Tau\" of the Brix model holds 0 values instead of one." },
                { { 0.5, 1 }, { 1 }, "\"Tau\" of the Brix model holds 2 values instead of one." },
                { { 0.5 }, {}, "\"BaseValue\" of the Brix model holds 0 values instead of one." } };
  for (const auto& c : cases)
  {
    auto fit = vrex::modelFit::ModelFitInfo::New();
    fit->functionClassID = Model::New()->GetClassID();
    // An empty list is still added under its name, so the parameter is present without a value,
    // which differs from a missing entry.
    fit->staticParamMap.Add(Model::NAME_STATIC_PARAMETER_Tau, c.tau);
    fit->staticParamMap.Add(Model::NAME_STATIC_PARAMETER_BaseValue, c.baseValue);
    // The accepted row has no message, and a null text must not go into the trace.
    SCOPED_TRACE(c.refused ? c.refused : "sound");
    if (!c.refused)
    {
      EXPECT_TRUE(vrex::ModelGenerator::GenerateModelParameterizer(*fit));
      // The row that must work ends here; the code below expects an exception.
      continue;
    }
    try
    {
      vrex::ModelGenerator::GenerateModelParameterizer(*fit);
      ADD_FAILURE() << "accepted";
    }
    catch (const vrex::Exception& e)
    {
      EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
    }
  }
}

TEST(PharmacokineticFits, StoredPixelBrixRebuildsItsBaseImageFromTheInput)
{
  // Only the signal level depends on the voxel, 100 + x; the other arguments are constant, so the
  // level must come from the right voxel for the check to hold.
  const auto image = MakeSeries([](const itk::Index<3>& i, double t) { return Brix(t, 100.0 + i[0], 1, 2, 0.1, 0.5); },
                                "brix.nrrd");
  auto info = vrex::modelFit::ModelFitInfo::New();
  info->inputImage = image;
  // Just Tau is stored and no base value, which leaves the input image as the source of the signal
  // level.
  info->staticParamMap.Add("Tau", { 0.5 });
  auto parameterizer = vrex::DescriptivePharmacokineticBrixModelFactory::New()->CreateParameterizer(info);
  parameterizer->SetDefaultTimeGrid(vrex::ExtractTimeGrid(image));
  itk::Array<double> p(3);
  p[0] = 1, p[1] = 2, p[2] = 0.1;
  // The index selects whose base level the model uses, here that of x = 7.
  const auto signal = parameterizer->GenerateParameterizedModel({ { 7, 3, 1 } })->GetSignal(p);
  // Sample 20 lies at 20 * 5 = 100 s, and the level is 100 + 7 = 107. The tolerance leaves room
  // for the single precision of the stored series.
  EXPECT_NEAR(signal[20], Brix(100.0, 107.0, 1, 2, 0.1, 0.5), 1e-4);
}
} // namespace
