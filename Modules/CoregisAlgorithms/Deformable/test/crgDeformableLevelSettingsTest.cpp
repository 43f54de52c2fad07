// The per-level settings of the two deformable algorithm classes: defaults, property names and
// types, the level-1 values that reach the filter at once, the level hook (entry 0 before the first
// level, entries 1..3 after the finished levels, nothing past the tables) and the return to the
// defaults after a run while cached values stay in force.

#include "crgDeformableTestSupport.h"

#include "crgITKFastSymmetricForcesDemonsMultiResRegistrationAlgorithm.h"
#include "crgITKLevelSetMotionMultiResRegistrationAlgorithm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

using namespace crg::testing;

namespace
{
  using Table = std::vector<std::vector<double>>;

  // Describes the demons class to the typed tests. The position of a setting is the link between
  // the functions: index 1 means the maximum update step length in names, types, defaults, other
  // values and filter settings alike, so a new setting has to be inserted at the same place in all
  // five.
  struct DemonsTraits
  {
    using AlgorithmType =
      crg::algorithm::boxed::ITKFastSymmetricForcesDemonsMultiResRegistrationAlgorithm<ImageType,
                                                                                       DeformableTestUIDPolicy>;
    using FilterType = AlgorithmType::InternalRegistrationFilterType;
    static constexpr const char* ClassName = "ITKFastSymmetricForcesDemonsMultiResRegistrationAlgorithm";
    static std::vector<std::string> settingNames()
    {
      return {"IntensityDifferenceThreshold", "MaximumUpdateStepLength", "UseGradientType"};
    }
    static std::vector<const std::type_info*> settingTypes() { return {&typeid(double), &typeid(double), &typeid(int)}; }
    // One row per setting, one column per level. defaults()[1][2] is 1.0, the value behind
    // "MaximumUpdateStepLength.3".
    static Table defaults() { return {{0.01, 0.01, 0.001, 0.001}, {10.0, 3.0, 1.0, 0.5}, {0, 0, 0, 0}}; }
    /** A value for each setting that differs from every default. */
    static std::vector<double> otherValues() { return {0.05, 2.0, 2}; }
    static std::vector<double> filterSettings(const FilterType* filter)
    {
      // The gradient type is an enumeration and goes through int to double, so that all settings
      // fit one vector and can be compared in a single check. Small whole numbers survive this
      // exactly.
      return {filter->GetIntensityDifferenceThreshold(), filter->GetMaximumUpdateStepLength(),
              static_cast<double>(static_cast<int>(filter->GetUseGradientType()))};
    }
  };

  // The same interface for the level-set class, with four settings, all of type double. The shared
  // index rule of the demons traits holds here too.
  struct LevelSetTraits
  {
    using AlgorithmType =
      crg::algorithm::boxed::ITKLevelSetMotionMultiResRegistrationAlgorithm<ImageType, DeformableTestUIDPolicy>;
    using FilterType = AlgorithmType::InternalRegistrationFilterType;
    static constexpr const char* ClassName = "ITKLevelSetMotionMultiResRegistrationAlgorithm";
    static std::vector<std::string> settingNames()
    {
      return {"IntensityDifferenceThreshold", "Alpha", "GradientMagnitudeThreshold",
              "GradientSmoothingStandardDeviations"};
    }
    static std::vector<const std::type_info*> settingTypes()
    {
      return {&typeid(double), &typeid(double), &typeid(double), &typeid(double)};
    }
    static Table defaults()
    {
      return {{0.01, 0.01, 0.001, 0.001}, {1.0, 0.1, 0.01, 0.001}, {1e-6, 1e-7, 1e-8, 1e-9}, {1.0, 1.0, 1.0, 1.0}};
    }
    // Each value must be absent from its row of defaults; otherwise a setting that was never
    // handed over would look as if it had been.
    static std::vector<double> otherValues() { return {0.05, 0.5, 1e-5, 2.0}; }
    static std::vector<double> filterSettings(const FilterType* filter)
    {
      return {filter->GetIntensityDifferenceThreshold(), filter->GetAlpha(), filter->GetGradientMagnitudeThreshold(),
              filter->GetGradientSmoothingStandardDeviations()};
    }
  };

  // Typed fixture that runs every test below once per traits class. As its base depends on the
  // template parameter, the tests reach its members through this-> or TestFixture::.
  template <class TTraits>
  class DeformableLevelSettingsTest : public ::testing::Test
  {
  protected:
    using ProbeType = AlgorithmProbe<typename TTraits::AlgorithmType>;

    // The target is the moving image warped by a smooth field, so the runs have a real deformation
    // to work on. Tests that need an untouched instance create their own.
    void SetUp() override
    {
      moving = makeBlobImage(32);
      target = warpImage(moving, makeSmoothField(moving, 1.5));
      algorithm = ProbeType::New();
      algorithm->setMovingImage(moving);
      algorithm->setTargetImage(target);
    }

