/*
 * Runs real fits, stores their results as data nodes and checks that the fit can be rebuilt from
 * those nodes alone. StoredFits prepares one image with two fits, a line and a formula, that share
 * a storage. From there the tests look up fit uids, read the fit information back, damage single
 * properties and rebuild the model to plot its curve at a voxel. The later tests cover the
 * permitted parameter counts and the plot data containers. Reading reports a missing or
 * inconsistent fit as null, whereas building a model from unusable information throws.
 */
#include <vrexExtractTimeGrid.h>
#include <vrexGenericParamModelParameterizer.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexModelFitConstants.h>
#include <vrexModelFitPlotData.h>
#include <vrexModelFitResultHelper.h>
#include <vrexModelFitResultRelationRule.h>
#include <vrexModelGenerator.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>
#include <vrexReadVoxel.h>

#include <vrexStandaloneDataStorage.h>
#include <vrexStringProperty.h>

#include "vrexModelFitImageHelpers.h"
#include "vrexModelFitTestHelpers.h"

#include <itkImageFileReader.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace vrex::testing;
using vrex::modelFit::Parameter;
using Constants = vrex::ModelFitConstants;

// Six time points; the "ROI" list stored with each fit has the same length, so the two can be
// paired into a curve.
const std::vector<double> Seconds = { 0, 1.5, 3, 4.5, 6, 7.5 };

// A parabola in t whose coefficients depend on the voxel, so that a mixed-up index changes the
// curve. Voxel (2, 1, 1) has a = 3, b = 0.4 and c = 0.05, which gives 3 + 1.2 + 0.45 = 4.65 at t =
// 3. In the slice with i[2] = 0 it is a straight line.
double Curve(const itk::Index<3>& i, double t)
{
  return 1.0 + i[0] + (0.3 + 0.1 * i[1]) * t + 0.05 * i[2] * t * t;
}

// Common starting point of the storage tests. Each instance has its own storage, so a test may
// alter the stored data without affecting another.
struct StoredFits
{
  vrex::StandaloneDataStorage::Pointer storage = vrex::StandaloneDataStorage::New();
  vrex::DataNode::Pointer input = vrex::DataNode::New();
  vrex::Image::Pointer image;
  // Filled by Fit() through its reference argument; these are the originals against which the
  // information read back is compared.
  vrex::modelFit::ModelFitInfo::Pointer linearInfo;
  vrex::modelFit::ModelFitInfo::Pointer formulaInfo;
  vrex::modelFit::ModelFitResultNodeVectorType linearNodes;
  vrex::modelFit::ModelFitResultNodeVectorType formulaNodes;

  // The input node has to be in the storage before the first fit, because the results are stored
  // as derivations of it.
  StoredFits()
  {
    image = MakeSeries({ { 4, 3, 2 } }, Seconds, Curve, "input.nrrd");
    input->SetData(image);
    input->SetName("input");
    storage->Add(input);

    auto linear = vrex::LinearModelParameterizer::New();
    // An empty ROI uid here and "roi-uid" below, so both forms go through the storage.
    linearNodes = Fit(linear, linearInfo, "");
    auto formula = vrex::GenericParamModelParameterizer::New();
    formula->SetNumberOfParameters(3);
    formula->SetFunctionString("a + b*x + c*x^2");
    formulaNodes = Fit(formula, formulaInfo, "roi-uid");
  }

  // Fits the whole image, describes the fit and stores one node per result image under the input.
  // Needs the image member to be set; the description is handed out through info and the nodes are
  // returned.
  vrex::modelFit::ModelFitResultNodeVectorType Fit(vrex::ModelParameterizerBase* parameterizer,
                                                   vrex::modelFit::ModelFitInfo::Pointer& info,
                                                   const std::string& roi)
  {
    auto generator = vrex::PixelBasedParameterFitImageGenerator::New();
    generator->SetModelParameterizer(parameterizer);
    generator->SetDynamicImage(image);
    generator->SetFitFunctor(vrex::LevenbergMarquardtModelFitFunctor::New());
    // The result images exist only after this call, so it has to precede the creation of the
    // nodes.
    generator->Generate();
    info = vrex::modelFit::CreateFitInfoFromModelParameterizer(parameterizer, image,
                                                               Constants::FIT_TYPE_VALUE_PIXELBASED(), "fit", roi);
    // Values that suffer when written as text with too few digits or too small a range: 1/3 has no
    // finite decimal form, and 1e-300 lies far below what a float can hold.
    info->inputData.SetTableValue("ROI", { 0.1, 1.0 / 3.0, 1e-300, -2.5e17, 7, 8 });
    info->staticParamMap.Add("weights", { std::acos(-1.0), -0.0 });
    // The properties on the nodes are derived from info, so the extra table entries above have to
    // be in place by now.
    const auto nodes = vrex::modelFit::CreateResultNodeMap(
      generator->GetParameterImages(), generator->GetDerivedParameterImages(), generator->GetCriterionImages(),
      generator->GetEvaluationParameterImages(), info);
    vrex::modelFit::StoreResultsInDataStorage(storage, nodes, input);
    return nodes;
  }
};

