// The two deformable algorithm libraries as the deployment sees them: entry points, identity,
// profile, exported symbols and the configured algorithm instance.

#include "crgDeformableTestSupport.h"

#include "crgAlgorithmProfileHelper.h"
#include "crgDeploymentDLLAccess.h"
#include "crgDeploymentDLLDirectoryBrowser.h"
#include "crgDeploymentDLLInfo.h"
#include "crgInvalidDLLEvent.h"
#include "crgDeploymentDLLInterface.h"
#include "crgMultiResRegistrationAlgorithmInterface.h"
#include "crgRegistrationAlgorithmInterface.h"
#include "crgStoppableAlgorithmInterface.h"
#include "crgTestSupport.h"

#include <itkConfigure.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <regex>
#include <set>

using namespace crg::testing;

namespace
{
  // One parameter set per library. The library string picks the file and is also searched for in
  // paths and comments, while the other three are compared in full with what the library reports,
  // so a change of wording in a library has to be repeated here.
  struct LibraryCase
  {
    std::string library;
    std::string uidName;
    std::string className;
    std::string description;
  };

  // GoogleTest finds this overload by argument-dependent lookup, so a failing case is shown by its
  // library name instead of a dump of the struct's bytes.
  void PrintTo(const LibraryCase& value, std::ostream* os)
  {
    *os << value.library;
  }

  // Holds the library open through the plain loader for the duration of one test, so the entry
  // points can be called without the deployment classes in between.
  class DeformableAlgorithmLibrariesTest : public ::testing::TestWithParam<LibraryCase>
  {
  protected:
    // RTLD_NOW resolves every function symbol here, so a missing dependency fails at loading and
    // not in the middle of a test. RTLD_LOCAL keeps the library's symbols out of the lookup for
    // libraries loaded later. A fatal failure in SetUp keeps the test body from running with a
    // null handle.
    void SetUp() override
    {
      _handle = dlopen(algorithmLibraryPath(GetParam().library).c_str(), RTLD_NOW | RTLD_LOCAL);
      ASSERT_NE(_handle, nullptr) << dlerror();
    }
    // GoogleTest runs this even after SetUp failed, hence the null check. Objects whose code lives
    // in the library must be gone by now.
    void TearDown() override
    {
      if (_handle != nullptr)
      {
        dlclose(_handle);
      }
    }

    // The loader returns an untyped address, so nothing checks TFunction against the real
    // signature; the caller has to pair each symbol name with its own pointer type.
    template <class TFunction>
    TFunction entryPoint(const char* name) const
    {
      auto function = reinterpret_cast<TFunction>(dlsym(_handle, name));
      if (function == nullptr)
      {
        // Thrown because ASSERT macros need a function returning void. GoogleTest reports the
        // exception as a failure of the running test.
        throw std::runtime_error(std::string("missing entry point ") + name);
      }
      return function;
    }

    void* _handle = nullptr;
  };

  /** The profile items with the contact element's text blanked (it holds a ";" of its own and is
   * the library's choice). */
  std::vector<std::string> profileItems(std::string profile)
  {
    // Must happen before the split: a contact such as "<Contact>Name; Place</Contact>" would
    // otherwise break into two items, and its text would be compared.
    profile = std::regex_replace(profile, std::regex("<Contact>[^<]*</Contact>"), "<Contact/>");
    std::vector<std::string> items;
    std::size_t start = 0;
    // Splits at each ";", so n separators give n + 1 items and empty ones are kept: "a;;b" becomes
    // "a", "" and "b".
    for (std::size_t end = profile.find(';'); end != std::string::npos; end = profile.find(';', start))
    {
      items.push_back(profile.substr(start, end - start));
      start = end + 1;
    }
    // The rest after the last separator, or the whole text if there was none.
    items.push_back(profile.substr(start));
    return items;
  }
} // namespace

