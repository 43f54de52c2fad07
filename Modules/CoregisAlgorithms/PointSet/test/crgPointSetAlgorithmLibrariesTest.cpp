/*
 * Checks two built point-set registration libraries from the outside, as a host application would
 * load them. A table of expected identities drives the first two tests. The first scans the
 * library directory and compares the metadata of each entry, the second registers a known rigid
 * motion through each library, and the third uses the ICP entry alone to show that two instances
 * share no transform. The last two get their handles from openedLibrary, so a library is opened at
 * most once for both.
 */
#include "crgAlgorithmProfileHelper.h"
#include "crgDeploymentDLLAccess.h"
#include "crgDeploymentDLLDirectoryBrowser.h"
#include "crgITKTransformGetterInterface.h"
#include "crgPointSetRegistrationAlgorithmInterface.h"
#include "crgPointSetTestHelpers.h"
#include "crgRegistrationAlgorithmBase.h"
#include "crgRegistrationAlgorithmInterface.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace
{
  using namespace crg::testing;
  using PointSetFacetType = crg::algorithm::facet::PointSetRegistrationAlgorithmInterface<PointSetType, PointSetType>;
  using RegistrationFacetType = crg::algorithm::facet::RegistrationAlgorithmInterface<3, 3>;

  // Expected facts about one library. The file stem serves both to build the load path and to find
  // the library among the browser's results.
  struct LibraryCase
  {
    const char* file;
    const char* name;
    crg::algorithm::RegistrationAlgorithmBase::AlgorithmType type;
    const char* descriptionStart;
  };

  // The order matters: ICPInstancesAreIndependent picks the ICP library as libraries[1].
  const LibraryCase libraries[] = {
    {"VREX_Rigid_closedform_points_default", "RigidClosedForm.3D.default",
     crg::algorithm::RegistrationAlgorithmBase::Analytic, "Simple 3D rigid (translation and euler angles) registration "
                                                          "algorithm using point sets pairs and a closed form"},
    {"VREX_Rigid_ICP_default", "RigidICP.3D.default", crg::algorithm::RegistrationAlgorithmBase::Iterative,
     "Simple 3D rigid (translation and euler angles) registration algorithm using point sets and the iterative "
     "closesed points scheme."}};

  std::string libraryPath(const LibraryCase& library)
  {
    return std::string(CRG_LIBRARY_DIR) + "/" + CRG_POINT_SET_ALGORITHM_PREFIX + library.file +
           CRG_SHARED_LIBRARY_SUFFIX;
  }

  /** The library, opened once per process and never closed: the process-wide kernel-inverter
   * stack keeps the inverters that the first library using it created, whose code must stay
   * loaded. */
  const crg::deployment::DLLHandle* openedLibrary(const LibraryCase& library)
  {
    // The map is static so that handles outlive the single test. A new key starts with a null
    // pointer, which the check below takes as not opened yet; if opening throws, the entry stays
    // null and the next call tries again.
    static std::map<std::string, crg::deployment::DLLHandle::Pointer> handles;
    auto& spHandle = handles[library.file];
    if (spHandle.IsNull())
    {
      spHandle = crg::deployment::openDeploymentDLL(libraryPath(library));
    }
    return spHandle;
  }

  TEST(PointSetAlgorithmLibraries, AreFoundAsValidWithTheirIdentityAndProfile)
  {
    auto spBrowser = crg::deployment::DLLDirectoryBrowser::New();
    spBrowser->addDLLSearchLocation(CRG_LIBRARY_DIR);
    spBrowser->update();
    const auto infos = spBrowser->getLibraryInfos();
    // The build tag has to match from end to end. The day pattern accepts a space in front of a
    // one-digit day, and the CRG version is fixed here, so a version change has to be repeated in
    // this pattern.
    const std::regex buildTag(R"(^[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}; CRG 0\.14\.0; ITK )"
                              R"([0-9]+\.[0-9]+\.[0-9]+$)");
    for (const auto& library : libraries)
    {
      SCOPED_TRACE(library.file);
      const crg::deployment::DLLInfo* pFound = nullptr;
      for (const auto& spInfo : infos)
      {
        // The stem is searched in the whole path, which leaves prefix, suffix and directory out of
        // the comparison. If several paths contain it, the last one wins.
        if (spInfo->getLibraryFilePath().find(library.file) != std::string::npos)
        {
          // A plain pointer is enough because infos lives until the end of the test.
          pFound = spInfo;
        }
      }
      ASSERT_NE(pFound, nullptr);
      const auto* pUID = pFound->getAlgorithmUID();
      EXPECT_EQ(pUID->getNamespace(), "org.vrex");
      EXPECT_EQ(pUID->getName(), library.name);
      EXPECT_EQ(pUID->getVersion(), "1.0.0");
      EXPECT_TRUE(std::regex_match(pUID->getBuildTag(), buildTag)) << pUID->getBuildTag();
      const std::string& profile = pFound->getAlgorithmProfileStr();
      // rfind with start position 0 can match at the front alone, so it returns 0 for a profile
      // that begins with this text and npos otherwise.
      EXPECT_EQ(profile.rfind("<Profile>;<Description>", 0), 0u);
      EXPECT_TRUE(endsWith(profile, "</Keyword>;</Keywords>;</Profile>"));
      EXPECT_EQ(crg::algorithm::profile::getDescription(profile).rfind(library.descriptionStart, 0), 0u);
    }
  }

  TEST(PointSetAlgorithmLibraries, GiveConfiguredInstancesThatRegisterPointSets)
  {
    const PointListType moving = randomPoints(30, 25.0, 17);
    // The target is the moving set under a known motion, so point i of one list belongs to point i
    // of the other and the result can be checked point by point.
    const auto spTruth = makeRigid(0.04, -0.03, 0.05, 2.0, -1.0, 3.0);
    const PointListType target = transformPoints(*spTruth, moving);
    for (const auto& library : libraries)
    {
      SCOPED_TRACE(library.file);
      const auto* pHandle = openedLibrary(library);
      {
        // The inner block ends the life of the algorithm and its result before the next library is
        // loaded.
        auto spAlgorithm = crg::deployment::getRegistrationAlgorithm(pHandle);
        ASSERT_TRUE(spAlgorithm.IsNotNull());
        // No configuration happens in this test, so the instance has to arrive already configured.
        EXPECT_FALSE(spAlgorithm->isFirstConfiguration());
        EXPECT_EQ(spAlgorithm->getAlgorithmType(), library.type);
        EXPECT_EQ(spAlgorithm->getUID()->getName(), library.name);

        // The loader returns the general algorithm type. The casts cross over to the interfaces
        // for point sets and for the registration, and give null if the library's class does not
        // implement them.
        auto* pPointSets = dynamic_cast<PointSetFacetType*>(spAlgorithm.GetPointer());
        auto* pRegistration = dynamic_cast<RegistrationFacetType*>(spAlgorithm.GetPointer());
        ASSERT_NE(pPointSets, nullptr);
        ASSERT_NE(pRegistration, nullptr);
        pPointSets->setMovingPointSet(makePointSet(moving));
        pPointSets->setTargetPointSet(makePointSet(target));
        auto spResult = pRegistration->getRegistration();
        ASSERT_TRUE(spResult.IsNotNull());
        for (std::size_t i = 0; i < moving.size(); ++i)
        {
          PointType mapped;
          ASSERT_TRUE(spResult->mapPoint(moving[i], mapped));
          // The registration maps from moving to target space. The same tolerance holds for the
          // closed form and for the iterative scheme.
          EXPECT_LT(mapped.EuclideanDistanceTo(target[i]), 1e-2);
        }
        std::string tag;
        EXPECT_TRUE(spResult->getTagValue("AlgorithmUID", tag));
        EXPECT_EQ(tag, spAlgorithm->getUID()->toStr());
      }
    }
  }

  TEST(PointSetAlgorithmLibraries, ICPInstancesAreIndependent)
  {
    const auto* pHandle = openedLibrary(libraries[1]);
    {
      auto spFirst = crg::deployment::getRegistrationAlgorithm(pHandle);
      auto spSecond = crg::deployment::getRegistrationAlgorithm(pHandle);
      using TransformFacetType = crg::algorithm::facet::ITKTransformGetterInterface<double, 3, 3>;
      auto* pFirstTransform = dynamic_cast<TransformFacetType*>(spFirst.GetPointer());
      auto* pSecondTransform = dynamic_cast<TransformFacetType*>(spSecond.GetPointer());
      ASSERT_NE(pFirstTransform, nullptr);
      ASSERT_NE(pSecondTransform, nullptr);
      EXPECT_NE(pFirstTransform->getTransform(), pSecondTransform->getTransform());
      // The first transform is changed in place, so a shared transform would show the new values
      // through the second instance as well.
      pFirstTransform->getTransform()->SetParameters(makeRigid(0.1, 0, 0, 5, 0, 0)->GetParameters());
      std::ostringstream secondParameters;
      secondParameters << pSecondTransform->getTransform()->GetParameters();
      // Comparing the printed text checks two things at once: there are six parameters, and each
      // is still zero.
      EXPECT_EQ(secondParameters.str(), "[0, 0, 0, 0, 0, 0]");
    }
  }
} // namespace