TEST(ModelFitStorage, FitsAreFoundFromTheInputAndFromAResult)
{
  StoredFits fits;
  // The input has exactly the nodes of both fits as derivations, with nothing lost or stored
  // twice.
  EXPECT_EQ(fits.storage->GetDerivations(fits.input)->Size(), fits.linearNodes.size() + fits.formulaNodes.size());
  const std::set<std::string> both = { fits.linearInfo->uid, fits.formulaInfo->uid };
  // Starting from the input finds both fits, while starting from one result finds only the fit it
  // belongs to.
  EXPECT_EQ(vrex::modelFit::GetFitUIDsOfNode(fits.input, fits.storage), both);
  EXPECT_EQ(vrex::modelFit::GetFitUIDsOfNode(fits.linearNodes[0], fits.storage),
            (std::set<std::string>{ fits.linearInfo->uid }));
  EXPECT_TRUE(vrex::modelFit::GetFitUIDsOfNode(nullptr, fits.storage).empty());
  // Names, node property and relation.
  const auto rule = vrex::ModelFitResultRelationRule::New();
  EXPECT_EQ(rule->GetRuleID(), "modelFitResultToInput");
  for (const auto& node : fits.linearNodes)
  {
    std::string type;
    EXPECT_TRUE(node->GetStringProperty(Constants::PARAMETER_TYPE_PROPERTY_NAME(), type));
    EXPECT_TRUE(rule->HasRelation(node, fits.input));
  }
  EXPECT_TRUE(fits.storage->GetNamedNode("slope"));
  EXPECT_TRUE(fits.storage->GetNamedNode("chi_square"));
}

TEST(ModelFitStorage, FitInfoFromNodesEqualsTheOriginal)
{
  StoredFits fits;
  // Both fits lie in the same storage, so this also shows that reading by uid does not mix their
  // nodes.
  for (const auto& original : { fits.linearInfo, fits.formulaInfo })
  {
    const auto read = vrex::modelFit::CreateFitInfoFromNode(original->uid, fits.storage);
    ASSERT_TRUE(read);
    // Pointers to members allow one comparison for all text fields. A new text field in
    // ModelFitInfo has to be added to this list to be covered.
    for (const auto field : { &vrex::modelFit::ModelFitInfo::uid, &vrex::modelFit::ModelFitInfo::fitName,
                              &vrex::modelFit::ModelFitInfo::fitType, &vrex::modelFit::ModelFitInfo::modelName,
                              &vrex::modelFit::ModelFitInfo::modelType, &vrex::modelFit::ModelFitInfo::function,
                              &vrex::modelFit::ModelFitInfo::functionClassID, &vrex::modelFit::ModelFitInfo::x,
                              &vrex::modelFit::ModelFitInfo::xAxisName, &vrex::modelFit::ModelFitInfo::xAxisUnit,
                              &vrex::modelFit::ModelFitInfo::yAxisName, &vrex::modelFit::ModelFitInfo::yAxisUnit,
                              &vrex::modelFit::ModelFitInfo::inputUID, &vrex::modelFit::ModelFitInfo::roiUID })
      EXPECT_EQ((*read).*field, (*original).*field);
    // The input is found again as the same image object in the storage, not as an equal copy.
    EXPECT_EQ(read->inputImage.GetPointer(), fits.image.GetPointer());
    // Exact comparison: the numbers have to survive the conversion to properties and back without
    // any rounding.
    EXPECT_EQ(read->staticParamMap, original->staticParamMap);
    EXPECT_EQ(read->inputData.GetTableValue("ROI"), original->inputData.GetTableValue("ROI"));
    for (const auto& parameter : original->GetParameters())
    {
      // Name and type together identify a parameter. The check stops the test on null, because the
      // lines below dereference the result.
      const auto back = read->GetParameter(parameter->name, parameter->type);
      ASSERT_TRUE(back) << parameter->name;
      EXPECT_EQ(back->unit, parameter->unit);
      EXPECT_EQ(back->scale, parameter->scale);
      EXPECT_TRUE(back->image) << parameter->name;
    }
    EXPECT_TRUE(read->GetParameter("chi_square", Parameter::Type::Criterion));
  }
  // An unknown uid and a missing storage are ordinary outcomes and give null, not an exception.
  EXPECT_FALSE(vrex::modelFit::CreateFitInfoFromNode("unknown", fits.storage));
  EXPECT_FALSE(vrex::modelFit::CreateFitInfoFromNode(fits.linearInfo->uid, nullptr));
}

