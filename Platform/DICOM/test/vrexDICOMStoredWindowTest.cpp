// A DICOM file's stored window (Window Center and Width) is the first
// window of its node, the first of several where it stores more; Reset and
// Auto still give the values' range and quantiles. The files are copies of
// pydicom's MR_small.dcm that pydicom writes with the windows of each case,
// and pydicom's view of them is the reference.
#include <crgTestSupport.h>
#include <vrexPythonTestSupport.h>

#include <vrexDataNode.h>
#include <vrexIOUtil.h>
#include <vrexImage.h>
#include <vrexLevelWindow.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

// Writes argv[2] from argv[1] with Window Center argv[3] and Width argv[4]
// ("-" removes them); prints the first center and width pydicom reads back
// (or "none") and the pixels' minimum and maximum in the modality's units.
const char* const WriteScript = R"(
import sys
import numpy as np
import pydicom
from pydicom.pixel_data_handlers.util import apply_modality_lut
ds = pydicom.dcmread(sys.argv[1])
for keyword, value in (('WindowCenter', sys.argv[3]), ('WindowWidth', sys.argv[4])):
    if value == '-':
        if keyword in ds:
            delattr(ds, keyword)
    else:
        setattr(ds, keyword, value.split('\\') if '\\' in value else value)
ds.save_as(sys.argv[2])
back = pydicom.dcmread(sys.argv[2])
def first(value):
    return float(value[0]) if isinstance(value, pydicom.multival.MultiValue) else float(value)
if 'WindowCenter' in back and 'WindowWidth' in back:
    print(first(back.WindowCenter), first(back.WindowWidth))
else:
    print('none')
values = apply_modality_lut(back.pixel_array, back)
print(float(np.min(values)), float(np.max(values)))
)";

struct StoredWindowCase
{
  const char* name;
  const char* center;
  const char* width;
  bool stored;
};

void PrintTo(const StoredWindowCase& c, std::ostream* out)
{
  *out << c.name;
}

class vrexDICOMStoredWindow : public ::testing::TestWithParam<StoredWindowCase>
{
};

TEST_P(vrexDICOMStoredWindow, IsTheFirstWindowAndResetAndAutoStillWork)
{
  const StoredWindowCase& c = GetParam();
  const std::string source = "/usr/lib/python3/dist-packages/pydicom/data/test_files/MR_small.dcm";
  ASSERT_TRUE(fs::exists(source)) << "python3-pydicom is not installed";
  // A folder of its own: the reader reads the file's series.
  const fs::path folder = fs::path(crg::testing::testWorkingDirectory()) / c.name;
  fs::create_directories(folder);
  const std::string file = (folder / "image.dcm").string();
  const vrex::testing::ProgramRun python =
    vrex::testing::RunPython(WriteScript, { source, file, c.center, c.width });
  ASSERT_EQ(0, python.exitCode) << python.err;
  std::istringstream lines(python.out);
  std::string firstLine;
  std::getline(lines, firstLine);
  double minimum = 0, maximum = 0;
  lines >> minimum >> maximum;
  ASSERT_TRUE(lines) << python.out;

  std::vector<vrex::BaseData::Pointer> loaded;
  ASSERT_NO_THROW(loaded = vrex::IOUtil::Load(file));
  ASSERT_EQ(1u, loaded.size());
  auto* image = dynamic_cast<vrex::Image*>(loaded[0].GetPointer());
  ASSERT_NE(nullptr, image);
  auto node = vrex::DataNode::New();
  node->SetData(image);
  vrex::LevelWindow levelWindow;
  ASSERT_TRUE(node->GetLevelWindow(levelWindow));
  vrex::LevelWindow quantiles;
  ASSERT_TRUE(quantiles.SetQuantileWindow(image, 0));
  if (c.stored)
  {
    ASSERT_NE("none", firstLine);
    std::istringstream stored(firstLine);
    double center = 0, width = 0;
    stored >> center >> width;
    EXPECT_DOUBLE_EQ(center, levelWindow.GetLevel());
    EXPECT_DOUBLE_EQ(width, levelWindow.GetWindow());
    EXPECT_LE(levelWindow.GetRangeMin(), minimum);
    EXPECT_GE(levelWindow.GetRangeMax(), maximum);
  }
  else
  {
    // Without a usable stored window: the quantiles of the values.
    EXPECT_EQ(quantiles.GetLowerWindowBound(), levelWindow.GetLowerWindowBound());
    EXPECT_EQ(quantiles.GetUpperWindowBound(), levelWindow.GetUpperWindowBound());
  }

  // Reset: the values' whole range; Auto: their quantiles.
  vrex::LevelWindow reset = levelWindow;
  reset.SetAuto(image);
  EXPECT_EQ(minimum, reset.GetLowerWindowBound());
  EXPECT_EQ(maximum, reset.GetUpperWindowBound());
  vrex::LevelWindow automatic = levelWindow;
  ASSERT_TRUE(automatic.SetQuantileWindow(image, 0));
  EXPECT_EQ(quantiles.GetLowerWindowBound(), automatic.GetLowerWindowBound());
  EXPECT_EQ(quantiles.GetUpperWindowBound(), automatic.GetUpperWindowBound());
  EXPECT_LT(minimum, automatic.GetLowerWindowBound());
  EXPECT_GT(maximum, automatic.GetUpperWindowBound());
}

INSTANTIATE_TEST_SUITE_P(
  Files,
  vrexDICOMStoredWindow,
  ::testing::Values(StoredWindowCase{ "its_own", "600", "1600", true },
                    StoredWindowCase{ "the_first_of_two", "40\\600", "400\\1600", true },
                    StoredWindowCase{ "a_narrow_one", "1000.5", "3", true },
                    StoredWindowCase{ "none", "-", "-", false },
                    StoredWindowCase{ "a_width_of_zero", "600", "0", false }),
  [](const ::testing::TestParamInfo<StoredWindowCase>& info) { return std::string(info.param.name); });
} // namespace
