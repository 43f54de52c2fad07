// NIfTI-1 and Analyze 7.5 files that nibabel writes, one for each header field
// that changes where or how the values are stored (file form, data offset,
// byte order, data type, slope and intercept, dimension, time unit), open
// through vrex::IOUtil::Load with the values and geometry (time axis in
// milliseconds included) that ITK 5.2's plain reader and nibabel give, bit
// for bit; files neither can give the platform are refused by name.

#include "vrexException.h"
#include "vrexIOUtil.h"
#include "vrexImage.h"
#include "vrexImageAsReference.h"
#include "vrexReferenceReaders.h"
#include "vrexTestFiles.h"

#include <vrexPythonTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using vrex::testing::ReferenceImage;

// Which readers the platform's image is compared with.
enum class Reference
{
  // ITK's plain read and nibabel agree, and so must the platform.
  Both,
  // ITK only: nibabel's get_fdata() cannot give these values (colours;
  // complex numbers, of which it keeps the real part alone, where ITK
  // keeps both parts as two components, as the file stores them).
  Itk,
  // nibabel only, where ITK 5.2 departs from the NIfTI-1 standard: a
  // scl_slope of 0 or one not finite means "no scaling" (nifti1.h), but
  // ITK's reader adds scl_inter; and NaN and inf values are stored values,
  // which ITK's NIfTI library turns into 0 when it scales.
  Nibabel,
  // Refused, naming the file: a single file's data offset within its header
  // (nibabel refuses it too; niftilib reads from elsewhere), a single file
  // with the magic of a pair's header (niftilib then reads its data from its
  // byte 0, the header itself), a fifth axis, a fourth axis that is no time,
  // a slope that scales by NIfTI-1 but that ITK's reader takes for none
  // (below double's epsilon).
  Refused
};

const double NaN = std::numeric_limits<double>::quiet_NaN();

struct NiftiRow
{
  const char* name;
  // ".nii", ".nii.gz", ".hdr" (a pair), ".img.gz" (a pair whose image file
  // is compressed, opened by its plain header; nibabel reads it by its
  // compressed header beside) or ".analyze" (an Analyze 7.5 pair).
  const char* form;
  // numpy's name of the stored type, or "RGB24", "RGBA32".
  const char* type;
  char byteOrder;
  // vox_offset; 0 leaves nibabel's.
  int offset;
  double slope;
  double intercept;
  const char* shape;
  // The time unit of xyzt_units as nibabel names it, and the time step in it.
  const char* timeUnit;
  double step;
  Reference reference;
};