TEST(ModelFitStorage, DamagedPropertiesGiveNull)
{
  // Each entry changes one property on the data of a single result node; the other nodes of the
  // fit stay intact.
  struct Damage
  {
    const char* name;
    std::function<void(vrex::BaseData*)> apply;
  };
  const Damage damages[] = {
    { "no fit type", [](vrex::BaseData* d) { d->SetProperty(Constants::FIT_TYPE_PROPERTY_NAME(), nullptr); } },
    { "no class id",
      [](vrex::BaseData* d) { d->SetProperty(Constants::MODEL_FUNCTION_CLASS_PROPERTY_NAME(), nullptr); } },
    { "unknown parameter type",
      [](vrex::BaseData* d) {
        d->SetProperty(Constants::PARAMETER_TYPE_PROPERTY_NAME(), vrex::StringProperty::New("weird"));
      } },
    { "bad scale",
      [](vrex::BaseData* d) {
        // A decimal comma. A parser that stops at the first odd character would take this as 1, so
        // the whole text has to be a number.
        d->SetProperty(Constants::PARAMETER_SCALE_PROPERTY_NAME(), vrex::StringProperty::New("1,5"));
      } },
    { "bad static parameter",
      [](vrex::BaseData* d) {
        // Static parameters are stored one per property, with the name as a suffix. The first list
        // element is valid and the second is not, which must reject the list as a whole.
        d->SetProperty(Constants::FIT_STATIC_PARAMETERS_PROPERTY_NAME() + ".weights", vrex::StringProperty::New("1;x"));
      } },
    { "inconsistent model name",
      [](vrex::BaseData* d) {
        // The text is valid in itself and only contradicts the other nodes of the same fit, so the
        // reader has to compare the nodes with each other.
        d->SetProperty(Constants::MODEL_NAME_PROPERTY_NAME(), vrex::StringProperty::New("other"));
      } },
    { "duplicate parameter",
      [](vrex::BaseData* d) {
        // Renames the slope to "offset", so the fit now has two fitted parameters of that name.
        d->SetProperty(Constants::PARAMETER_NAME_PROPERTY_NAME(), vrex::StringProperty::New("offset"));
      } },
  };
  for (const auto& damage : damages)
  {
    SCOPED_TRACE(damage.name);
    // Built anew for each entry, since the damage is permanent and would otherwise add up.
    StoredFits fits;
    // Confirms that the fit is readable beforehand, so that the null below is due to the damage.
    ASSERT_TRUE(vrex::modelFit::CreateFitInfoFromNode(fits.linearInfo->uid, fits.storage));
    vrex::DataNode::Pointer slope = fits.storage->GetNamedNode("slope");
    // "slope" exists once per stored fit; damage the linear fit's.
    for (const auto& node : fits.linearNodes)
      if (node->GetName() == "slope")
        slope = node;
    damage.apply(slope->GetData());
    EXPECT_FALSE(vrex::modelFit::CreateFitInfoFromNode(fits.linearInfo->uid, fits.storage));
    // The other fit in the same storage must remain readable: damage stays confined to the fit it
    // belongs to.
    EXPECT_TRUE(vrex::modelFit::CreateFitInfoFromNode(fits.formulaInfo->uid, fits.storage));
  }
}

