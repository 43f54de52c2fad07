/*
 * Checks how a description of a model fit is filled from a parameterizer, and how factories turn
 * such a description back into a parameterizer. The first three tests cover the fit information:
 * its fields, its uid and the name-keyed tables it carries. The other two go the opposite way,
 * from factory to parameterizer to model, and require the same class ID and parameter names at
 * each stage. No fit is run here, so the input image is only referenced and no parameter has a
 * result image.
 */
#include <vrexExponentialDecayModelFactory.h>
#include <vrexExponentialSaturationModelFactory.h>
#include <vrexGenericParamModelFactory.h>
#include <vrexGenericParamModelParameterizer.h>
#include <vrexLinearModelFactory.h>
#include <vrexLinearModelParameterizer.h>
#include <vrexModelFitConstants.h>
#include <vrexModelFitInfo.h>
#include <vrexThreeStepLinearModelFactory.h>
#include <vrexTwoStepLinearModelFactory.h>

#include <vrexImage.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
using vrex::modelFit::Parameter;

TEST(ModelFitInfo, FilledFromTheParameterizer)
{
  // The parameter count decides the names a, b, c and is also what ends up in the static parameter
  // "number", which is how a reader of the fit can rebuild the formula model.
  auto parameterizer = vrex::GenericParamModelParameterizer::New();
  parameterizer->SetNumberOfParameters(3);
  parameterizer->SetFunctionString("a + b*x + c*x^2");
  auto image = vrex::Image::New();
  const unsigned int size[4] = { 2, 2, 2, 5 };
  image->Initialize(vrex::MakePixelTypeOfPixel<short>(), 4, size);

  auto info = vrex::modelFit::CreateFitInfoFromModelParameterizer(
    parameterizer, image, vrex::ModelFitConstants::FIT_TYPE_VALUE_ROIBASED(), "my fit", "roi-uid");
  EXPECT_EQ(info->fitType, "ROI-based");
  EXPECT_EQ(info->fitName, "my fit");
  EXPECT_EQ(info->roiUID, "roi-uid");
  EXPECT_EQ(info->modelName, "Generic Parameter Model");
  EXPECT_EQ(info->function, "a + b*x + c*x^2");
  EXPECT_EQ(info->functionClassID, "org.vrex.models.generic");
  EXPECT_EQ(info->x, "x");
  EXPECT_EQ(info->xAxisUnit, "s");
  EXPECT_EQ(info->inputImage.GetPointer(), image.GetPointer());
  EXPECT_EQ(info->inputUID, image->GetUID());
  EXPECT_EQ(info->staticParamMap.Get("number"), (std::vector<double>{ 3 }));
  const auto parameters = info->GetParameters();
  ASSERT_EQ(parameters.size(), 3u);
  EXPECT_EQ(parameters[2]->name, "c");
  EXPECT_EQ(parameters[2]->type, Parameter::Type::Parameter);
  // Parameters are declared from the model alone; an image can only be attached once a fit has
  // produced one.
  EXPECT_FALSE(parameters[2]->image);
  // A lookup needs both name and type: "b" is a fitted parameter, so asking for a derived one of
  // that name finds nothing.
  EXPECT_TRUE(info->GetParameter("b", Parameter::Type::Parameter));
  EXPECT_FALSE(info->GetParameter("b", Parameter::Type::Derived));

  // An input image and a ROI uid are optional: null and the omitted argument are accepted, while
  // the null parameterizer in the last check throws.
  auto linear = vrex::modelFit::CreateFitInfoFromModelParameterizer(
    vrex::LinearModelParameterizer::New(), nullptr, vrex::ModelFitConstants::FIT_TYPE_VALUE_PIXELBASED());
  EXPECT_EQ(linear->fitType, "pixel-based");
  EXPECT_TRUE(linear->GetParameter("x-intercept", Parameter::Type::Derived));
  // The slope's unit is composed from the axes, y per x. Without a y unit the placeholder [y]
  // stays in the text, while the x axis contributes its s.
  EXPECT_EQ(linear->GetParameter("slope", Parameter::Type::Parameter)->unit, "[y]/s");
  // Adding the slope a second time collides with the entry of the same name and type and has to
  // throw. The cast only turns the looked-up const parameter into the mutable pointer that
  // AddParameter takes.
  EXPECT_THROW(linear->AddParameter(const_cast<Parameter*>(
                 linear->GetParameter("slope", Parameter::Type::Parameter).GetPointer())),
               vrex::Exception);
  EXPECT_THROW(vrex::modelFit::CreateFitInfoFromModelParameterizer(nullptr, image, "pixel-based"), vrex::Exception);
}

TEST(ModelFitInfo, EveryCallGetsAFreshUID)
{
  // One parameterizer serves all calls, so equal input must still lead to different uids. The set
  // drops duplicates, and its size reaches 1000 only if no two calls agree.
  auto parameterizer = vrex::LinearModelParameterizer::New();
  std::set<std::string> uids;
  for (int i = 0; i < 1000; ++i)
    uids.insert(vrex::modelFit::CreateFitInfoFromModelParameterizer(parameterizer, nullptr, "pixel-based")->uid);
  EXPECT_EQ(uids.size(), 1000u);
  // The set is sorted and an empty string would come first, so looking at the first element covers
  // all of them.
  EXPECT_FALSE(uids.begin()->empty());
}

