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
#include "vrexReadableText.h"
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
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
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

// What a command prints on its standard output (its messages on standard
// error are dropped: unu prints notes there); exit code in status.
std::string RunCommand(const std::string& command, int& status)
{
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("(" + command + ") 2>/dev/null").c_str(), "r"), pclose);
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
  const std::string out = RunCommand(Unu() + " save -f nrrd -e ascii -i '" + path + "' -o -", status);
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
  { "metaimage_dimsize_5_3_3_3_for_3_axes_loads_45_of_60_values.mha",
    "DimSize \"5 3 3 3\" holds 4 sizes, more than the 3 axes of its NDims" },
  { "metaimage_offset_4_numbers_for_3_axes_loads_first_three.mha",
    "Offset \"-10 3 3 7\" holds 4 numbers, more than the 3 of its 3 axes" },
  { "gipl_dims_5x4x0_loads_first_slice_of_3.gipl", "The GIPL sizes 5x4x0x1 hold a 0" },
  // A data-file name of 30,000 characters, quoted in the refusal cut with "…".
  { "metaimage_datafile_name_30KB_ended_the_program_wording_it.mhd", "eeeeeeeeeeeeeeee" },
  // qform_code 1 with b² + c² + d² of 10,000 (nibabel: "w2 should be positive").
  { "nifti_quaternion_far_longer_than_1_loads.nii", "Its quaternion (quatern_b..quatern_d) is longer than 1" },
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
    EXPECT_LT(loaded.refusal.size(), 3u * vrex::MostReadableTextBytes) << loaded.refusal;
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

// ---- damaged headers made here, each refused naming its damage ----

struct DamagedHeader
{
  const char* name;
  std::string lines; // NRRD: after "type: short"; MetaImage: the whole header
  std::size_t values; // shorts of data after the header
  const char* damage;
};

