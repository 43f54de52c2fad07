// The five multi-modal algorithm libraries as the deployment sees them: found by the directory
// browser, their four entry points, identities, profiles, exports and the defaults of a new
// algorithm.

#include "crgAlgorithmProfileHelper.h"
#include "crgDeployedAlgorithmMacros.h"
#include "crgDeploymentDLLAccess.h"
#include "crgDeploymentDLLDirectoryBrowser.h"
#include "crgDeploymentDLLInfo.h"
#include "crgInvalidDLLEvent.h"
#include "crgMultiModalTestSupport.h"
#include "crgMultiResRegistrationAlgorithmInterface.h"
#include "crgSampleCountHelper.h"
#include "crgValidDLLEvent.h"

#include <itkArray.h>
#include <itkOptimizerParameters.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <limits>
#include <map>
#include <regex>
#include <set>

namespace
{
  using namespace crg::testing;

  // One row of expected values for a library. The table below fills it by position, so a field
  // added or moved here needs the same change in each row, or values of equal type end up under
  // the wrong name without a compile error.
  struct LibraryIdentity
  {
    // Serves both as part of the library's file name and as the suffix of the parameterised test
    // names. GoogleTest therefore requires it to be unique and to hold only letters, digits and
    // underscores.
    std::string library;
    std::string name;
    std::string version;
    std::string className;
    // Matched as a prefix only, so the rest of the description text can change without touching
    // the table.
    std::string descriptionStart;
    // Checked against the moving and the target modality alike.
    std::vector<std::string> movingModalities;
    std::vector<std::string> objects;
    std::string transformModel;
    std::vector<std::string> keywords;
    // One weight per transform parameter, so its length equals that of transformParameters: 6 for
    // the rigid libraries, 3 for translation, 12 for affine.
    std::vector<double> scales;
    std::vector<double> transformParameters;
  };

  // In ITK's rigid 3D transforms the three rotations come before the three translations. The
  // optimizer divides the gradient by the scales, so 10 damps rotation steps while 0.0001 lets
  // translations move far more freely.
  const std::vector<double> rigidHeadScales = {10, 10, 10, 0.0001, 0.0001, 0.0001};
  const std::vector<double> identity6 = {0, 0, 0, 0, 0, 0};

  // The function-local static is built on the first call and lives until the program ends, so the
  // returned reference stays valid for both the plain and the parameterised tests.
  const std::vector<LibraryIdentity>& identities()
  {
    // The affine row starts from the identity: nine matrix entries 1 0 0, 0 1 0, 0 0 1 followed by
    // three zero offsets. Its scales follow the same split, nine times 1 and then three times
    // 0.001.
    static const std::vector<LibraryIdentity> table = {
      {"MultiModal_rigid_headNeck", "MultiModal.rigid.Head2HeadNeck", "1.0.0",
       "MultiModalRigidHeadNeckRegistrationAlgorithm", "Algorithm is used for special cases where a head image",
       {"MR", "any"}, {"Head", "Head/Neck"}, "rigid",
       {"basic", "pre initialization", "Head/Neck", "HeadNeck", "multimodal", "rigid"}, rigidHeadScales, identity6},
      {"MultiModal_rigid_slabbedHead", "MultiModal.rigid.slabbedHead", "1.0.0",
       "MultiModalRigidSlabbedHeadRegistrationAlgorithm",
       "Algorithm is used to solve a special case of head registration problems.", {"MR", "any"}, {"Head"}, "rigid",
       {"basic", "pre initialization", "Head", "slabbed", "partial", "multimodal", "rigid"}, rigidHeadScales,
       identity6},
      {"MultiModal_rigid_default", "MultiModal.rigid.default", "1.0.0", "MultiModalRigidDefaultRegistrationAlgorithm",
       "Algorithm is used as default solution for multimodal rigid problem statements in QELT.", {"any"}, {"any"},
       "rigid", {"basic", "pre initialization", "multimodal", "rigid", "generic", "multipurpose"},
       {1, 1, 1, 0.001, 0.001, 0.001}, identity6},
      {"MultiModal_translation_default", "MultiModal.translation.default", "1.0.1",
       "MultiModalTranslationDefaultRegistrationAlgorithm",
       "Algorithm is used as default solution for multimodal problem statements in QELT where only translation",
       {"any"}, {"any"}, "translation", {"basic", "pre initialization", "translation", "multimodal"}, {1, 1, 1},
       {0, 0, 0}},
      {"MultiModal_affine_default", "MultiModal.affine.default", "1.0.0",
       "MultiModalAffineDefaultRegistrationAlgorithm",
       "Algorithm is used as default solution for multimodal affine 3D (translation, rotation, scaling, shearing)",
       {"any"}, {"any"}, "affine", {"basic", "pre initialization", "multimodal", "affine", "generic", "multipurpose"},
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 0.001, 0.001, 0.001}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
    };
    return table;
  }