// clang-format off
const NiftiRow NiftiRows[] = {
  // name                 form        type        order offset slope  inter  shape        unit       step  reference
  { "u8_single",          ".nii",     "uint8",    '<',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "i8_single",          ".nii",     "int8",     '<',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "i16_single",         ".nii",     "int16",    '<',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "i16_single_big",     ".nii",     "int16",    '>',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "u16_single_big",     ".nii",     "uint16",   '>',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "i32_single",         ".nii",     "int32",    '<',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "u32_single_big",     ".nii",     "uint32",   '>',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "i64_single",         ".nii",     "int64",    '<',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "u64_single_big",     ".nii",     "uint64",   '>',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "f32_single",         ".nii",     "float32",  '<',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "f64_single_big",     ".nii",     "float64",  '>',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "rgb24_single",       ".nii",     "RGB24",    '<',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Itk },
  { "rgba32_single",      ".nii",     "RGBA32",   '<',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Itk },
  { "c64_single",         ".nii",     "complex64",'<',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Itk },
  { "i16_gz",             ".nii.gz",  "int16",    '<',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "f64_gz_big",         ".nii.gz",  "float64",  '>',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "i16_single_off480",  ".nii",     "int16",    '<',  480,   1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "i16_gz_off480_big",  ".nii.gz",  "int16",    '>',  480,   1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "i16_single_off200",  ".nii",     "int16",    '<',  200,   1,     0,     "4x3x2",     "unknown", 1,    Reference::Refused },
  { "i16_single_pairmagic",".nii",    "int16",    '<',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Refused },
  { "i16_pair",           ".hdr",     "int16",    '<',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "i16_pair_off32",     ".hdr",     "int16",    '<',  32,    1,     0,     "2x3x4",     "unknown", 1,    Reference::Both },
  { "f32_pair_off64_big", ".hdr",     "float32",  '>',  64,    1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "u8_pair_imggz",      ".img.gz",  "uint8",    '<',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "i16_pair_imggz_off32",".img.gz", "int16",    '>',  32,    1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "i16_analyze",        ".analyze", "int16",    '<',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "u8_analyze_off32",   ".analyze", "uint8",    '>',  32,    1,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "i16_scaled",         ".nii",     "int16",    '<',  0,     0.5,   -3.25, "4x3x2",     "unknown", 1,    Reference::Both },
  { "u8_scaled_pair_big", ".hdr",     "uint8",    '>',  0,     2,     7,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "f64_scaled_gz",      ".nii.gz",  "float64",  '<',  0,     -1.5,  100,   "4x3x2",     "unknown", 1,    Reference::Both },
  { "u8_slope0_inter5",   ".nii",     "uint8",    '<',  0,     0,     5,     "4x3x2",     "unknown", 1,    Reference::Nibabel },
  { "i16_slopenan_inter5",".nii.gz",  "int16",    '<',  0,     NaN,   5,     "4x3x2",     "unknown", 1,    Reference::Nibabel },
  { "u8_slope0_inter0",   ".nii",     "uint8",    '<',  0,     0,     0,     "4x3x2",     "unknown", 1,    Reference::Both },
  { "f32_tiny_slope",     ".nii",     "float32",  '<',  0,     1e-20, 3,     "4x3x2",     "unknown", 1,    Reference::Refused },
  { "f32_nonfinite",      ".nii",     "float32",  '<',  0,     2,     1,     "4x3x2",     "unknown", 1,    Reference::Nibabel },
  { "i16_2d",             ".nii",     "int16",    '<',  0,     1,     0,     "5x4",       "unknown", 1,    Reference::Both },
  { "i16_4d_sec",         ".nii",     "int16",    '<',  0,     1,     0,     "3x2x2x4",   "sec",     5,    Reference::Both },
  { "i16_4d_msec_big",    ".nii.gz",  "int16",    '>',  0,     1,     0,     "3x2x2x4",   "msec",    250,  Reference::Both },
  { "f32_4d_usec",        ".hdr",     "float32",  '<',  0,     1,     0,     "3x2x2x4",   "usec",    2500, Reference::Both },
  { "i16_4d_unknown",     ".nii",     "int16",    '<',  0,     1,     0,     "3x2x2x4",   "unknown", 2,    Reference::Both },
  { "i16_5d_trailing1",   ".nii",     "int16",    '<',  0,     1,     0,     "3x2x2x4x1", "sec",     3,    Reference::Both },
  { "i16_5d",             ".nii",     "int16",    '<',  0,     1,     0,     "3x2x2x1x3", "sec",     1,    Reference::Refused },
  { "i16_4d_hz",          ".nii",     "int16",    '<',  0,     1,     0,     "3x2x2x4",   "hz",      100,  Reference::Refused },
  { "c128_single_big",    ".nii",     "complex128",'>',  0,     1,     0,     "4x3x2",     "unknown", 1,    Reference::Itk },
};
// clang-format on