TEST(ModelFitStorage, RebuiltModelPlotsTheFittedCurve)
{
  StoredFits fits;
  const auto read = vrex::modelFit::CreateFitInfoFromNode(fits.formulaInfo->uid, fits.storage);
  ASSERT_TRUE(read);
  ASSERT_TRUE(vrex::ModelGenerator::GetProviderService(read->functionClassID));
  // For an unknown class ID the service lookup returns null, but asking for a factory throws.
  // Callers that want to test for a model use the first.
  EXPECT_FALSE(vrex::ModelGenerator::GetProviderService("org.vrex.models.unknown"));
  EXPECT_THROW(vrex::ModelGenerator::GenerateFactory("org.vrex.models.unknown"), vrex::Exception);
  // Uses only what was read from the storage: the class ID selects the factory, the static
  // parameters give the count, and the input image gives the default time grid.
  const auto parameterizer = vrex::ModelGenerator::GenerateModelParameterizer(*read);
  EXPECT_EQ(parameterizer->GetNumberOfParameters(), 3u);
  const auto grid = vrex::ExtractTimeGrid(read->inputImage);
  EXPECT_EQ(parameterizer->GetDefaultTimeGrid(), grid);

  // Voxel (2, 1, 1) in world coordinates.
  vrex::Point3D index, position;
  index[0] = 2, index[1] = 1, index[2] = 1;
  fits.image->GetGeometry(0)->IndexToWorld(index, position);
  // Ten steps in each of the five intervals plus the end point make 51 samples.
  const auto supersampled = vrex::GenerateSupersampledTimeGrid(grid, 10);
  const auto signal = vrex::GenerateModelSignalPlotData(position, read, supersampled, parameterizer);
  ASSERT_EQ(signal->GetValues().size(), supersampled.GetSize());
  // The same curve recomputed from the parameter images as ITK reads them.
  double p[3];
  const char* names[] = { "a", "b", "c" };
  for (int k = 0; k < 3; ++k)
  {
    std::string path = std::string("p_") + names[k] + ".nrrd";
    // Writing the parameter image and reading it with ITK gives a second path to the voxel that
    // does not use the library's own position lookup.
    vrex::IOUtil::Save(read->GetParameter(names[k], Parameter::Type::Parameter)->image, path);
    auto reader = itk::ImageFileReader<Volume>::New();
    reader->SetFileName(path);
    reader->Update();
    p[k] = reader->GetOutput()->GetPixel({ { 2, 1, 1 } });
  }
  // Compares the plot with the fitted parameters and not with the original curve, so the remaining
  // error of the fit plays no part and the tolerance can be tight.
  for (const auto& [x, y] : signal->GetValues())
    EXPECT_NEAR(y, p[0] + p[1] * x + p[2] * x * x, 1e-9 * (1 + std::abs(y)));
  // Ties the fit to the data: b is 0.3 + 0.1 * i[1], thus 0.4 at this voxel.
  EXPECT_NEAR(p[1], 0.3 + 0.1, 1e-6);

  // Samples are the voxel's values.
  const auto samples = vrex::GenerateImageSamplePlotData(position, fits.image, grid);
  ASSERT_EQ(samples->GetValues().size(), Seconds.size());
  for (unsigned int t = 0; t < Seconds.size(); ++t)
  {
    // Time points must match exactly, while the values are compared in float precision.
    EXPECT_EQ(samples->GetValues()[t].first, Seconds[t]);
    EXPECT_FLOAT_EQ(samples->GetValues()[t].second, Curve({ { 2, 1, 1 } }, Seconds[t]));
  }
  // Outside: empty curves, no exception.
  vrex::Point3D far;
  far.Fill(1e4);
  EXPECT_TRUE(vrex::GenerateImageSamplePlotData(far, fits.image, grid)->GetValues().empty());
  EXPECT_TRUE(vrex::GenerateModelSignalPlotData(far, read, grid, parameterizer)->GetValues().empty());

  // The input-data curve over the fit's grid.
  const auto additional = vrex::GenerateAdditionalModelFitPlotData(position, read, grid);
  // Only entries of the input data table become curves; the static parameter "weights" does not.
  ASSERT_EQ(additional->CastToSTLConstContainer().size(), 1u);
  // The list is paired with the grid by position: the second time point is 1.5 and the second
  // "ROI" value is 1/3.
  EXPECT_EQ(additional->GetElement("ROI")->GetValues()[1], std::make_pair(1.5, 1.0 / 3.0));
}