  // Copying into a std::vector lets EXPECT_EQ compare length and elements in one go and print both
  // sides on failure. The comparison is exact, without a tolerance, so the table must hold the
  // very same double literals as the defaults.
  template <class TArray>
  std::vector<double> toVector(const TArray& array)
  {
    return std::vector<double>(array.begin(), array.end());
  }

  // Each TEST_P body on this fixture runs once per table row, so the three of them give fifteen
  // tests.
  class LibraryTest : public ::testing::TestWithParam<LibraryIdentity>
  {
  };

  // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
  // LibraryIdentity. Without it a failing parameter would be printed as raw bytes.
  void PrintTo(const LibraryIdentity& identity, std::ostream* os)
  {
    *os << identity.library;
  }

  // Checks two views of one scan against each other: the events sent during update() and the list
  // of infos held afterwards. Other libraries in the directory do not disturb the test, since only
  // the five table rows are looked up.
  TEST(MultiModalAlgorithmLibraries, DirectoryBrowserFindsAllFiveAsValid)
  {
    auto browser = crg::deployment::DLLDirectoryBrowser::New();
    browser->addDLLSearchLocation(CRG_LIBRARY_DIR);
    std::set<std::string> validPaths;
    std::set<std::string> invalidPaths;
    FunctionCommand::Pointer command = FunctionCommand::New();
    // The lambda fills the two local sets by reference and has to be registered before update(),
    // because the events are only sent while the scan runs. Deployment events of other kinds fall
    // through both casts and are ignored.
    command->setCallback([&](const itk::Object*, const itk::EventObject& event) {
      if (const auto* valid = dynamic_cast<const crg::events::ValidDLLEvent*>(&event))
      {
        // The static_cast is unchecked and relies on a valid event carrying a DLLInfo. Only the
        // path string is copied, so nothing points into the event after the callback.
        validPaths.insert(static_cast<const crg::deployment::DLLInfo*>(valid->getData())->getLibraryFilePath());
      }
      else if (const auto* invalid = dynamic_cast<const crg::events::InvalidDLLEvent*>(&event))
      {
        // This is the event's message text, not a plain path, which is why the check further down
        // searches it for the library name instead of comparing for equality.
        invalidPaths.insert(invalid->getComment());
      }
    });
    browser->AddObserver(crg::events::DeploymentEvent(), command);
    browser->update();

    // The map only borrows the infos, so it may be used no longer than they live. If two libraries
    // shared a name, the later one would replace the earlier.
    std::map<std::string, const crg::deployment::DLLInfo*> byName;
    const auto infos = browser->getLibraryInfos();
    for (const auto& info : infos)
    {
      byName[info->getAlgorithmUID()->getName()] = info;
    }
    for (const auto& identity : identities())
    {
      SCOPED_TRACE(identity.library);
      // Has to abort the test here: operator[] on a missing name would insert a null pointer,
      // which the next lines would dereference.
      ASSERT_EQ(byName.count(identity.name), 1u);
      const auto* info = byName[identity.name];
      EXPECT_EQ(info->getAlgorithmUID()->getNamespace(), "org.vrex");
      EXPECT_EQ(info->getAlgorithmUID()->getVersion(), identity.version);
      EXPECT_EQ(crg::algorithm::profile::getTransformModel(info->getAlgorithmProfileStr()),
                std::vector<std::string>{identity.transformModel});
      // Ties the list to the events: the path of the listed info must also have been announced as
      // valid.
      EXPECT_EQ(validPaths.count(info->getLibraryFilePath()), 1u);
      EXPECT_NE(info->getLibraryFilePath().find(std::string(CRG_ALGORITHM_LIBRARY_PREFIX) + "VREX_" + identity.library),
                std::string::npos);
      for (const auto& invalid : invalidPaths)
      {
        EXPECT_EQ(invalid.find(identity.library), std::string::npos) << invalid;
      }
    }
  }