// Writes every row's file into the folder with nibabel: values spanning the
// type's range (both ends included), written by nibabel in the row's form and
// byte order; slope and intercept are then set in the header's bytes, so that
// nibabel's own choice of scaling does not change them. Prints "name path".
const char* const WriteScript = R"(
import gzip, os, shutil, struct, sys, numpy, nibabel
folder = sys.argv[1]
for row in sys.argv[2:]:
    name, form, kind, order, offset, slope, inter, shape, unit, step = row.split('|')
    shape = tuple(int(n) for n in shape.split('x'))
    count = int(numpy.prod(shape))
    if kind in ('RGB24', 'RGBA32'):
        fields = 'RGB' if kind == 'RGB24' else 'RGBA'
        dtype = numpy.dtype([(c, 'u1') for c in fields])
        values = numpy.zeros(count, dtype=dtype)
        for i, c in enumerate(fields):
            values[c] = (numpy.arange(count) * (37 + i * 11) + i) % 256
    elif kind.startswith('complex'):
        values = (numpy.arange(count) - 7.5 + 1j * (numpy.arange(count) * 0.25 - 2)).astype(kind)
    elif kind.startswith('float'):
        values = (numpy.linspace(-1000.0, 1000.0, count) + 1.0 / 3.0).astype(kind)
        if name == 'f32_nonfinite':
            values[1], values[2], values[3] = numpy.nan, numpy.inf, -numpy.inf
    else:
        info = numpy.iinfo(kind)
        values = numpy.array([info.min + (int(info.max) - int(info.min)) * k // (count - 1) for k in range(count)],
                             dtype=kind)
    data = values.reshape(shape, order='F')
    pair = form in ('.hdr', '.img.gz')
    if form == '.analyze':
        header = nibabel.AnalyzeHeader(endianness=order)
        image_class = nibabel.AnalyzeImage
    else:
        header = (nibabel.nifti1.Nifti1PairHeader if pair else nibabel.Nifti1Header)(endianness=order)
        image_class = nibabel.Nifti1Pair if pair else nibabel.Nifti1Image
    header.set_data_dtype(data.dtype)
    image = image_class(data, numpy.diag([1.5, 2.0, 2.5, 1.0]), header)
    image.header.set_data_dtype(data.dtype)
    if form != '.analyze':
        image.header.set_xyzt_units('mm', unit)
    if len(shape) > 3:
        zooms = list(image.header.get_zooms())
        zooms[3] = float(step)
        image.header.set_zooms(zooms)
    # nibabel writes no single file whose data begins within its header: that
    # offset is set in the header's bytes below.
    within_header = form in ('.nii', '.nii.gz') and 0 < int(offset) < 352
    if int(offset) and not within_header:
        image.header.set_data_offset(int(offset))
    stem = os.path.join(folder, 'nifti_' + name)
    suffix = {'.nii': '.nii', '.nii.gz': '.nii.gz', '.hdr': '.hdr', '.img.gz': '.img.gz', '.analyze': '.hdr'}[form]
    written = stem + ('.nii' if form == '.nii.gz' else suffix)
    image.to_filename(written)
    if form == '.img.gz':
        with gzip.open(stem + '.hdr.gz', 'rb') as packed, open(stem + '.hdr', 'wb') as plain:
            shutil.copyfileobj(packed, plain)
    header_file = stem + ('.nii' if form in ('.nii', '.nii.gz') else '.hdr')
    if form != '.analyze':
        with open(header_file, 'r+b') as f:
            f.seek(112)
            f.write(struct.pack(order + 'ff', float(slope), float(inter)))
            if within_header:
                f.seek(108)
                f.write(struct.pack(order + 'f', float(offset)))
            if name.endswith('_pairmagic'):
                f.seek(344)
                f.write(b'ni1\0')
    if form == '.nii.gz':
        with open(written, 'rb') as plain, gzip.open(stem + '.nii.gz', 'wb') as packed:
            shutil.copyfileobj(plain, packed)
        os.remove(written)
    print(name, stem + ('.nii.gz' if form == '.nii.gz' else '.nii' if form == '.nii' else '.hdr'))
)";

std::string Text(double value)
{
  std::ostringstream text;
  text.precision(17);
  text << value;
  return text.str();
}

// The milliseconds of one unit of a row's time axis.
double Milliseconds(const std::string& unit)
{
  return unit == "msec" ? 1.0 : unit == "usec" ? 0.001 : 1000.0;
}

// The reference with its time axis in milliseconds.
ReferenceImage InMilliseconds(ReferenceImage reference, const std::string& unit)
{
  for (std::vector<double>* numbers : { &reference.spacing, &reference.origin })
    if (numbers->size() > 3)
      (*numbers)[3] *= Milliseconds(unit);
  return reference;
}

class ImageDifferentialNifti : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    std::vector<std::string> arguments = { vrex::testing::Absolute("") };
    for (const NiftiRow& row : NiftiRows)
      arguments.push_back(std::string(row.name) + "|" + row.form + "|" + row.type + "|" + row.byteOrder + "|" +
                          std::to_string(row.offset) + "|" + Text(row.slope) + "|" + Text(row.intercept) + "|" +
                          row.shape + "|" + row.timeUnit + "|" + Text(row.step));
    const vrex::testing::ProgramRun run = vrex::testing::RunPython(WriteScript, arguments);
    ASSERT_EQ(0, run.exitCode) << run.err;
    std::istringstream lines(run.out);
    for (std::string name, path; lines >> name >> path;)
      Paths()[name] = path;
  }

  static std::map<std::string, std::string>& Paths()
  {
    static std::map<std::string, std::string> paths;
    return paths;
  }
};

