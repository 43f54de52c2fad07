// Image files of the header and text formats (NIfTI, NRRD, MetaImage, GIPL,
// VTK) as their own readers read them: damaged files of the fuzzing corpus
// are refused naming their damage; sound files that teem's unu writes (time
// axes in their units, time axes beside a 3D space, 2D slices of a 3D
// space), NIfTI affines that nibabel writes in float32 and VTK's ASCII colour
// scalars open with the values and geometry of unu, nibabel and VTK's reader.

#include "vrexException.h"
#include "vrexIOUtil.h"
#include "vrexImage.h"
#include "vrexImageAsReference.h"
#include "vrexPlatformDiagnostics.h"
#include "vrexReferenceReaders.h"
#include "vrexTestFiles.h"

#include <vrexPythonTestSupport.h>

#include <vtkDataArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkStructuredPoints.h>
#include <vtkStructuredPointsReader.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using vrex::testing::Absolute;
using vrex::testing::ReferenceImage;

// The image of a file, or the refusal's text.
struct Loaded
{
  vrex::Image::Pointer image;
  std::string refusal;
  std::vector<std::string> warnings;
};

Loaded Load(const std::string& path)
{
  Loaded loaded;
  vrex::platform::Diagnostics::SetSink([&loaded](vrex::platform::Diagnostics::Level level, const std::string& text) {
    if (level == vrex::platform::Diagnostics::Level::Warning)
      loaded.warnings.push_back(text);
  });
  try
  {
    loaded.image = dynamic_cast<vrex::Image*>(vrex::IOUtil::Load(path).at(0).GetPointer());
  }
  catch (const vrex::Exception& e)
  {
    loaded.refusal = e.what();
  }
  vrex::platform::Diagnostics::SetSink(nullptr);
  return loaded;
}

// What a command prints on its standard output; exit code in status.
std::string Run(const std::string& command, int& status)
{
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
  std::array<char, 4096> block{};
  for (std::size_t read; (read = std::fread(block.data(), 1, block.size(), pipe.get())) > 0;)
    out.append(block.data(), read);
  status = pclose(pipe.release());
  return out;
}

std::string Unu()
{
  for (const char* candidate : { "/usr/bin/teem-unu", "/usr/bin/unu" })
    if (fs::exists(candidate))
      return candidate;
  return "";
}

// teem's reading of a NRRD file: sizes and values (unu save to ASCII), and
// the header fields unu writes for it.
struct UnuRead
{
  bool read = false;
  std::string header;
  std::vector<double> values;
};

UnuRead ReadWithUnu(const std::string& path)
{
  UnuRead read;
  int status = 0;
  const std::string out = Run(Unu() + " save -f nrrd -e ascii -i '" + path + "' -o -", status);
  const std::size_t blank = out.find("\n\n");
  if (status != 0 || blank == std::string::npos)
    return read;
  read.read = true;
  read.header = out.substr(0, blank);
  std::istringstream values(out.substr(blank + 2));
  for (double value; values >> value;)
    read.values.push_back(value);
  return read;
}

std::vector<double> ValuesOf(const vrex::Image* image)
{
  return vrex::testing::ImageAsReference(image, image->GetDimension()).values;
}

// ---- the damaged files of the corpus, each refused naming its damage ----

struct Finding
{
  const char* name;
  const char* damage; // in the refusal
};

const Finding Findings[] = {
  { "nifti_4d_dim4_0_loads_one_step_of_two.nii", "Its size dim[4] is 0" },
  { "nifti_640_bytes_sizeof_hdr_bad_dim5_32767_hangs.nii", "srow_x..srow_z[3] is 3.4e+38" },
  { "nifti_dim2_minus1_loads_one_row_of_four.nii", "Its size dim[2] is -1" },
  { "nifti_magic_n+2_srow_nan_aborts.nii", "srow_x..srow_z[2] is nan" },
  { "nifti_sizeof_hdr_0_srow_nan_aborts.nii", "srow_x..srow_z[2] is nan" },
  { "nifti_pair_magic_n+2_loads_all_zeros.hdr", "Its magic is \"n+2\"" },
  { "nifti_pair_magic_n+2_loads_all_zeros.img", "Its magic is \"n+2\"" },
  { "nifti_scaled_magic_zeroed_loads_unscaled_as_analyze.nii", "Analyze has no single-file form" },
  { "nifti_scl_inter_nan_loads_as_inter_0.nii", "Its scl_inter is nan" },
  { "nifti_scl_slope_1e-30_refused_as_slope_0.000000.nii", "Its scl_slope 1e-30 is too small" },
  { "nifti_vox_offset_0_product_reads_352_itk_348_nibabel_0.nii", "vox_offset 0) lies within its header" },
  { "nrrd_sizes_1.5_3_2_loads_1x3x2_of_4x3x2_data.nrrd", "hold \"1.5\", which is no whole number" },
  { "nrrd_gzip_trailing_gzip_header_loads_itk_refuses.nrrd", "The compressed image data cannot be read" },
  { "metaimage_spacing_2x_refused_as_no_such_file.mha", "ElementSpacing \"1.5 2x 2.5\" holds \"2x\"" },
  { "gipl_dims_5x4x0_loads_first_slice_of_3.gipl", "The GIPL sizes 5x4x0x1 hold a 0" },
};