TEST(vrexImageFileFindings, DamagedNrrdAndMetaImageHeadersAreRefusedNamingTheirDamage)
{
  const DamagedHeader nrrd[] = {
    { "sizes_0", "dimension: 3\nsizes: 3 0 2\n", 12, "hold \"0\", which is no whole number of at least 1" },
    { "sizes_negative", "dimension: 3\nsizes: 3 -2 2\n", 12, "hold \"-2\", which is no whole number" },
    { "sizes_fewer", "dimension: 3\nsizes: 3 2\n", 12, "are not the 3 sizes of its dimension" },
    { "spacing_nan", "dimension: 3\nsizes: 3 2 2\nspacings: 1 nan 1\n", 12,
      "The NRRD spacings \"1 nan 1\" give axis 1 the value nan" },
    { "spacing_inf", "dimension: 3\nsizes: 3 2 2\nspacings: 1 1 inf\n", 12, "give axis 2 the value inf" },
    { "direction_inf",
      "dimension: 3\nsizes: 3 2 2\nspace: RAS\nspace directions: (1,0,0) (0,inf,0) (0,0,1)\n", 12,
      "The NRRD space directions \"(1,0,0) (0,inf,0) (0,0,1)\" holds \"inf\"" },
    { "origin_nan",
      "dimension: 3\nsizes: 3 2 2\nspace: RAS\nspace directions: (1,0,0) (0,1,0) (0,0,1)\nspace origin: (nan,0,0)\n",
      12, "The NRRD space origin \"(nan,0,0)\" holds \"nan\"" },
    // teem's refusal quotes the line, which holds the words of ITK's own
    // refusal of a layout that the platform reads (a time axis beside a
    // 3D space): the file is refused, not read by that rule.
    { "itk_words_in_a_line_teem_refuses",
      "dimension: 4\nsizes: 2 2 2 2\nspace: left-posterior-superior\n"
      "space directions: (2,0,0) (0,0,5) (0,1,0) none\nkinds: domain domain domain time\n"
      "this line: is not currently handled\n",
      16, "failed to parse \"this line\" as field identifier" },
    // teem knows no such space.
    { "space_quaternion",
      "dimension: 3\nsizes: 3 2 2\nspace: quaternion\nspace directions: (1,0,0) (0,1,0) (0,0,1)\n", 12,
      "The NRRD space \"quaternion\" is none of the format's spaces (right-anterior-superior, " },
    // The last 24 bytes of the file would take in the end of the header.
    { "byte_skip_end_short", "dimension: 3\nsizes: 3 2 2\nbyte skip: -1\n", 8,
      "The header claims 24 bytes of image data, the file holds 16" },
    // Fields beyond the buffers NrrdIO copies them into (its reader aborts).
    { "data_file_2000", "dimension: 3\nsizes: 3 2 2\ndata file: " + std::string(2000, 'd') + "\n", 12,
      "The NRRD field \"data file\" holds 2000 characters, more than the 512 that the NRRD reader takes" },
    { "data_file_list_2000", "dimension: 3\nsizes: 3 2 2\ndata file: LIST\n" + std::string(2000, 'd') + "\n", 0,
      "The NRRD field \"data file\" lists a name of 2000 characters" },
    { "units_2000", "dimension: 3\nsizes: 3 2 2\nunits: \"" + std::string(1992, 'u') + "\" \"mm\" \"mm\"\n", 12,
      "The NRRD field \"units\" holds 2004 characters" },
    { "units_unquoted_1000", "dimension: 3\nsizes: 3 2 2\nunits: " + std::string(1000, 'u') + " mm mm\n", 12,
      "The NRRD field \"units\" holds 1006 characters" },
    { "kinds_1000", "dimension: 3\nsizes: 3 2 2\nkinds: " + std::string(1000, 'k') + " domain domain\n", 12,
      "The NRRD field \"kinds\" holds" },
    // Lines that name no field, which teem quotes whole in its refusal.
    { "unknown_line_2000", "dimension: 3\nsizes: 3 2 2\n" + std::string(2000, 'e') + "\n", 12,
      "Its NRRD header line 5 names no field of the format (nor is it a comment or a key/value pair) and holds "
      "2000 characters" },
    { "unknown_field_1000", "dimension: 3\nsizes: 3 2 2\nnofield: " + std::string(1000, 'x') + "\n", 12,
      "Its NRRD header line 5 names no field of the format" },
    // A header whose blank line comes after the most that is read of it.
    { "header_beyond_64_mb", "dimension: 3\nsizes: 3 2 2\n# " + std::string(std::size_t(65) << 20, 'c') + "\n", 12,
      "The NRRD header does not end within its first 64 MB (no blank line before its data)" },
    { "space_directions_1000",
      "dimension: 3\nsizes: 3 2 2\nspace: RAS\nspace directions: (" + std::string(1000, '1') +
        ",0,0) (0,1,0) (0,0,1)\n",
      12, "The NRRD field \"space directions\" holds" },
  };
  for (const DamagedHeader& row : nrrd)
  {
    SCOPED_TRACE(row.name);
    const std::string path = NrrdFile(std::string("damaged_") + row.name, row.values, row.lines);
    const Loaded loaded = Load(path);
    EXPECT_TRUE(loaded.image.IsNull());
    EXPECT_NE(std::string::npos, loaded.refusal.find(path)) << loaded.refusal;
    EXPECT_NE(std::string::npos, loaded.refusal.find(row.damage)) << loaded.refusal;
  }
  // A sound NRRD file under another format's name: ITK's NRRD reader takes only its own names.
  {
    const std::string nrrdPath = NrrdFile("named_png", 12, "dimension: 3\nsizes: 3 2 2\n");
    const std::string path = Absolute("nrrd_named.png");
    fs::copy_file(nrrdPath, path, fs::copy_options::overwrite_existing);
    const Loaded loaded = Load(path);
    EXPECT_TRUE(loaded.image.IsNull());
    EXPECT_NE(std::string::npos,
              loaded.refusal.find("It is NRRD data named \".png\", and ITK's NrrdImageIO reads only files named "
                                  "\".nrrd\", \".nhdr\": rename it to one of these."))
      << loaded.refusal;
    EXPECT_TRUE(Load(nrrdPath).image.IsNotNull()) << "the same file under its own name";
  }
  const DamagedHeader metaImage[] = {
    { "offset_nan", "Offset = nan 5 3\n", 60, "The MetaImage Offset \"nan 5 3\" holds \"nan\", which is no number" },
    { "offset_inf", "Offset = 1e999 5 3\n", 60, "holds \"1e999\", which is no number" },
    { "spacing_short", "ElementSpacing = 1.5 2\n", 60, "holds 2 numbers, fewer than the 3 of its 3 axes" },
    { "matrix_word", "TransformMatrix = 1 0 0 0 1 0 0 0 one\n", 60, "holds \"one\", which is no number" },
  };
  for (const DamagedHeader& row : metaImage)
  {
    SCOPED_TRACE(row.name);
    const std::string path = Absolute(std::string("damaged_") + row.name + ".mha");
    {
      std::ofstream out(path, std::ios::binary);
      out << "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n" << row.lines
          << "DimSize = 5 4 3\nElementType = MET_SHORT\nElementDataFile = LOCAL\n";
      out << std::string(2 * row.values, '\0');
    }
    const Loaded loaded = Load(path);
    EXPECT_TRUE(loaded.image.IsNull());
    EXPECT_NE(std::string::npos, loaded.refusal.find(path)) << loaded.refusal;
    EXPECT_NE(std::string::npos, loaded.refusal.find(row.damage)) << loaded.refusal;
  }
}