TEST_P(DeformableAlgorithmLibrariesTest, EntryPointsGiveVersionIdentityAndProfile)
{
  const LibraryCase& libraryCase = GetParam();
  using namespace crg::deployment;

  // Both start at a value that differs from the expected 3 and 0, so an entry point that leaves
  // its arguments untouched fails the checks.
  unsigned int major = 7;
  unsigned int minor = 7;
  entryPoint<DLLInterfaceVersionFunctionPointer>(DLLInterfaceVersionSymbolName)(major, minor);
  EXPECT_EQ(major, 3u);
  EXPECT_EQ(minor, 0u);

  itk::SmartPointer<const crg::algorithm::UID> first;
  itk::SmartPointer<const crg::algorithm::UID> second;
  const auto uidFunction = entryPoint<DLLAlgorithmUIDFunctionPointer>(DLLAlgorithmUIDSymbolName);
  uidFunction(first);
  uidFunction(second);
  ASSERT_TRUE(first.IsNotNull());
  ASSERT_TRUE(second.IsNotNull());
  // The smart pointers compare by address: each call must hand out an object of its own, while
  // compareUIDs finds the two equal in content.
  EXPECT_NE(first, second);
  EXPECT_TRUE(crg::algorithm::compareUIDs(first, second));
  EXPECT_EQ(first->getNamespace(), "org.vrex");
  EXPECT_EQ(first->getName(), libraryCase.uidName);
  EXPECT_EQ(first->getVersion(), "1.0.0");
  // The dots are escaped because this text becomes part of a regular expression, where a bare dot
  // would match any character.
  const std::string itkVersion = std::to_string(ITK_VERSION_MAJOR) + "\\." + std::to_string(ITK_VERSION_MINOR) +
                                 "\\." + std::to_string(ITK_VERSION_PATCH);
  // regex_match must cover the whole tag. The first character of the day may be a blank, since
  // one-digit days are padded, as in "Mar  4".
  EXPECT_TRUE(std::regex_match(first->getBuildTag(),
                               std::regex("[A-Z][a-z]{2} [ 123][0-9] [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]; "
                                          "CRG 0\\.14\\.0; ITK " +
                                          itkVersion)))
    << first->getBuildTag();
  EXPECT_EQ(first->toStr(), "org.vrex::" + libraryCase.uidName + "::1.0.0::" + first->getBuildTag());

  // Filled beforehand so that a function that appends instead of replacing fails the check on the
  // beginning.
  std::string profile = "previous content";
  entryPoint<DLLAlgorithmProfileFunctionPointer>(DLLAlgorithmProfileSymbolName)(profile);
  EXPECT_TRUE(startsWith(profile, "<Profile>;<Description>")) << profile;
  EXPECT_TRUE(endsWith(profile, ";</Profile>")) << profile;
  EXPECT_EQ(crg::algorithm::profile::getDescription(profile), libraryCase.description);
  const auto contact = crg::algorithm::profile::getContact(profile);
  ASSERT_EQ(contact.size(), 1u);
  EXPECT_NE(contact[0].find("; "), std::string::npos) << contact[0];

  // Item for item the profile of the library's description (contact aside).
  const std::string fixture = std::string(CRG_PROFILE_FIXTURE_DIR) + "/" + CRG_ALGORITHM_LIBRARY_PREFIX + "VREX_" +
                              libraryCase.library + ".profile";
  std::string expected;
  try
  {
    expected = crg::testing::readFile(fixture);
  }
  catch (const std::runtime_error&)
  {
    // Leaves the test here; failures recorded by the checks above still count.
    GTEST_SKIP() << "profile fixture missing: " << fixture;
  }
  // A line break at the end of the fixture file would otherwise stick to the last item and make it
  // differ from "</Profile>".
  while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r'))
  {
    expected.pop_back();
  }
  EXPECT_EQ(profileItems(profile), profileItems(expected));
}

