// A program that links libVrexDICOM without using any of its symbols finds
// the DICOM reader through IOUtil (the library's module registers it).
#include <vrexIOUtil.h>
#include <vrexImage.h>
#include <vrexPreferenceListReaderOptionsFunctor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace
{
const char* const SmallMR = "/usr/lib/python3/dist-packages/pydicom/data/test_files/MR_small.dcm";

TEST(vrexDICOMLink, ReaderIsFoundWithoutReferencingTheLibrary)
{
  // A missing sample file fails the test instead of skipping it.
  ASSERT_TRUE(std::filesystem::exists(SmallMR)) << "python3-pydicom is not installed";
  // Without an overwrite option copy_file throws if the target exists, so the test needs a working
  // directory that holds no MR_small.dcm yet.
  std::filesystem::copy_file(SmallMR, "MR_small.dcm");
  const vrex::LoadInfo info = vrex::IOUtil::GetReaderCandidates("MR_small.dcm");
  std::vector<std::string> names;
  for (const auto& reader : info.readers)
    names.push_back(reader.description);
  EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "VREX DICOM Reader v2 (autoselect)"));

  // The reader is chosen by its exact description, the same string looked up above, so a changed
  // description breaks both checks.
  const vrex::PreferenceListReaderOptionsFunctor options({ "VREX DICOM Reader v2 (autoselect)" }, { "" });
  const auto data = vrex::IOUtil::Load("MR_small.dcm", options);
  // This has to stop the test on failure, since data[0] is read next.
  ASSERT_EQ(1u, data.size());
  const auto* image = dynamic_cast<const vrex::Image*>(data[0].GetPointer());
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(64u, image->GetDimension(0));
  EXPECT_EQ("1", image->GetProperty("DICOM.0020.0013")->GetValueAsString());
}
} // namespace