// Header lines of any length that ITK's reader reads (a comment, content, a
// key/value pair of 2 MB): the file reads with its values.
TEST(vrexImageFileFindings, NrrdHeaderLinesOfMegabytesRead)
{
  const std::string big(2 << 20, 'c');
  const struct
  {
    const char* name;
    std::string line;
  } rows[] = {
    { "comment_2mb", "# " + big + "\n" },
    { "content_2mb", "content: " + big + "\n" },
    { "key_value_2mb", "note:=" + big + "\n" },
  };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.name);
    const std::string path = NrrdFile(std::string("long_") + row.name, 12, "dimension: 3\n" + row.line + "sizes: 3 2 2\n");
    const Loaded loaded = Load(path);
    ASSERT_TRUE(loaded.image.IsNotNull()) << loaded.refusal.substr(0, 1000);
    const ReferenceImage ours = vrex::testing::ImageAsReference(loaded.image, 3);
    std::vector<double> expected;
    for (int i = 0; i < 12; ++i)
      expected.push_back(3 * i - 7);
    EXPECT_EQ(expected, ours.values);
  }
}

// ---- teem's time axes beside a 3D space and 2D slices of a 3D space ----

// The numbers of a NRRD vector "(a,b,c)" in a header line "key: (a,b,c)".
std::vector<double> HeaderVector(const std::string& header, const std::string& key)
{
  std::vector<double> numbers;
  const std::size_t at = header.find("\n" + key + ": (");
  if (at == std::string::npos)
    return numbers;
  std::string text = header.substr(at + key.size() + 4, header.find(')', at) - at - key.size() - 4);
  for (char& c : text)
    if (c == ',')
      c = ' ';
  std::istringstream words(text);
  for (double number; words >> number;)
    numbers.push_back(number);
  return numbers;
}

struct TeemRow
{
  const char* name;
  const char* make;     // unu commands after "unu make ... -o -", each reading "-" and writing "-"
  const char* lines;    // header lines put in before "endian:" (the units teem 1.12 drops)
  std::vector<std::size_t> size;
  std::vector<double> spacing; // x, y, z in mm, then the time step in ms
  bool warned;          // the time unit is a guess
};

const char* const Make4D = "make -t short -e raw -en little -s 3 2 2 4 -spc RAS "
                           "-dirs '(1.5,0,0) (0,2,0) (0,0,2.5) none' -orig '(-10,5,3)' -k space space space time";

TEST(vrexImageFileFindings, TeemTimeAxesAndSlicesOpenAsUnuReadsThem)
{
  if (Unu().empty())
    GTEST_SKIP() << "teem's unu is not installed";
  const TeemRow rows[] = {
    { "teem_4d_time", "", "", { 3, 2, 2, 4 }, { 1.5, 2, 2.5, 1 }, true },
    { "teem_4d_time_s", "", "spacings: nan nan nan 2.5\nunits: \"\" \"\" \"\" \"s\"\n", { 3, 2, 2, 4 },
      { 1.5, 2, 2.5, 2500 }, false },
    { "teem_4d_time_gzip", "| UNU save -f nrrd -e gzip -i - -o -", "", { 3, 2, 2, 4 }, { 1.5, 2, 2.5, 1 }, true },
    { "teem_2d_slice", "| UNU slice -i - -a 3 -p 1 -o - | UNU slice -i - -a 2 -p 1 -o -", "", { 3, 2, 1 },
      { 1.5, 2, 1 }, false },
  };
  const std::string raw = Absolute("teem.raw");
  {
    std::ofstream out(raw, std::ios::binary);
    for (int i = 0; i < 48; ++i)
    {
      const auto value = static_cast<short>(1000 - 37 * i);
      out.write(reinterpret_cast<const char*>(&value), sizeof value);
    }
  }
  for (const TeemRow& row : rows)
  {
    SCOPED_TRACE(row.name);
    std::string pipeline = Unu() + " " + Make4D + " -i '" + raw + "' -o - " + row.make;
    for (std::size_t at; (at = pipeline.find("UNU")) != std::string::npos;)
      pipeline.replace(at, 3, Unu());
    const std::string path = Absolute(std::string(row.name) + ".nrrd");
    int status = 0;
    std::string file = RunCommand(pipeline, status);
    ASSERT_EQ(0, status) << file;
    if (*row.lines)
      file.insert(file.find("endian:"), row.lines);
    std::ofstream(path, std::ios::binary) << file;

    const UnuRead unu = ReadWithUnu(path);
    ASSERT_TRUE(unu.read);
    const Loaded loaded = Load(path);
    ASSERT_TRUE(loaded.image.IsNotNull()) << loaded.refusal;
    const ReferenceImage ours = vrex::testing::ImageAsReference(loaded.image, row.size.size());
    EXPECT_EQ(row.size, ours.size);
    EXPECT_EQ(unu.values, ours.values);
    // unu's space origin, RAS, as the platform's LPS.
    const std::vector<double> origin = HeaderVector(unu.header, "space origin");
    ASSERT_EQ(3u, origin.size()) << unu.header;
    EXPECT_NEAR(-origin[0], ours.origin[0], 1e-12);
    EXPECT_NEAR(-origin[1], ours.origin[1], 1e-12);
    EXPECT_NEAR(origin[2], ours.origin[2], 1e-12);
    for (std::size_t axis = 0; axis < row.spacing.size(); ++axis)
      EXPECT_DOUBLE_EQ(row.spacing[axis], ours.spacing[axis]) << "axis " << axis;
    // RAS axes along x and y point the other way in LPS.
    EXPECT_DOUBLE_EQ(-1.0, ours.direction[0]);
    EXPECT_DOUBLE_EQ(-1.0, ours.direction[row.size.size() + 1]);
    EXPECT_EQ(row.warned ? 1u : 0u, loaded.warnings.size());
  }
}