// A stored fit's static parameters come from its file (a scene): a count the
// model cannot take is refused, never converted.
TEST(ModelFitStorage, StoredFormulaFitsRefuseParameterCountsOutOfRange)
{
  // The rejected rows cover each way a list can fail to be a count: out of range, not finite, not
  // whole, empty, or more than one value. Converting 1e300 or NaN to an unsigned integer is
  // undefined in C++, and 2.5 would silently become 2, so the check has to come before the
  // conversion.
  const struct
  {
    std::vector<double> number;
    bool accepted;
  } cases[] = { { { 2 }, true },      { { 10 }, true },  { { 1e300 }, false },         { { 11 }, false },
                { { 0 }, false },     { { -1 }, false }, { { std::nan("") }, false }, { {}, false },
                { { 2, 3 }, false },  { { 2.5 }, false } };
  for (const auto& c : cases)
  {
    auto fit = vrex::modelFit::ModelFitInfo::New();
    fit->functionClassID = vrex::GenericParamModel::New()->GetClassID();
    // The formula uses only a and b, yet a count of 10 is accepted: parameters that the formula
    // does not mention are allowed.
    fit->function = "a + b * x";
    fit->staticParamMap.Add(vrex::GenericParamModel::NAME_STATIC_PARAMETER_number, c.number);
    // An empty list has no first element to print and needs its own label.
    SCOPED_TRACE(c.number.empty() ? std::string("empty") : std::to_string(c.number[0]));
    if (c.accepted)
    {
      EXPECT_EQ(vrex::ModelGenerator::GenerateModelParameterizer(*fit)->GetNumberOfParameters(),
                static_cast<unsigned int>(c.number[0]));
      continue;
    }
    // Written out instead of using EXPECT_THROW because the message matters: the same exception
    // type raised for another reason must not pass as a refused count.
    try
    {
      vrex::ModelGenerator::GenerateModelParameterizer(*fit);
      ADD_FAILURE() << "accepted";
    }
    catch (const vrex::Exception& e)
    {
      EXPECT_NE(std::string(e.what()).find("is no parameter count from 1 to 10"), std::string::npos) << e.what();
    }
  }
}

TEST(ModelFitPlotData, GridsNamesAndRanges)
{
  // Each interval is divided into ten steps whatever its length: 0.1 between 0 and 1, then 0.2
  // between 1 and 3. That makes 2 * 10 + 1 = 21 points, and index 15 is 1 + 5 * 0.2 = 2. A single
  // point has no interval and is returned alone.
  const auto supersampled = vrex::GenerateSupersampledTimeGrid(MakeArray({ 0, 1, 3 }), 10);
  ASSERT_EQ(supersampled.GetSize(), 21u);
  EXPECT_DOUBLE_EQ(supersampled[5], 0.5);
  EXPECT_DOUBLE_EQ(supersampled[10], 1.0);
  EXPECT_DOUBLE_EQ(supersampled[15], 2.0);
  EXPECT_DOUBLE_EQ(supersampled[20], 3.0);
  EXPECT_EQ(vrex::GenerateSupersampledTimeGrid(MakeArray({ 2 }), 10).GetSize(), 1u);

  vrex::ModelFitPlotData data;
  // A new object already owns empty collections, so callers can insert without a null check.
  ASSERT_TRUE(data.currentPositionPlots);
  ASSERT_TRUE(data.staticPlots);
  auto sample = vrex::PlotDataCurve::New();
  // NaN is skipped per coordinate and not per point: the second point still contributes y = -2 and
  // the third x = 4.
  sample->SetValues({ { 1, 5 }, { std::nan(""), -2 }, { 4, std::nan("") } });
  data.currentPositionPlots->InsertElement(vrex::MODEL_FIT_PLOT_SAMPLE_NAME(), sample);
  auto bookmark = vrex::PlotDataCurveCollection::New();
  auto far = vrex::PlotDataCurve::New();
  far->SetValues({ { -3, 10 } });
  bookmark->InsertElement(vrex::MODEL_FIT_PLOT_INTERPOLATED_SIGNAL_NAME(), far);
  vrex::Point3D point;
  point.Fill(1);
  // The key is the number shown in the name of the position, "Pos. #7".
  data.positionalPlots[7] = { point, bookmark };
  // The range spans the current position and the stored ones: -3 comes from the bookmark and 4
  // from the sample. Likewise, y takes -2 from the sample and 10 from the bookmark.
  EXPECT_EQ(data.GetXMinMax(), std::make_pair(-3.0, 4.0));
  EXPECT_EQ(data.GetYMinMax(), std::make_pair(-2.0, 10.0));
  EXPECT_EQ(vrex::ModelFitPlotData::GetSamplePlot(data.currentPositionPlots), sample.GetPointer());
  // A curve that was not inserted is reported as null.
  EXPECT_EQ(vrex::ModelFitPlotData::GetInterpolatedSignalPlot(data.currentPositionPlots), nullptr);
  EXPECT_EQ(vrex::ModelFitPlotData::GetInterpolatedSignalPlot(bookmark), far.GetPointer());
  EXPECT_EQ(vrex::ModelFitPlotData::GetPositionalCollectionName(*data.positionalPlots.begin()), "Pos. #7");
  // Copying shares the collections instead of duplicating them, so inserting a curve through the
  // copy also shows in the original.
  const vrex::ModelFitPlotData copy = data;
  EXPECT_EQ(copy.currentPositionPlots.GetPointer(), data.currentPositionPlots.GetPointer());
  EXPECT_EQ(vrex::MODEL_FIT_PLOT_SIGNAL_NAME(), "Signal");
}
} // namespace