TEST_P(DeformableAlgorithmLibrariesTest, DirectoryBrowserListsTheLibraryAsValid)
{
  const LibraryCase& libraryCase = GetParam();
  auto browser = crg::deployment::DLLDirectoryBrowser::New();
  browser->addDLLSearchLocation(CRG_ALGORITHM_LIBRARY_DIR);
  std::vector<std::string> invalidComments;
  auto command = FunctionCommand::New();
  command->setCallback([&](const itk::Object*, const itk::EventObject& event) {
    if (const auto* invalid = dynamic_cast<const crg::events::InvalidDLLEvent*>(&event))
    {
      invalidComments.push_back(invalid->getComment());
    }
  });
  // Has to be registered before update(), because the callback collects only events raised while
  // it is attached.
  browser->AddObserver(crg::events::InvalidDLLEvent(), command);
  browser->update();

  // Counts all matches instead of stopping at the first, so a library listed twice fails as well.
  unsigned int found = 0;
  for (const auto& info : browser->getLibraryInfos())
  {
    if (info->getAlgorithmUID()->getName() == libraryCase.uidName)
    {
      ++found;
      EXPECT_NE(info->getLibraryFilePath().find(libraryCase.library), std::string::npos);
      EXPECT_EQ(crg::algorithm::profile::getDescription(info->getAlgorithmProfileStr()), libraryCase.description);
    }
  }
  EXPECT_EQ(found, 1u);
  // Other files in the directory may be invalid; only a comment that names this library is a
  // failure.
  for (const auto& comment : invalidComments)
  {
    EXPECT_EQ(comment.find(libraryCase.library), std::string::npos) << comment;
  }
}

TEST_P(DeformableAlgorithmLibrariesTest, OnlyTheFourEntryPointsAreExported)
{
  const std::string command = "nm -D --defined-only \"" + algorithmLibraryPath(GetParam().library) + "\"";
  // The deleter closes the pipe on every way out, including the early returns of the assertion and
  // the skip.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> exported;
  char line[4096];
  while (fgets(line, sizeof(line), pipe.get()) != nullptr)
  {
    std::string text(line);
    // The name is the last column: "0000000000001139 T someName" gives "someName". Without a
    // blank, npos + 1 wraps to 0 and the whole line is taken.
    const std::size_t lastBlank = text.find_last_of(' ');
    std::string name = text.substr(lastBlank + 1);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
    {
      name.pop_back();
    }
    if (!name.empty())
    {
      exported.insert(name);
    }
  }
  // popen succeeds as soon as the shell starts, so a machine without nm shows up only as empty
  // output.
  if (exported.empty())
  {
    GTEST_SKIP() << "nm gave no symbols";
  }
  const std::set<std::string> expected = {"crgGetDLLInterfaceVersion", "crgGetRegistrationAlgorithmUID",
                                          "crgGetRegistrationAlgorithmProfile", "crgGetRegistrationAlgorithmInstance"};
  // Comparing sets ignores the order but catches an extra symbol as well as a missing one.
  EXPECT_EQ(exported, expected);
}