// ---- NIfTI affines in float32 (nibabel), orthonormal to their precision ----

// The rest of a script's line: nibabel's affine (15 numbers, see below),
// then the values.
void ReadAffineAndValues(std::istringstream& words, std::vector<double>& affine, std::vector<double>& values)
{
  affine.assign(15, 0.0);
  for (double& number : affine)
    words >> number;
  for (double value; words >> value;)
    values.push_back(value);
}

// nibabel's affine (RAS; its 3 x 3 part row by row, the translation, the
// axes' lengths) against the platform's geometry (LPS): x and y change sign;
// the voxel sizes are the lengths of the affine's axes.
void ExpectNibabelAffine(const std::vector<double>& affine, const ReferenceImage& ours)
{
  const double sign[3] = { -1.0, -1.0, 1.0 };
  ASSERT_EQ(3u, ours.spacing.size());
  for (std::size_t c = 0; c < 3; ++c)
  {
    EXPECT_NEAR(affine[12 + c], ours.spacing[c], 1e-6);
    EXPECT_NEAR(sign[c] * affine[9 + c], ours.origin[c], 1e-6);
    for (std::size_t r = 0; r < 3; ++r)
      EXPECT_NEAR(sign[r] * affine[3 * r + c] / affine[12 + c], ours.direction[3 * r + c], 1e-6)
        << "direction " << r << " " << c;
  }
}

const char* const SformScript = R"(
import struct, sys, numpy, nibabel
folder = sys.argv[1]
angle = numpy.deg2rad([30.0, 20.0])
rz = numpy.array([[numpy.cos(angle[0]), -numpy.sin(angle[0]), 0], [numpy.sin(angle[0]), numpy.cos(angle[0]), 0], [0, 0, 1]])
rx = numpy.array([[1, 0, 0], [0, numpy.cos(angle[1]), -numpy.sin(angle[1])], [0, numpy.sin(angle[1]), numpy.cos(angle[1])]])
data = (numpy.arange(24, dtype=numpy.int16) * 5 - 40).reshape((4, 3, 2), order='F')
for name, shear, pixdim, qform in (('sform_rotated', 0.0, None, False), ('sform_rotated_pixdim_1', 0.0, 1.0, False),
                                   ('sform_sheared', 0.3, None, False), ('sform_rotated_with_qform', 0.0, None, True)):
    affine = numpy.eye(4)
    affine[:3, :3] = rz @ rx @ numpy.diag([1.5, 2.0, 2.5])
    affine[:3, 3] = [-10.0, 5.0, 3.0]
    affine[0, 1] += shear
    image = nibabel.Nifti1Image(data, affine)
    image.set_qform(affine if qform else None, code=1 if qform else 0)
    image.set_sform(affine, code=2)
    path = folder + '/' + name + '.nii'
    image.to_filename(path)
    if pixdim is not None:
        with open(path, 'r+b') as f:
            f.seek(80)
            f.write(struct.pack('<3f', pixdim, pixdim, pixdim))
    read = nibabel.load(path)
    m = read.affine
    zooms = numpy.linalg.norm(m[:3, :3], axis=0)
    print(name, path, ' '.join(repr(float(v)) for v in list(m[:3, :3].flatten()) + list(m[:3, 3]) + list(zooms)),
          ' '.join(str(int(v)) for v in numpy.asarray(read.dataobj).flatten(order='F')))
)";