TEST(ModelFitInfo, StaticParameterMapIsOrderedAndRefusesUnknownNames)
{
  vrex::modelFit::StaticParameterMap map;
  // Names are added out of order on purpose. The expected order compares characters, so capitals
  // precede lower case and "AIF" precedes the longer "AIFTimeGrid".
  map.Add("zeta", { 1 });
  map.Add("AIF", { 1, 2 });
  map.Add("AIFTimeGrid", { 0, 1 });
  map.Add("beta", { 3 });
  std::vector<std::string> names;
  for (const auto& entry : map)
    names.push_back(entry.first);
  EXPECT_EQ(names, (std::vector<std::string>{ "AIF", "AIFTimeGrid", "beta", "zeta" }));
  EXPECT_EQ(map.GetMapSize(), 4u);
  EXPECT_TRUE(map.Contains("beta"));
  EXPECT_THROW(map.Get("gamma"), vrex::Exception);
  // The lookup table follows the same rule as the map: asking for an absent name throws instead of
  // returning an empty list.
  vrex::ScalarListLookupTable table;
  table.SetTableValue("ROI", { 1, 2, 3 });
  EXPECT_TRUE(table.ValueExists("ROI"));
  EXPECT_EQ(table.GetTableValue("ROI").size(), 3u);
  EXPECT_THROW(table.GetTableValue("AIF"), vrex::Exception);
}

TEST(ModelFactories, TraitsDefaultsAndParameterizers)
{
  // One row per factory. The order of the names matters, because it is also the index order of the
  // value arrays passed to the model.
  struct Case
  {
    vrex::ModelFactoryBase::Pointer factory;
    const char* classID;
    std::vector<std::string> names;
  };
  const Case cases[] = {
    { vrex::LinearModelFactory::New().GetPointer(), "org.vrex.models.linear", { "slope", "offset" } },
    { vrex::GenericParamModelFactory::New().GetPointer(), "org.vrex.models.generic", { "a" } },
    { vrex::ExponentialDecayModelFactory::New().GetPointer(), "org.vrex.models.exponentialdecay",
      { "y0", "lambda" } },
    { vrex::ExponentialSaturationModelFactory::New().GetPointer(), "org.vrex.models.exponentialsaturation",
      { "BAT", "y_bl", "y_fin", "k" } },
    { vrex::TwoStepLinearModelFactory::New().GetPointer(), "org.vrex.models.twosteplinear",
      { "y0", "x0", "b0", "b1" } },
    { vrex::ThreeStepLinearModelFactory::New().GetPointer(), "org.vrex.models.threesteplinear",
      { "y_bl", "x0", "x1", "b0", "b1" } },
  };
  std::set<std::string> displayNames;
  for (const auto& entry : cases)
  {
    SCOPED_TRACE(entry.classID);
    EXPECT_EQ(entry.factory->GetClassID(), entry.classID);
    EXPECT_EQ(entry.factory->GetParameterNames(), entry.names);
    EXPECT_EQ(entry.factory->GetNumberOfParameters(), entry.names.size());
    EXPECT_EQ(entry.factory->GetDefaultInitialParameterization().GetSize(), entry.names.size());
    EXPECT_EQ(entry.factory->GetParameterUnits().size(), entry.names.size());
    // Null fit information asks for a default parameterizer. For the generic model this means a
    // single parameter, hence the lone "a" in its row.
    auto parameterizer = entry.factory->CreateParameterizer(nullptr);
    EXPECT_EQ(parameterizer->GetClassID(), entry.classID);
    EXPECT_EQ(parameterizer->GetParameterNames(), entry.names);
    EXPECT_EQ(parameterizer->GenerateParameterizedModel()->GetClassID(), entry.classID);
    displayNames.insert(entry.factory->GetModelDisplayName());
  }
  // The set would shrink if two factories shared a display name, which would make them
  // indistinguishable to a user.
  EXPECT_EQ(displayNames.size(), 6u);
}

TEST(ModelFactories, GenericFactoryRebuildsFromFitInformation)
{
  // Only the count and the formula are set, which shows that the generic factory needs nothing
  // else from the fit information.
  auto info = vrex::modelFit::ModelFitInfo::New();
  info->staticParamMap.Add(vrex::GenericParamModel::NAME_STATIC_PARAMETER_number, { 3 });
  info->function = "a + b*x + c*x*x";
  auto parameterizer = vrex::GenericParamModelFactory::New()->CreateParameterizer(info);
  EXPECT_EQ(parameterizer->GetParameterNames(), (std::vector<std::string>{ "a", "b", "c" }));
  EXPECT_EQ(parameterizer->GetFunctionString(), "a + b*x + c*x*x");
  auto model = parameterizer->GenerateParameterizedModel();
  EXPECT_EQ(model->GetNumberOfParameters(), 3u);
  EXPECT_EQ(model->GetFunctionString(), "a + b*x + c*x*x");
  // The parameterizer refuses counts outside 1..10.
  auto generic = vrex::GenericParamModelParameterizer::New();
  EXPECT_EQ(generic->GetNumberOfParameters(), 1u);
  EXPECT_THROW(generic->SetNumberOfParameters(0), vrex::Exception);
  EXPECT_THROW(generic->SetNumberOfParameters(11), vrex::Exception);
  // Ten is the upper limit and still allowed; names are consecutive letters, so the tenth is j.
  generic->SetNumberOfParameters(10);
  EXPECT_EQ(generic->GetParameterNames().back(), "j");
  // Adding under an existing name must replace the value: if the 3 from above survived, the
  // factory would succeed and nothing would be thrown.
  info->staticParamMap.Add(vrex::GenericParamModel::NAME_STATIC_PARAMETER_number, { 12 });
  EXPECT_THROW(vrex::GenericParamModelFactory::New()->CreateParameterizer(info), vrex::Exception);
}
} // namespace