    // Levels count from 0 in the code and from 1 in the property names: for demons, name(1, 2)
    // gives "MaximumUpdateStepLength.3".
    static std::string name(unsigned int setting, unsigned int level)
    {
      return TTraits::settingNames()[setting] + "." + std::to_string(level + 1);
    }

    // Builds the property with the type the setting declares. The values come as double from the
    // tables, so an int setting is converted here; 2.0 for the gradient type becomes the int 2.
    static crg::core::MetaPropertyBase::Pointer makeValue(unsigned int setting, double value)
    {
      if (*TTraits::settingTypes()[setting] == typeid(int))
      {
        return crg::core::MetaProperty<int>::New(static_cast<int>(value)).GetPointer();
      }
      return crg::core::MetaProperty<double>::New(value).GetPointer();
    }

    // Counterpart of makeValue: reads with the declared type and widens to double, so that the
    // result can be compared with a table entry.
    static double readValue(unsigned int setting, const crg::core::MetaPropertyBase* property)
    {
      if (*TTraits::settingTypes()[setting] == typeid(int))
      {
        return propertyValue<int>(property, "int");
      }
      return propertyValue<double>(property, "double");
    }

    /** The filter settings of the first iteration of every level of a determination. */
    std::vector<std::vector<double>> settingsPerLevel()
    {
      std::vector<std::vector<double>> perLevel;
      EventRecorder recorder;
      // Iteration numbers restart at 1 in each level, so this picks one snapshot per level. The
      // semicolon in the prefix matters: without it "Iteration #10;" would match too.
      recorder.attach(algorithm, [&](const EventRecorder::Entry& entry) {
        if (entry.name == "AlgorithmIterationEvent" && startsWith(entry.comment, "Iteration #1;"))
        {
          perLevel.push_back(TTraits::filterSettings(algorithm->getInternalRegistrationFilter()));
        }
      });
      // The snapshots are taken by the callback during this call. EXPECT is used because ASSERT
      // cannot return from a function with a result.
      EXPECT_TRUE(algorithm->getRegistration().IsNotNull());
      return perLevel;
    }

    /** Column level of the table. */
    static std::vector<double> column(const Table& table, unsigned int level)
    {
      // Gives the values in the order of filterSettings; column 0 of the demons defaults is {0.01,
      // 10.0, 0}.
      std::vector<double> values;
      for (const auto& row : table)
      {
        values.push_back(row[level]);
      }
      return values;
    }

    ImageType::Pointer moving;
    ImageType::Pointer target;
    typename ProbeType::Pointer algorithm;
  };

  using LeafTypes = ::testing::Types<DemonsTraits, LevelSetTraits>;
  TYPED_TEST_SUITE(DeformableLevelSettingsTest, LeafTypes);
} // namespace

TYPED_TEST(DeformableLevelSettingsTest, NewInstanceReportsDefaultsUnderFixedNames)
{
  auto& algorithm = *this->algorithm;
  EXPECT_STREQ(algorithm.GetNameOfClass(), TypeParam::ClassName);
  EXPECT_EQ(algorithm.getResolutionLevels(), 4u);
  EXPECT_FALSE(algorithm.isFirstConfiguration());
  EXPECT_EQ(propertyValue<unsigned long>(algorithm, "NumberOfIterations"), 10ul);
  EXPECT_TRUE(propertyValue<bool>(algorithm, "MatchHistograms"));

  const auto names = TypeParam::settingNames();
  const auto types = TypeParam::settingTypes();
  const auto infos = algorithm.getPropertyInfos();
  // Eleven other properties come before the level settings. Demons therefore has 11 + 4 * 3 = 23
  // entries and level-set motion 11 + 4 * 4 = 27.
  ASSERT_EQ(infos.size(), 11 + 4 * names.size());
  std::size_t index = 11;
  // The level is the outer loop because the list is grouped by level: for demons, index 14 is the
  // first setting of level 2.
  for (unsigned int level = 0; level < 4; ++level)
  {
    for (unsigned int setting = 0; setting < names.size(); ++setting, ++index)
    {
      SCOPED_TRACE(this->name(setting, level));
      EXPECT_EQ(infos[index]->getName(), this->name(setting, level));
      EXPECT_EQ(infos[index]->getTypeInfo(), *types[setting]);
      EXPECT_TRUE(infos[index]->isReadable());
      EXPECT_TRUE(infos[index]->isWritable());
      EXPECT_EQ(this->readValue(setting, algorithm.getProperty(this->name(setting, level))),
                TypeParam::defaults()[setting][level]);
    }
  }
}