TEST(vrexImageFileFindings, NiftiSformOrthonormalToItsPrecisionOpensAsNibabelReadsIt)
{
  const vrex::testing::ProgramRun run = vrex::testing::RunPython(SformScript, { Absolute("") });
  ASSERT_EQ(0, run.exitCode) << run.err;
  std::istringstream lines(run.out);
  std::size_t rows = 0;
  for (std::string line; std::getline(lines, line); ++rows)
  {
    std::istringstream words(line);
    std::string name, path;
    words >> name >> path;
    SCOPED_TRACE(name);
    std::vector<double> affine, values;
    ReadAffineAndValues(words, affine, values);
    const Loaded loaded = Load(path);
    if (name == "sform_sheared")
    {
      EXPECT_TRUE(loaded.image.IsNull());
      EXPECT_NE(std::string::npos, loaded.refusal.find("Its sform (srow_x..srow_z) is sheared")) << loaded.refusal;
      continue;
    }
    ASSERT_TRUE(loaded.image.IsNotNull()) << loaded.refusal;
    const ReferenceImage ours = vrex::testing::ImageAsReference(loaded.image, 3);
    EXPECT_EQ(values, ours.values);
    ExpectNibabelAffine(affine, ours);
  }
  EXPECT_EQ(4u, rows);
}

// The quaternion of 10,000 that is refused as the geometry, beside an sform
// (sform_code 2): nibabel takes the sform and never reads the quaternion,
// and so does the reader.
TEST(vrexImageFileFindings, AQuaternionBesideAnSformIsNotTheGeometry)
{
  const std::string source = std::string(VREX_IMAGE_FILE_CORPUS_DIR) + "/nifti_quaternion_far_longer_than_1_loads.nii";
  std::ifstream in(source, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 352u);
  const std::int16_t sformCode = 2;
  const float srow[12] = { 1, 0, 0, 3, 0, 1, 0, -4, 0, 0, 1, 5 };
  std::memcpy(bytes.data() + 254, &sformCode, 2);
  std::memcpy(bytes.data() + 280, srow, sizeof srow);
  const std::string path = Absolute("nifti_quaternion_beside_sform.nii");
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const Loaded loaded = Load(path);
  ASSERT_TRUE(loaded.image.IsNotNull()) << loaded.refusal;
  const ReferenceImage ours = vrex::testing::ImageAsReference(loaded.image, 3);
  // RAS (3, -4, 5) in LPS, x and y mirrored.
  EXPECT_EQ((std::vector<double>{ -3.0, 4.0, 5.0 }), ours.origin);
  EXPECT_EQ((std::vector<double>{ -1, 0, 0, 0, -1, 0, 0, 0, 1 }), ours.direction);
}

// ---- Analyze 7.5 pairs: nibabel's geometry (SPM's rule) ----