TEST_P(DeformableAlgorithmLibrariesTest, DeploymentCreatesTheConfiguredAlgorithm)
{
  const LibraryCase& libraryCase = GetParam();
  LoadedAlgorithm loaded = loadAlgorithm(libraryCase.library);
  ASSERT_TRUE(loaded.algorithm.IsNotNull());
  const auto& algorithm = *loaded.algorithm;
  EXPECT_STREQ(algorithm.GetNameOfClass(), libraryCase.className.c_str());
  EXPECT_FALSE(algorithm.isFirstConfiguration());
  EXPECT_EQ(algorithm.getAlgorithmType(), crg::algorithm::RegistrationAlgorithmBase::Iterative);
  EXPECT_TRUE(algorithm.isReusable());
  EXPECT_EQ(algorithm.getMovingDimensions(), 3u);
  EXPECT_EQ(algorithm.getTargetDimensions(), 3u);
  EXPECT_EQ(algorithm.getCurrentState(), crg::algorithm::AlgorithmState::Pending);
  EXPECT_EQ(algorithm.getUID()->toStr(), loaded.handle->getAlgorithmUID()->toStr());
  EXPECT_EQ(algorithm.getAlgorithmProfile(), loaded.handle->getAlgorithmProfileStr());
  EXPECT_EQ(algorithm.getAlgorithmDescription(), libraryCase.description);

  auto& multiRes = loaded.facet<crg::algorithm::facet::MultiResRegistrationAlgorithmInterface>();
  EXPECT_EQ(multiRes.getResolutionLevels(), 4u);
  EXPECT_EQ(multiRes.getCurrentLevel(), 0u);
  EXPECT_TRUE(loaded.facet<crg::algorithm::facet::StoppableAlgorithmInterface>().isStoppable());
  auto& registrations = loaded.facet<crg::algorithm::facet::RegistrationAlgorithmInterface<3, 3>>();
  EXPECT_FALSE(registrations.isMovingRepresentationRequired());
  EXPECT_FALSE(registrations.isTargetRepresentationRequired());
  auto& properties = loaded.facet<crg::algorithm::facet::MetaPropertyAlgorithmInterface>();
  EXPECT_EQ(propertyValue<unsigned long>(properties, "NumberOfIterations"), 10ul);

  // Without images the determination fails cleanly.
  EXPECT_THROW(registrations.getRegistration(), crg::core::ExceptionObject);
  // The failed attempt must not leave the instance in a running or finished state.
  EXPECT_EQ(algorithm.getCurrentState(), crg::algorithm::AlgorithmState::Pending);
}

TEST_P(DeformableAlgorithmLibrariesTest, InstanceEntryPointAcceptsANullSyncObject)
{
  using namespace crg::deployment;
  crg::algorithm::RegistrationAlgorithmBase::Pointer algorithm;
  entryPoint<DLLAlgorithmInstanceFunctionPointer>(DLLAlgorithmInstanceSymbolName)(algorithm, nullptr);
  ASSERT_TRUE(algorithm.IsNotNull());
  EXPECT_STREQ(algorithm->GetNameOfClass(), GetParam().className.c_str());
  // A second call replaces the caller's instance by a new one.
  const auto* previous = algorithm.GetPointer();
  entryPoint<DLLAlgorithmInstanceFunctionPointer>(DLLAlgorithmInstanceSymbolName)(algorithm, nullptr);
  EXPECT_NE(algorithm.GetPointer(), previous);
  // The instance's code lives in the library, so the last reference has to go before TearDown
  // calls dlclose.
  algorithm = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
  Libraries, DeformableAlgorithmLibrariesTest,
  ::testing::Values(
    LibraryCase{"FastSymmetricForcesDemons_MultiRes_default", "Demons.FastSymmetricForces.3D.multiRes.default",
                "ITKFastSymmetricForcesDemonsMultiResRegistrationAlgorithm",
                "This algorithm is a default option for monomodal deformable problem statements in QELT. The "
                "registration algorithm is based on the concept of Thiron's demons using fast symmetric forces and "
                "using a 4 level multi resolution approach to get faster and more robust results."},
    LibraryCase{"LevelSetMotion_MultiRes_default", "LevelSetMotion.3D.multiRes.default",
                "ITKLevelSetMotionMultiResRegistrationAlgorithm",
                "This algorithm is an default option for monomodal deformable problem statements in QELT. Deformable "
                "3D registration algorithm based on an level set motion approach and using a 4 level multi "
                "resolution approach to get faster and more robust results. This algorithm is only suitable for mono "
                "modal tasks."}),
  [](const ::testing::TestParamInfo<LibraryCase>& info) {
    // Cuts at the first underscore: "LevelSetMotion_MultiRes_default" becomes "LevelSetMotion".
    // Test names must be unique in a suite, so a further library needs a different first part.
    return info.param.library.substr(0, info.param.library.find('_'));
  });