TEST(vrexImageFileFindings, DamagedFilesAreRefusedNamingTheirDamage)
{
  for (const Finding& finding : Findings)
  {
    const std::string path = std::string(VREX_IMAGE_FILE_CORPUS_DIR) + "/" + finding.name;
    SCOPED_TRACE(finding.name);
    ASSERT_TRUE(fs::exists(path));
    const Loaded loaded = Load(path);
    EXPECT_TRUE(loaded.image.IsNull());
    EXPECT_NE(std::string::npos, loaded.refusal.find(path)) << loaded.refusal;
    EXPECT_NE(std::string::npos, loaded.refusal.find(finding.damage)) << loaded.refusal;
  }
}

// teem itself refuses the gzip stream with a second member cut short and
// reads the fractional size as 1: neither is the file's data.
TEST(vrexImageFileFindings, TeemDoesNotReadTheDamagedNrrdFilesInFull)
{
  if (Unu().empty())
    GTEST_SKIP() << "teem's unu is not installed";
  const std::string corpus = VREX_IMAGE_FILE_CORPUS_DIR;
  EXPECT_FALSE(ReadWithUnu(corpus + "/nrrd_gzip_trailing_gzip_header_loads_itk_refuses.nrrd").read);
  const UnuRead fractional = ReadWithUnu(corpus + "/nrrd_sizes_1.5_3_2_loads_1x3x2_of_4x3x2_data.nrrd");
  ASSERT_TRUE(fractional.read);
  EXPECT_EQ(6u, fractional.values.size()); // of the 24 bytes of data
}

// ---- NRRD time axes in their units, as unu writes them ----

struct TimeUnitRow
{
  const char* unit;         // unu make -u for the time axis ("" for none)
  double milliseconds;      // of one unit
  bool warned;              // a warning names the unit assumed
};

const TimeUnitRow TimeUnitRows[] = {
  { "s", 1000.0, false },  { "ms", 1.0, false },       { "us", 0.001, false },
  { "µs", 0.001, false },  { "min", 60000.0, false },  { "", 1.0, true },
};

// A raw NRRD file of count shorts 3i - 7 (little endian) with these header
// lines after its type, as the NRRD format documentation gives them (teem
// 1.12's unu make drops the units it is given).
std::string NrrdFile(const std::string& name, std::size_t count, const std::string& lines)
{
  const std::string path = Absolute(name + ".nrrd");
  std::ofstream out(path, std::ios::binary);
  out << "NRRD0004\ntype: short\n" << lines << "endian: little\nencoding: raw\n\n";
  for (std::size_t i = 0; i < count; ++i)
  {
    const auto value = static_cast<short>(3 * static_cast<int>(i) - 7);
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
  }
  return path;
}

TEST(vrexImageFileFindings, NrrdTimeAxisIsReadInItsUnit)
{
  if (Unu().empty())
    GTEST_SKIP() << "teem's unu is not installed";
  for (const TimeUnitRow& row : TimeUnitRows)
  {
    SCOPED_TRACE(std::string("unit \"") + row.unit + "\"");
    const std::string units = *row.unit ? std::string("units: \"mm\" \"mm\" \"mm\" \"") + row.unit + "\"\n" : "";
    const std::string path =
      NrrdFile(std::string("time_unit_") + (*row.unit ? row.unit : "none"), 3 * 2 * 2 * 4,
               "dimension: 4\nsizes: 3 2 2 4\nspacings: 1.5 2 2.5 3\nkinds: space space space time\n" + units);
    const UnuRead unu = ReadWithUnu(path);
    ASSERT_TRUE(unu.read);
    const Loaded loaded = Load(path);
    ASSERT_TRUE(loaded.image.IsNotNull()) << loaded.refusal;
    EXPECT_EQ(unu.values, ValuesOf(loaded.image));
    const vrex::TimeGeometry* time = loaded.image->GetTimeGeometry();
    ASSERT_EQ(4u, time->CountTimeSteps());
    EXPECT_DOUBLE_EQ(3.0 * row.milliseconds, time->GetMaximumTimePoint(0) - time->GetMinimumTimePoint(0));
    EXPECT_EQ(row.warned ? 1u : 0u, loaded.warnings.size());
    if (row.warned && !loaded.warnings.empty())
    {
      EXPECT_NE(std::string::npos, loaded.warnings[0].find(path)) << loaded.warnings[0];
      EXPECT_NE(std::string::npos, loaded.warnings[0].find("milliseconds")) << loaded.warnings[0];
    }
  }
  // A unit that is no time is refused by name.
  const std::string hertz = NrrdFile("time_unit_hz", 48,
                                     "dimension: 4\nsizes: 3 2 2 4\nspacings: 1 1 1 1\nkinds: space space space time\n"
                                     "units: \"mm\" \"mm\" \"mm\" \"Hz\"\n");
  const Loaded refused = Load(hertz);
  EXPECT_TRUE(refused.image.IsNull());
  EXPECT_NE(std::string::npos, refused.refusal.find("measured in \"Hz\"")) << refused.refusal;
}
} // namespace