// Pairs that nibabel writes (int16, 5x4x3, voxels 1.5 x 2 x 2.5): without an
// origin (about the centre, x mirrored), with SPM's originator (and one
// beyond twice the image, which is not taken), with SPM's matrix file beside
// the pair as nibabel's SPM99 writer, scipy (MATLAB 5, compressed too, with
// one variable and with "M" and "mat" in either order), MATLAB 4 with "M"
// alone and MATLAB 5 of big-endian numbers write it; negative voxel sizes;
// and the two pairs of the corpus.
const char* const AnalyzeScript = R"(
import struct, sys, numpy, nibabel, scipy.io
folder, corpus = sys.argv[1], sys.argv[2]
data = (numpy.arange(60, dtype=numpy.int16) * 3 - 20).reshape((5, 4, 3), order='F')
angle = numpy.deg2rad(20.0)
mat = numpy.eye(4)
mat[:3, :3] = numpy.array([[numpy.cos(angle), -numpy.sin(angle), 0], [numpy.sin(angle), numpy.cos(angle), 0], [0, 0, 1]]) @ numpy.diag([-1.5, 2.0, 2.5])
mat[:3, 3] = [12.0, -7.0, 4.0]
for name, origin, matrices, fmt, compressed in (
        ('plain', None, None, None, False), ('originator', (2, 3, 2), None, None, False),
        ('originator_beyond', (40, 3, 2), None, None, False), ('spm99_mat', None, 'spm99', None, False),
        ('mat5', None, {'mat': mat}, '5', False), ('mat5_compressed_M', None, {'M': numpy.diag([-1, 1, 1, 1]) @ mat}, '5', True),
        ('mat4_M', None, {'M': numpy.diag([-1, 1, 1, 1]) @ mat}, '4', False),
        ('mat5_compressed_M_and_mat', None, {'M': numpy.diag([-1, 1, 1, 1]) @ mat, 'mat': mat}, '5', True),
        ('mat5_compressed_mat_and_M', None, {'mat': mat, 'M': numpy.diag([-1, 1, 1, 1]) @ mat}, '5', True),
        ('mat5_big_endian', None, {'M': numpy.diag([-1, 1, 1, 1]) @ mat, 'mat': mat}, 'big', False),
        ('negative_pixdim', None, None, None, False)):
    path = folder + '/analyze_' + name + '.hdr'
    if matrices == 'spm99':
        nibabel.Spm99AnalyzeImage(data, mat).to_filename(path)
    else:
        nibabel.AnalyzeImage(data, numpy.diag([1.5, 2.0, 2.5, 1.0])).to_filename(path)
    if origin is not None:
        with open(path, 'r+b') as f:
            f.seek(253)
            f.write(struct.pack('<3h', *origin))
    if name == 'negative_pixdim':
        with open(path, 'r+b') as f:
            f.seek(80)
            f.write(struct.pack('<3f', -1.5, 2.0, -2.5))
    if isinstance(matrices, dict) and fmt == 'big':
        # MATLAB 5 of big-endian numbers, which scipy reads but does not write.
        def element(kind, data):
            return struct.pack('>II', kind, len(data)) + data + bytes(-len(data) % 8)
        out = b'MATLAB 5.0 MAT-file, big-endian'.ljust(116, b' ') + bytes(8) + struct.pack('>H', 0x0100) + b'MI'
        for key, value in matrices.items():
            body = element(6, struct.pack('>II', 6, 0)) + element(5, struct.pack('>ii', 4, 4)) + \
                element(1, key.encode()) + element(9, struct.pack('>16d', *value.flatten(order='F')))
            out += struct.pack('>II', 14, len(body)) + body
        open(path[:-4] + '.mat', 'wb').write(out)
    elif isinstance(matrices, dict):
        scipy.io.savemat(path[:-4] + '.mat', matrices, format=fmt, do_compression=compressed)
    if isinstance(matrices, dict):
        assert numpy.allclose(scipy.io.loadmat(path[:-4] + '.mat')['mat' if 'mat' in matrices else 'M'],
                              matrices['mat' if 'mat' in matrices else 'M'])
for path in [folder + '/analyze_' + n + '.hdr' for n in ('plain', 'originator', 'originator_beyond', 'spm99_mat', 'mat5', 'mat5_compressed_M', 'mat4_M',
                                                         'mat5_compressed_M_and_mat', 'mat5_compressed_mat_and_M', 'mat5_big_endian', 'negative_pixdim')] + \
        [corpus + '/analyze_plain/analyze_plain.hdr', corpus + '/analyze_spm_origin/analyze_spm_origin.hdr']:
    read = nibabel.load(path)
    m = read.affine
    zooms = numpy.linalg.norm(m[:3, :3], axis=0)
    print(path, ' '.join(repr(float(v)) for v in list(m[:3, :3].flatten()) + list(m[:3, 3]) + list(zooms)),
          ' '.join(repr(float(v)) for v in read.get_fdata().flatten(order='F')))
)";

TEST(vrexImageFileFindings, AnalyzePairsOpenWithNibabelsAffine)
{
  const vrex::testing::ProgramRun run =
    vrex::testing::RunPython(AnalyzeScript, { Absolute(""), VREX_IMAGE_FILE_CORPUS_DIR });
  ASSERT_EQ(0, run.exitCode) << run.err;
  std::istringstream lines(run.out);
  std::size_t rows = 0;
  for (std::string line; std::getline(lines, line); ++rows)
  {
    std::istringstream words(line);
    std::string path;
    words >> path;
    SCOPED_TRACE(path);
    std::vector<double> affine, values;
    ReadAffineAndValues(words, affine, values);
    const Loaded loaded = Load(path);
    ASSERT_TRUE(loaded.image.IsNotNull()) << loaded.refusal;
    const ReferenceImage ours = vrex::testing::ImageAsReference(loaded.image, 3);
    EXPECT_EQ(values, ours.values);
    ExpectNibabelAffine(affine, ours);
  }
  EXPECT_EQ(13u, rows);
}