  // Bypasses the browser and calls the raw C entry points, then compares what they report with
  // what the created algorithm says about itself.
  TEST_P(LibraryTest, EntryPointsIdentityAndProfile)
  {
    const LibraryIdentity& identity = GetParam();
    // RTLD_NOW resolves function symbols at load time, so an unresolved one fails at the assertion
    // below instead of in the middle of a call. RTLD_LOCAL keeps the entry points, which have the
    // same names in each library, out of the global symbol scope.
    void* library = dlopen(algorithmLibraryPath(identity.library).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto version = reinterpret_cast<crg::deployment::DLLInterfaceVersionFunctionPointer>(
      dlsym(library, crg::deployment::DLLInterfaceVersionSymbolName));
    auto uidFunction = reinterpret_cast<crg::deployment::DLLAlgorithmUIDFunctionPointer>(
      dlsym(library, crg::deployment::DLLAlgorithmUIDSymbolName));
    auto profileFunction = reinterpret_cast<crg::deployment::DLLAlgorithmProfileFunctionPointer>(
      dlsym(library, crg::deployment::DLLAlgorithmProfileSymbolName));
    auto instanceFunction = reinterpret_cast<crg::deployment::DLLAlgorithmInstanceFunctionPointer>(
      dlsym(library, crg::deployment::DLLAlgorithmInstanceSymbolName));
    ASSERT_TRUE(version && uidFunction && profileFunction && instanceFunction);

    // Starting from 77 exposes a version function that leaves either argument unwritten, which a
    // start value of 0 would hide for the minor number.
    unsigned int major = 77;
    unsigned int minor = 77;
    version(major, minor);
    EXPECT_EQ(major, 3u);
    EXPECT_EQ(minor, 0u);

    // Two calls must give two separate objects with equal text, so the entry point may not hand
    // out one shared instance.
    itk::SmartPointer<const crg::algorithm::UID> first;
    itk::SmartPointer<const crg::algorithm::UID> second;
    uidFunction(first);
    uidFunction(second);
    ASSERT_TRUE(first.IsNotNull() && second.IsNotNull());
    EXPECT_NE(first.GetPointer(), second.GetPointer());
    EXPECT_EQ(first->toStr(), second->toStr());
    EXPECT_EQ(first->getNamespace(), "org.vrex");
    EXPECT_EQ(first->getName(), identity.name);
    EXPECT_EQ(first->getVersion(), identity.version);
    // The day is padded with a blank as in __DATE__, hence the class with a space in it: "May  2
    // 2024" matches. The ITK numbers come from the headers this test was built with, so test and
    // library must be built against the same ITK.
    const std::regex tagPattern(std::string("^(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] [0-9]{4} "
                                            "[0-9]{2}:[0-9]{2}:[0-9]{2}; CRG ") +
                                CRG_FRAMEWORK_VERSION_STRING + "; ITK " + std::to_string(ITK_VERSION_MAJOR) + "\\." +
                                std::to_string(ITK_VERSION_MINOR) + "\\." + std::to_string(ITK_VERSION_PATCH) + "$");
    EXPECT_TRUE(std::regex_match(first->getBuildTag(), tagPattern)) << first->getBuildTag();
    EXPECT_EQ(first->toStr(), "org.vrex::" + identity.name + "::" + identity.version + "::" + first->getBuildTag());

    // The old content shows that the function replaces the string and does not append to it.
    std::string profile = "previous content";
    profileFunction(profile);
    EXPECT_TRUE(startsWith(profile, "<Profile>;<Description>"));
    // The closing text is 33 characters long. A profile shorter than that would wrap the unsigned
    // subtraction, and substr would throw and fail the test.
    EXPECT_EQ(profile.substr(profile.size() - 33), "</Keyword>;</Keywords>;</Profile>");
    namespace profileHelper = crg::algorithm::profile;
    const auto description = profileHelper::getDescription(profile);
    EXPECT_TRUE(startsWith(description, identity.descriptionStart)) << description;
    EXPECT_EQ(profileHelper::getMovingModality(profile), identity.movingModalities);
    EXPECT_EQ(profileHelper::getTargetModality(profile), identity.movingModalities);
    EXPECT_EQ(profileHelper::getObject(profile), identity.objects);
    EXPECT_EQ(profileHelper::getKeywords(profile), identity.keywords);
    EXPECT_EQ(profileHelper::getDataType(profile), std::vector<std::string>{"Image"});
    EXPECT_EQ(profileHelper::getResolutionStyle(profile), std::vector<std::string>{"3 (multi res)"});
    EXPECT_EQ(profileHelper::getMetric(profile), std::vector<std::string>{"Mattes mutual information"});
    EXPECT_EQ(profileHelper::getOptimization(profile), std::vector<std::string>{"Regular Step Gradient Descent"});
    const auto contact = profileHelper::getContact(profile);
    ASSERT_EQ(contact.size(), 1u);
    EXPECT_NE(contact[0].find("; "), std::string::npos);
    std::string terms;
    EXPECT_FALSE(profileHelper::getTerms(profile, terms));
    EXPECT_TRUE(profileHelper::getCitation(profile).empty());

    // Without a sync object the library keeps its logbook and still creates its algorithm.
    itk::SmartPointer<crg::algorithm::RegistrationAlgorithmBase> algorithm;
    instanceFunction(algorithm, nullptr);
    ASSERT_TRUE(algorithm.IsNotNull());
    EXPECT_EQ(algorithm->GetNameOfClass(), identity.className);
    EXPECT_EQ(algorithm->getAlgorithmProfile(), profile);
    EXPECT_EQ(algorithm->getAlgorithmDescription(), description);
    // The text form includes the build tag, so this also proves that the instance and the UID
    // entry point report the same build.
    EXPECT_EQ(algorithm->getUID()->toStr(), first->toStr());
    EXPECT_FALSE(algorithm->isFirstConfiguration());
    EXPECT_EQ(algorithm->getAlgorithmType(), crg::algorithm::RegistrationAlgorithmBase::Iterative);
    EXPECT_TRUE(algorithm->isReusable());
    EXPECT_EQ(algorithm->getMovingDimensions(), 3u);
    EXPECT_EQ(algorithm->getTargetDimensions(), 3u);
    auto* registrationFacet = dynamic_cast<crg::algorithm::facet::RegistrationAlgorithmInterface<3, 3>*>(
      algorithm.GetPointer());
    ASSERT_NE(registrationFacet, nullptr);
    EXPECT_FALSE(registrationFacet->isMovingRepresentationRequired());
    EXPECT_FALSE(registrationFacet->isTargetRepresentationRequired());
    // The object comes from the library and its destructor may run code there, so it is released
    // before dlclose can unmap that code. registrationFacet points into the same object and must
    // not be used from here on.
    algorithm = nullptr;
    dlclose(library);
  }

  TEST_P(LibraryTest, NewAlgorithmCarriesTheDefaults)
  {
    const LibraryIdentity& identity = GetParam();
    const LoadedAlgorithm loaded = loadAlgorithm(identity.library);

    // Compared as a vector, so the order of the properties counts as well as their names.
    const std::vector<std::string> expectedNames = {
      "CropInputImagesByMasks", "PreinitTransform", "PreinitByCenterOfGravity", "TransformParameters",
      "Scales", "MaximumStepLength", "MinimumStepLength", "RelaxationFactor", "NumberOfIterations",
      "GradientMagnitudeTolerance", "NumberOfHistogramBins", "NumberOfSpatialSamples", "UseAllPixels",
      "ResolutionLevels"};
    std::vector<std::string> names;
    for (const auto& info : loaded.facet<crg::algorithm::facet::MetaPropertyAlgorithmInterface>()->getPropertyInfos())
    {
      names.push_back(info->getName());
      EXPECT_TRUE(info->isReadable() && info->isWritable()) << info->getName();
    }
    EXPECT_EQ(names, expectedNames);

    EXPECT_TRUE(loaded.getValue<bool>("CropInputImagesByMasks"));
    EXPECT_TRUE(loaded.getValue<bool>("PreinitTransform"));
    EXPECT_FALSE(loaded.getValue<bool>("PreinitByCenterOfGravity"));
    EXPECT_EQ(toVector(loaded.getValue<itk::OptimizerParameters<double>>("TransformParameters")),
              identity.transformParameters);
    EXPECT_EQ(toVector(loaded.getValue<itk::Array<double>>("Scales")), identity.scales);
    // In ITK's regular step gradient descent the step shrinks by the relaxation factor when the
    // direction turns back. From 3.0 with factor 0.8, eight reductions leave about 0.503 and the
    // ninth about 0.403, which is below the minimum of 0.5 and ends the run.
    EXPECT_DOUBLE_EQ(loaded.getValue<double>("MaximumStepLength"), 3.0);
    EXPECT_DOUBLE_EQ(loaded.getValue<double>("MinimumStepLength"), 0.5);
    EXPECT_DOUBLE_EQ(loaded.getValue<double>("RelaxationFactor"), 0.8);
    EXPECT_EQ(loaded.getValue<unsigned long>("NumberOfIterations"), 200u);
    EXPECT_DOUBLE_EQ(loaded.getValue<double>("GradientMagnitudeTolerance"), 0.0001);
    EXPECT_EQ(loaded.getValue<unsigned long>("NumberOfHistogramBins"), 30u);
    EXPECT_TRUE(loaded.getValue<bool>("UseAllPixels"));
    EXPECT_EQ(loaded.getValue<unsigned int>("ResolutionLevels"), 3u);

    auto* multiRes = loaded.facet<crg::algorithm::facet::MultiResRegistrationAlgorithmInterface>();
    ASSERT_NE(multiRes, nullptr);
    // Rows are resolution levels and columns are image dimensions. The shrink factors 4, 2, 1 run
    // from coarse to fine, so the last level works at full resolution. The row count is asserted
    // first because the loop indexes three rows.
    const auto& schedule = multiRes->getTargetSchedule();
    ASSERT_EQ(schedule.rows(), 3u);
    for (unsigned int d = 0; d < 3; ++d)
    {
      EXPECT_EQ(schedule(0, d), 4u);
      EXPECT_EQ(schedule(1, d), 2u);
      EXPECT_EQ(schedule(2, d), 1u);
    }
    EXPECT_EQ(multiRes->getMovingSchedule(), schedule);
    EXPECT_TRUE(multiRes->hasLevelCount());
    EXPECT_EQ(multiRes->getCurrentLevel(), 0u);

    // Exact names only; unknown names read as null.
    EXPECT_TRUE(loaded.getProperty("CropInputImagesByMask").IsNull());
    EXPECT_TRUE(loaded.getProperty("scales").IsNull());
  }

  // Compares the whole set of dynamic symbols, so an additional export fails the test just as a
  // missing one does.
  TEST_P(LibraryTest, ExportsExactlyTheFourEntryPoints)
  {
    const LibraryIdentity& identity = GetParam();
    // The option --defined-only drops symbols the library merely imports, and the single quotes
    // keep a path with spaces in one piece for the shell.
    const std::string command = "nm -D --defined-only '" + algorithmLibraryPath(identity.library) + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> symbols;
    char line[4096];
    while (fgets(line, sizeof(line), pipe) != nullptr)
    {
      std::string text(line);
      // The name is the last field of a line such as "0000000000001139 T name". Without a space,
      // find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole line.
      const auto last = text.find_last_of(' ');
      std::string symbol = text.substr(last + 1);
      symbol.erase(symbol.find_last_not_of("\r\n") + 1);
      symbols.insert(symbol);
    }
    // popen succeeds even when nm is missing, because it only starts a shell. The failure shows up
    // in this status, which is available once the output has been read.
    const int status = pclose(pipe);
    if (status != 0 || symbols.empty())
    {
      GTEST_SKIP() << "nm is not available";
    }
    // These are plain, unmangled names, so the entry points need C linkage to match.
    const std::set<std::string> expected = {"crgGetDLLInterfaceVersion", "crgGetRegistrationAlgorithmUID",
                                            "crgGetRegistrationAlgorithmProfile",
                                            "crgGetRegistrationAlgorithmInstance"};
    EXPECT_EQ(symbols, expected);
  }

  // The last argument names each test after its library instead of its index, for instance
  // LibraryTest.NewAlgorithmCarriesTheDefaults/MultiModal_rigid_default.
  INSTANTIATE_TEST_SUITE_P(MultiModalAlgorithmLibraries, LibraryTest, ::testing::ValuesIn(identities()),
                           [](const ::testing::TestParamInfo<LibraryIdentity>& info) { return info.param.library; });

  // Uses fixed inputs to pin the exact text, including the double blank before a one-digit day,
  // which the library test can only match by pattern.
  TEST(MultiModalAlgorithmLibraries, BuildTagForm)
  {
    EXPECT_EQ(crg::algorithm::composeAlgorithmBuildTag("May  2 2024", "10:09:55", "0.14.0", 5, 4, 0),
              "May  2 2024 10:09:55; CRG 0.14.0; ITK 5.4.0");
    EXPECT_EQ(crg::algorithm::composeAlgorithmBuildTag("Dec 16 2024", "08:00:01", "0.14.0", 5, 2, 1),
              "Dec 16 2024 08:00:01; CRG 0.14.0; ITK 5.2.1");
  }

  TEST(MultiModalAlgorithmLibraries, SampleCountsRoundHalfUpWithoutOverflow)
  {
    struct SampleCase
    {
      double fraction;
      itk::SizeValueType pixels;
      itk::SizeValueType expected;
    };
    // The halves decide the rounding: 0.15 of 30 is 4.5 and gives 5, 0.3 of 5 is 1.5 and gives 2.
    // Counts of 10000000000 and more exceed 32 bits. For the largest count the product is about
    // 2.8e18, where neighbouring doubles lie hundreds apart, so adding a half changes nothing and
    // the plain cast is the expected value.
    const SampleCase cases[] = {
      {0.15, 100 * 100 * 50, 75000},
      {0.3, 100 * 100 * 50, 150000},
      {0.15, 30, 5},
      {0.3, 5, 2},
      {0.15, 0, 0},
      {0.15, 10000000000ull, 1500000000ull},
      {0.3, 20000000000ull, 6000000000ull},
      {0.15, std::numeric_limits<itk::SizeValueType>::max(),
       static_cast<itk::SizeValueType>(0.15 * static_cast<double>(std::numeric_limits<itk::SizeValueType>::max()))},
    };
    for (const auto& c : cases)
    {
      EXPECT_EQ(crg::algorithm::computeSampleCount(c.fraction, c.pixels), c.expected)
        << c.fraction << " of " << c.pixels;
    }
  }
} // namespace