TYPED_TEST(DeformableLevelSettingsTest, OtherLevelNumbersAndSpellingsAreNotLevelProperties)
{
  auto& algorithm = *this->algorithm;
  for (const std::string& setting : TypeParam::settingNames())
  {
    std::string lowered = setting;
    // The parameter is an unsigned char because tolower is undefined for negative values other
    // than EOF.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
    // Level numbers just outside 1 to 4, a missing number, a different case and a trailing blank:
    // the lookup has to be exact, and an unknown name gives null instead of an exception.
    for (const std::string& name : {setting + ".0", setting + ".5", setting, lowered + ".1", setting + ".1 "})
    {
      SCOPED_TRACE(name);
      EXPECT_TRUE(algorithm.getPropertyInfo(name).IsNull());
      EXPECT_TRUE(algorithm.doGetProperty(name).IsNull());
      EXPECT_TRUE(algorithm.getProperty(name).IsNull());
    }
  }
}

TYPED_TEST(DeformableLevelSettingsTest, LevelOneValuesReachTheFilterAtOnceOthersWhenTheirLevelStarts)
{
  const auto other = TypeParam::otherValues();
  for (unsigned int setting = 0; setting < other.size(); ++setting)
  {
    SCOPED_TRACE(TypeParam::settingNames()[setting]);
    // A new instance for each setting, so that a value set in the previous round cannot show up in
    // this comparison.
    const auto spAlgorithm = TestFixture::ProbeType::New();
    auto& algorithm = *spAlgorithm;
    const auto filterBefore = TypeParam::filterSettings(algorithm.getInternalRegistrationFilter());

    // Level index 1 is the second level: the value is stored and can be read back, but the filter
    // keeps its settings until that level starts.
    algorithm.doSetProperty(this->name(setting, 1), this->makeValue(setting, other[setting]));
    EXPECT_EQ(TypeParam::filterSettings(algorithm.getInternalRegistrationFilter()), filterBefore);
    EXPECT_EQ(this->readValue(setting, algorithm.doGetProperty(this->name(setting, 1))), other[setting]);

    // The first level has no level event before it, so its value must go to the filter directly,
    // and only the one setting may change.
    algorithm.doSetProperty(this->name(setting, 0), this->makeValue(setting, other[setting]));
    auto expected = filterBefore;
    expected[setting] = other[setting];
    EXPECT_EQ(TypeParam::filterSettings(algorithm.getInternalRegistrationFilter()), expected);
    EXPECT_EQ(this->readValue(setting, algorithm.doGetProperty(this->name(setting, 0))), other[setting]);

    // The end of the first level hands over the level-2 entries.
    algorithm.onLevelEvent(nullptr, itk::MultiResolutionIterationEvent());
    // Both levels hold the same value by now, so the filter must still show it. If the event
    // handed over the default instead, the demons step length would be 3.0 and not 2.0.
    EXPECT_EQ(TypeParam::filterSettings(algorithm.getInternalRegistrationFilter())[setting], other[setting]);
  }
}

TYPED_TEST(DeformableLevelSettingsTest, HookAppliesTheLevelEntriesAndNothingPastTheTables)
{
  auto& algorithm = *this->algorithm;
  const Table defaults = TypeParam::defaults();
  // The preparation hands over the entries of the first level.
  algorithm.prepareAlgorithm();
  EXPECT_EQ(TypeParam::filterSettings(algorithm.getInternalRegistrationFilter()), this->column(defaults, 0));
  // The fourth event ends the last level: the counter goes on to 4, but the tables have no fifth
  // column, so the filter keeps the entries of index 3.
  for (unsigned int level = 1; level <= 4; ++level)
  {
    SCOPED_TRACE(level);
    algorithm.onLevelEvent(nullptr, itk::MultiResolutionIterationEvent());
    EXPECT_EQ(algorithm.getCurrentLevel(), level);
    EXPECT_EQ(TypeParam::filterSettings(algorithm.getInternalRegistrationFilter()),
              this->column(defaults, std::min(level, 3u)));
  }
}