// An SPM matrix file beside a pair that holds no matrix of SPM's, or is no
// MATLAB file: refused, naming it.
TEST(vrexImageFileFindings, AnalyzePairWithAnUnreadableMatrixFileIsRefused)
{
  const std::string folder = Absolute("analyze_bad_mat");
  fs::create_directories(folder);
  const std::string pair = std::string(VREX_IMAGE_FILE_CORPUS_DIR) + "/analyze_plain/analyze_plain";
  const struct
  {
    const char* name;
    std::string bytes;
    const char* refusal;
  } cases[] = {
    { "text", "not a MATLAB file at all, but text", "cannot be read (a MATLAB 4 or 5 file)" },
    { "other_matrix", std::string("\0\0\0\0\1\0\0\0\1\0\0\0\0\0\0\0\2\0\0\0X\0", 22) + std::string(8, '\0'),
      "holds no 4 x 4 matrix \"mat\" or \"M\"" },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string stem = folder + "/" + c.name;
    fs::copy_file(pair + ".hdr", stem + ".hdr", fs::copy_options::overwrite_existing);
    fs::copy_file(pair + ".img", stem + ".img", fs::copy_options::overwrite_existing);
    std::ofstream(stem + ".mat", std::ios::binary) << c.bytes;
    const Loaded loaded = Load(stem + ".hdr");
    EXPECT_TRUE(loaded.image.IsNull());
    EXPECT_NE(std::string::npos, loaded.refusal.find(stem + ".mat")) << loaded.refusal;
    EXPECT_NE(std::string::npos, loaded.refusal.find(c.refusal)) << loaded.refusal;
  }
}

// ---- damaged NIfTI-2 headers (540 bytes), refused by the rules of NIfTI-1 ----

// A sound NIfTI-2 file by nibabel (4x3x2 int16, qform and sform); with
// "pair", a pair by nibabel.
const char* const Nifti2Script = R"(
import sys, numpy, nibabel
data = (numpy.arange(24, dtype=numpy.int16) * 5 - 40).reshape((4, 3, 2), order='F')
affine = numpy.array([[-1.5, 0, 0, 10.0], [0, 2.0, 0, -5.0], [0, 0, 2.5, 3.0], [0, 0, 0, 1]])
kind = nibabel.Nifti2Pair if sys.argv[2] == 'pair' else nibabel.Nifti2Image
image = kind(data, affine)
image.set_qform(affine, code=1)
image.set_sform(affine, code=2)
image.to_filename(sys.argv[1])
)";

// Bytes written over the header at an offset.
struct Patch
{
  std::size_t at;
  std::vector<unsigned char> bytes;
};

// One damage: its patches, and what the refusal names.
struct Nifti2Damage
{
  const char* name;
  std::vector<Patch> patches;
  const char* damage;
};