TEST_F(ImageDifferentialNifti, EveryRowOpensWithTheReferenceValuesAndGeometryOrIsRefusedByName)
{
  ASSERT_EQ(std::size(NiftiRows), Paths().size());
  std::vector<std::string> paths, nibabelPaths;
  for (const NiftiRow& row : NiftiRows)
  {
    paths.push_back(Paths()[row.name]);
    // nibabel takes a compressed image file with its compressed header only.
    const bool compressedImage = std::string(row.form) == ".img.gz";
    nibabelPaths.push_back(compressedImage ? paths.back().substr(0, paths.back().size() - 4) + ".img.gz" : paths.back());
  }
  const std::vector<ReferenceImage> nibabel = vrex::testing::ReadWithNibabelReference(nibabelPaths);
  for (std::size_t i = 0; i < std::size(NiftiRows); ++i)
  {
    const NiftiRow& row = NiftiRows[i];
    const std::string& path = paths[i];
    SCOPED_TRACE(std::string(row.name) + " " + path);
    const ReferenceImage itk = InMilliseconds(vrex::testing::ReadWithPlainItk(path), row.timeUnit);
    vrex::Image::Pointer image;
    std::string refusal;
    try
    {
      image = dynamic_cast<vrex::Image*>(vrex::IOUtil::Load(path).at(0).GetPointer());
    }
    catch (const vrex::Exception& e)
    {
      refusal = e.what();
    }
    if (row.reference == Reference::Refused)
    {
      EXPECT_TRUE(image.IsNull());
      EXPECT_NE(std::string::npos, refusal.find(path)) << refusal;
      continue;
    }
    ASSERT_TRUE(image.IsNotNull()) << refusal;
    const ReferenceImage ours = vrex::testing::ImageAsReference(image, itk.read ? itk.size.size() : 3);
    if (row.reference != Reference::Nibabel)
    {
      ASSERT_TRUE(itk.read) << itk.error;
      // ITK 5.2 puts an Analyze pair's voxel 0 at 0 with unmirrored axes,
      // where the reader gives nibabel's geometry (vrexImageFileFindingsTest
      // compares it with nibabel's affine): the values and voxel sizes are
      // ITK's.
      ReferenceImage itkValues = itk;
      if (std::string(row.form) == ".analyze")
      {
        itkValues.origin.clear();
        itkValues.direction.clear();
      }
      EXPECT_EQ("", vrex::testing::FirstDifference(ours, itkValues)) << "against ITK";
    }
    if (row.reference != Reference::Itk)
    {
      ASSERT_TRUE(nibabel[i].read) << nibabel[i].error;
      EXPECT_EQ("", vrex::testing::FirstDifference(ours, InMilliseconds(nibabel[i], nibabel[i].timeUnit)))
        << "against nibabel";
    }
    if (row.reference == Reference::Nibabel)
      EXPECT_NE("", vrex::testing::FirstDifference(itk, nibabel[i])) << "ITK agrees with nibabel now";
  }
}

// A 4D image the platform writes keeps its time axis: nibabel reads its step
// in the unit the file names, and the platform reads back the same steps.
TEST_F(ImageDifferentialNifti, WrittenTimeAxisReadsBackInItsUnit)
{
  vrex::Image::Pointer image = dynamic_cast<vrex::Image*>(vrex::IOUtil::Load(Paths()["i16_4d_sec"]).at(0).GetPointer());
  ASSERT_TRUE(image.IsNotNull());
  ASSERT_DOUBLE_EQ(5000.0, image->GetTimeGeometry()->GetMaximumTimePoint(0));
  for (const char* extension : { ".nii", ".nii.gz" })
  {
    SCOPED_TRACE(extension);
    const std::string path = vrex::testing::Absolute(std::string("written_4d") + extension);
    vrex::IOUtil::Save(image, path);
    const ReferenceImage nibabel = vrex::testing::ReadWithNibabelReference(path);
    ASSERT_TRUE(nibabel.read) << nibabel.error;
    ASSERT_EQ(4u, nibabel.spacing.size());
    EXPECT_DOUBLE_EQ(5000.0, nibabel.spacing[3] * Milliseconds(nibabel.timeUnit)) << nibabel.timeUnit;
    vrex::Image::Pointer back = dynamic_cast<vrex::Image*>(vrex::IOUtil::Load(path).at(0).GetPointer());
    ASSERT_TRUE(back.IsNotNull());
    for (vrex::TimeStepType t = 0; t < 4; ++t)
    {
      EXPECT_DOUBLE_EQ(5000.0 * t, back->GetTimeGeometry()->GetMinimumTimePoint(t));
      EXPECT_DOUBLE_EQ(5000.0 * (t + 1), back->GetTimeGeometry()->GetMaximumTimePoint(t));
    }
  }
}

// A pair named by its bare file name, from its own folder, opens.
TEST_F(ImageDifferentialNifti, PairNamedWithoutAFolderOpens)
{
  const fs::path header = Paths()["i16_pair_off32"];
  const fs::path before = fs::current_path();
  fs::current_path(header.parent_path());
  std::string problem;
  try
  {
    const auto loaded = vrex::IOUtil::Load(header.filename().string());
    const auto* image = dynamic_cast<const vrex::Image*>(loaded.at(0).GetPointer());
    if (!image)
      problem = "no image";
    else
      problem = vrex::testing::FirstDifference(vrex::testing::ImageAsReference(image, 3),
                                               vrex::testing::ReadWithPlainItk(header.filename().string()));
  }
  catch (const vrex::Exception& e)
  {
    problem = e.what();
  }
  fs::current_path(before);
  EXPECT_EQ("", problem);
}
} // namespace