TYPED_TEST(DeformableLevelSettingsTest, RunsUseCachedLevelValuesAndRestoreTheDefaults)
{
  auto& algorithm = *this->algorithm;
  // Two iterations keep the runs short; the snapshots need just the first one of each level.
  ASSERT_TRUE(setPropertyValue<unsigned long>(algorithm, "NumberOfIterations", 2));
  const Table defaults = TypeParam::defaults();
  const auto other = TypeParam::otherValues();

  // Without changes every level runs with its table entries, the first one included.
  std::vector<std::vector<double>> expected;
  for (unsigned int level = 0; level < 4; ++level)
  {
    expected.push_back(this->column(defaults, level));
  }
  EXPECT_EQ(this->settingsPerLevel(), expected);

  // A cached value of the third level changes that level only, in every later run.
  const unsigned int setting = 1;
  // Index 2 is the third level. Setting 1 is the maximum update step length for demons and Alpha
  // for level-set motion.
  ASSERT_TRUE(algorithm.setProperty(this->name(setting, 2), this->makeValue(setting, other[setting])));
  expected[2][setting] = other[setting];
  for (int run = 0; run < 2; ++run)
  {
    SCOPED_TRACE(run);
    // Gives each round a changed property before it asks for a registration. The snapshots come
    // from iteration events alone, so a call that returned an earlier result without iterating
    // would yield an empty table and fail.
    ASSERT_TRUE(setPropertyValue<double>(algorithm, "MaximumKernelError", run == 0 ? 0.1 : 0.11));
    EXPECT_EQ(this->settingsPerLevel(), expected);
    // The two getters differ on purpose: doGetProperty shows the algorithm's own table, which is
    // back at the default after the run, while getProperty still gives the cached value that the
    // next run applies.
    EXPECT_EQ(this->readValue(setting, algorithm.doGetProperty(this->name(setting, 2))), defaults[setting][2]);
    EXPECT_EQ(this->readValue(setting, algorithm.getProperty(this->name(setting, 2))), other[setting]);
  }

  // So does a cached value of the first level.
  ASSERT_TRUE(algorithm.setProperty(this->name(setting, 0), this->makeValue(setting, other[setting])));
  expected[0][setting] = other[setting];
  // The change of the third level is still in expected, so this also shows that the two cached
  // values work side by side.
  EXPECT_EQ(this->settingsPerLevel(), expected);
}

TEST(FastSymmetricForcesDemonsLevelSettings, GradientTypeIsTheLowByteOfTheStoredValue)
{
  using ProbeType = AlgorithmProbe<DemonsTraits::AlgorithmType>;
  auto algorithm = ProbeType::New();
  struct GradientCase
  {
    // Only the low byte selects the gradient: 256 + 1 is 0x101, its low byte is 1, and the filter
    // gets Fixed just as for a stored 1.
    int stored;
    DemonsTraits::FilterType::GradientType expected;
  };
  using Gradient = DemonsTraits::FilterType::GradientType;
  for (const GradientCase& gradientCase :
       {GradientCase{1, Gradient::Fixed}, GradientCase{2, Gradient::WarpedMoving}, GradientCase{3, Gradient::MappedMoving},
        GradientCase{256 + 1, Gradient::Fixed}, GradientCase{0, Gradient::Symmetric}})
  {
    SCOPED_TRACE(gradientCase.stored);
    algorithm->doSetProperty("UseGradientType.1", crg::core::MetaProperty<int>::New(gradientCase.stored));
    EXPECT_EQ(algorithm->getInternalRegistrationFilter()->GetUseGradientType(), gradientCase.expected);
    // Reading back gives the full number, 257 in that case; the reduction to a byte applies to the
    // filter alone.
    EXPECT_EQ(propertyValue<int>(algorithm->doGetProperty("UseGradientType.1"), "gradient"), gradientCase.stored);
  }
}

TEST(FastSymmetricForcesDemonsLevelSettings, UnknownGradientTypeFailsTheRunCleanly)
{
  using ProbeType = AlgorithmProbe<DemonsTraits::AlgorithmType>;
  auto algorithm = ProbeType::New();
  const ImageType::Pointer moving = makeBlobImage(24);
  algorithm->setMovingImage(moving);
  algorithm->setTargetImage(warpImage(moving, makeSmoothField(moving, 1.0)));
  ASSERT_TRUE(setPropertyValue<unsigned long>(*algorithm, "NumberOfIterations", 2));
  // Set for the second level on purpose: the first level is valid, so a check made only when a
  // level starts would let it run first.
  ASSERT_TRUE(setPropertyValue<int>(*algorithm, "UseGradientType.2", 7));
  // Refused with the setting's name before ITK's filters run.
  try
  {
    algorithm->getRegistration();
    ADD_FAILURE() << "an unknown gradient type ran";
  }
  catch (const itk::ExceptionObject& e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find("Unknown gradient type 7 in UseGradientType.2"), std::string::npos)
      << e.GetDescription();
  }
  // No iteration was counted, so the refusal came before the first level and not on reaching the
  // second.
  EXPECT_EQ(algorithm->getCurrentIteration(), 0u);
  EXPECT_EQ(algorithm->getCurrentState(), crg::algorithm::AlgorithmState::Pending);
  // With a known type the same algorithm runs again.
  ASSERT_TRUE(setPropertyValue<int>(*algorithm, "UseGradientType.2", 1));
  // Shows that the refused run left nothing behind that blocks the next one; correcting the
  // property is enough.
  EXPECT_TRUE(algorithm->getRegistration().IsNotNull());
}