template <typename T>
std::vector<unsigned char> BytesOf(T value)
{
  std::vector<unsigned char> bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

TEST(vrexImageFileFindings, DamagedNifti2HeadersAreRefusedNamingTheirDamage)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<unsigned char> noCode = BytesOf<std::int32_t>(0);
  const Nifti2Damage damages[] = {
    { "axes_0", { { 16, BytesOf<std::int64_t>(0) } }, "Its number of axes (dim[0]) is 0, not 1 to 7" },
    { "axes_8", { { 16, BytesOf<std::int64_t>(8) } }, "Its number of axes (dim[0]) is 8, not 1 to 7" },
    { "size_negative", { { 32, BytesOf<std::int64_t>(-1) } }, "Its size dim[2] is -1" },
    { "size_beyond_axes", { { 48, BytesOf<std::int64_t>(2) } }, "Its size dim[4] is 2, beyond its 3 axes" },
    { "size_beyond_data", { { 24, BytesOf<std::int64_t>(400) } }, "bytes of image data, the file holds 48" },
    { "pixdim_nan", { { 112, BytesOf(nan) } }, "Its header field pixdim[1] is nan" },
    { "srow_inf", { { 400, BytesOf(inf) } }, "Its header field srow_x..srow_z[0] is inf" },
    { "qoffset_huge", { { 384, BytesOf(1.0e300) } }, "Its header field quatern_b..qoffset_z[4] is 1e+300" },
    { "magic_of_pair", { { 4, { 'n', 'i', '2', 0 } } }, "Its magic is \"ni2\", not the \"n+2\" of a NIfTI-2 single file" },
    { "magic_of_nifti1", { { 4, { 'n', '+', '1', 0 } } }, "Its magic is \"n+1\", not the \"n+2\"" },
    { "line_ends_converted", { { 8, { '\n', '\n', 0x1a, '\n' } } }, "its line ends were converted" },
    { "offset_in_header", { { 168, BytesOf<std::int64_t>(540) } }, "(vox_offset 540) lies within its header" },
    { "offset_negative", { { 168, BytesOf<std::int64_t>(-8) } }, "(vox_offset -8) lies within its header" },
    { "intercept_nan", { { 176, BytesOf(2.0) }, { 184, BytesOf(nan) } }, "Its scl_inter is nan beside the scl_slope 2" },
    { "colour", { { 12, { 128, 0 } } }, "Its NIfTI-2 data type 128 is not one this reader reads" },
    { "quaternion_too_long", { { 352, BytesOf(0.9) }, { 360, BytesOf(0.9) }, { 348, noCode } },
      "Its quaternion (quatern_b..quatern_d) is longer than 1" },
    { "sform_sheared", { { 408, BytesOf(0.9) } }, "Its sform (srow_x..srow_z) is sheared" },
  };
  const std::string base = Absolute("nifti2_base.nii");
  const vrex::testing::ProgramRun run = vrex::testing::RunPython(Nifti2Script, { base, "single" });
  ASSERT_EQ(0, run.exitCode) << run.err;
  std::ifstream in(base, std::ios::binary);
  const std::vector<char> sound((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(sound.size(), 544u);
  ASSERT_TRUE(Load(base).image.IsNotNull());
  for (const Nifti2Damage& damage : damages)
  {
    SCOPED_TRACE(damage.name);
    std::vector<char> bytes = sound;
    for (const Patch& patch : damage.patches)
      std::memcpy(bytes.data() + patch.at, patch.bytes.data(), patch.bytes.size());
    const std::string path = Absolute(std::string("nifti2_") + damage.name + ".nii");
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const Loaded loaded = Load(path);
    EXPECT_TRUE(loaded.image.IsNull());
    EXPECT_NE(std::string::npos, loaded.refusal.find(path)) << loaded.refusal;
    EXPECT_NE(std::string::npos, loaded.refusal.find(damage.damage)) << loaded.refusal;
  }
  // The header of a pair with the magic of a single file.
  const std::string pair = Absolute("nifti2_pair_magic.hdr");
  const vrex::testing::ProgramRun pairRun = vrex::testing::RunPython(Nifti2Script, { pair, "pair" });
  ASSERT_EQ(0, pairRun.exitCode) << pairRun.err;
  ASSERT_TRUE(Load(pair).image.IsNotNull());
  {
    std::fstream header(pair, std::ios::in | std::ios::out | std::ios::binary);
    header.seekp(4);
    header.write("n+2", 4);
  }
  const Loaded loaded = Load(pair);
  EXPECT_TRUE(loaded.image.IsNull());
  EXPECT_NE(std::string::npos, loaded.refusal.find("Its magic is \"n+2\", not the \"ni2\" of a NIfTI-2 pair's header"))
    << loaded.refusal;
}

// ---- VTK's ASCII colour scalars: unsigned char, as VTK's reader gives them ----

TEST(vrexImageFileFindings, VtkAsciiColourScalarsOpenAsVtksReaderReadsThem)
{
  const std::string path = Absolute("colour_scalars.vtk");
  {
    std::ofstream out(path, std::ios::binary);
    out << "# vtk DataFile Version 3.0\ncolours\nASCII\nDATASET STRUCTURED_POINTS\nDIMENSIONS 3 2 1\n"
           "SPACING 1 1 1\nORIGIN 0 0 0\nPOINT_DATA 6\nCOLOR_SCALARS colours 3\n";
    const double numbers[] = { 0, 0.5, 1, 0.25, 0.75, 0.1, 0.999, 0.002, 0.33333, 0.66667, 0.2, 0.8,
                               1, 1, 0, 0.0039, 0.5019608, 0.7 };
    for (double number : numbers)
      out << number << " ";
    out << "\n";
  }
  vtkNew<vtkStructuredPointsReader> reader;
  reader->SetFileName(path.c_str());
  reader->Update();
  vtkDataArray* scalars = reader->GetOutput()->GetPointData()->GetScalars();
  ASSERT_NE(nullptr, scalars);
  ASSERT_EQ(VTK_UNSIGNED_CHAR, scalars->GetDataType());
  std::vector<double> expected;
  for (vtkIdType t = 0; t < scalars->GetNumberOfTuples(); ++t)
    for (int c = 0; c < scalars->GetNumberOfComponents(); ++c)
      expected.push_back(scalars->GetComponent(t, c));
  const Loaded loaded = Load(path);
  ASSERT_TRUE(loaded.image.IsNotNull()) << loaded.refusal;
  EXPECT_EQ(itk::IOComponentEnum::UCHAR, loaded.image->GetPixelType(0).GetComponentType());
  EXPECT_EQ(expected, vrex::testing::ImageAsReference(loaded.image, 2).values);

  // A number beyond 0 to 1 is no colour scalar.
  std::string text = vrex::testing::ReadBytes(path);
  text.replace(text.find(" 0.7 "), 5, " 1.7 ");
  std::ofstream(path, std::ios::binary) << text;
  const Loaded refused = Load(path);
  EXPECT_TRUE(refused.image.IsNull());
  EXPECT_NE(std::string::npos, refused.refusal.find("outside the 0 to 1 of colour scalars")) << refused.refusal;
}
} // namespace
