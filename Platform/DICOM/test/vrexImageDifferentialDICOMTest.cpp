// The DICOM reader against independent readers, file by file: a table of
// small files that python's pydicom writes at test time (natively encoded:
// each transfer syntax's byte order and VR kind, each photometric
// interpretation, signed and unsigned, bits stored below bits allocated,
// rescale slope and intercept, several frames), and copies of them that
// GDCM's gdcmconv compresses (RLE, JPEG baseline, extended and lossless,
// JPEG-LS lossless and near-lossless, JPEG 2000 reversible and
// irreversible). What vrex::IOUtil::Load gives (values, size, components,
// spacing, origin, direction) is compared bit for bit with ITK 5.2's plain
// read of the file (GDCMImageIO, in a child process) and with pydicom's
// values (in the modality's units, colours as RGB) of the file itself or, for a lossless
// compression that pydicom's own decoders (native, deflated, RLE) cannot
// decode, of the native file it was made from; lossy codecs are compared
// with ITK alone. Where the readers disagree, the table says which one the
// DICOM standard supports and why. Then the files a differential fuzz
// campaign found (fuzz/corpus/findings) and files that outside encoders
// make (gdcmconv's and DCMTK's deflated multi-frame files, a CT series of
// mixed rescales): each reads with pydicom's values or is refused by name.
#include "vrexDICOMMimeType.h"
#include "vrexDICOMReaderService.h"
#include "vrexDICOMReferenceImage.h"

#include <vrexReferenceProcess.h>
#include <vrexReferenceReaders.h>
#include <vrexPythonTestSupport.h>

#include <vrexIOUtil.h>
#include <vrexImage.h>
#include <vrexPreferenceListReaderOptionsFunctor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using vrex::testing::ReferenceImage;

// Writes the natively encoded DICOM file sys.argv[1] that the words of
// sys.argv[2:] describe ("bits=16 stored=12 signed=1 syntax=big ...").
const char* const WriteNativeFile = R"(
import sys, zlib, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import (ExplicitVRLittleEndian, ImplicitVRLittleEndian, ExplicitVRBigEndian,
                         DeflatedExplicitVRLittleEndian)
o = dict(word.split('=') for word in sys.argv[2:])
photometric = o.get('photometric', 'MONOCHROME2').replace('PALETTE_COLOR', 'PALETTE COLOR')
bits = int(o.get('bits', 16)); stored = int(o.get('stored', bits)); signed = int(o.get('signed', 0))
samples = int(o.get('samples', 1)); frames = int(o.get('frames', 1)); planar = int(o.get('planar', 0))
rows, columns = int(o.get('rows', 6)), int(o.get('columns', 5))
syntax = {'explicit': ExplicitVRLittleEndian, 'implicit': ImplicitVRLittleEndian, 'big': ExplicitVRBigEndian,
          'deflate': DeflatedExplicitVRLittleEndian}[o.get('syntax', 'explicit')]
i = np.arange(frames * rows * columns * samples, dtype=np.int64)
# Values over the whole range of the stored bits, in no order a codec likes.
v = (i * 7919 + 13 * (i // 7)) % (1 << stored)
if signed:
    v = v - (1 << (stored - 1))
raw = np.where(v < 0, v + (1 << bits), v) if signed else v
if 'garbage' in o:
    raw = raw | (((i % 3) << stored) & ((1 << bits) - 1))
pixels = raw.astype({8: np.uint8, 16: np.uint16, 32: np.uint32}[bits])
if samples == 3 and planar == 1:
    pixels = pixels.reshape(frames, rows * columns, 3).transpose(0, 2, 1).copy()
meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.4'
meta.MediaStorageSOPInstanceUID = '1.2.826.0.1.3680043.2.1125.97.' + str(zlib.crc32(sys.argv[1].encode()))
meta.TransferSyntaxUID = syntax
ds = Dataset()
ds.file_meta = meta
ds.is_little_endian = syntax != ExplicitVRBigEndian
ds.is_implicit_VR = syntax == ImplicitVRLittleEndian
ds.SOPClassUID = meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
ds.SeriesInstanceUID = meta.MediaStorageSOPInstanceUID + '.1'
ds.StudyInstanceUID = meta.MediaStorageSOPInstanceUID + '.2'
ds.Modality = 'MR'
ds.PatientName = 'Test^Table'
ds.Rows, ds.Columns = rows, columns
ds.SamplesPerPixel = samples
ds.PhotometricInterpretation = photometric
if samples > 1:
    ds.PlanarConfiguration = planar
ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = bits, stored, stored - 1, signed
ds.PixelSpacing = [0.75, 0.5]
ds.ImagePositionPatient = [-10.5, 20.25, 3.0]
ds.ImageOrientationPatient = ['1', '0', '0', '0', '1', '0'] if 'orientation' in o else [1, 0, 0, 0, 1, 0]
if frames > 1:
    ds.NumberOfFrames = frames
if 'slope' in o or 'intercept' in o:
    ds.RescaleSlope = o.get('slope', '1')
    ds.RescaleIntercept = o.get('intercept', '0')
    ds.RescaleType = 'US'
if photometric == 'PALETTE COLOR':
    entries = 256
    for colour, k in (('Red', 1), ('Green', 5), ('Blue', 11)):
        lut = (np.arange(entries) * 771 * k) % 65536
        setattr(ds, colour + 'PaletteColorLookupTableDescriptor', [entries, 0, 16])
        setattr(ds, colour + 'PaletteColorLookupTableData', lut.astype('<u2').tobytes())
data = pixels.astype(pixels.dtype.newbyteorder('>' if syntax == ExplicitVRBigEndian else '<')).tobytes()
ds.PixelData = data + (b'\0' if len(data) % 2 else b'')
ds['PixelData'].VR = 'OB' if bits == 8 else 'OW'
if 'nosamples' in o:
    del ds.SamplesPerPixel
ds.save_as(sys.argv[1], write_like_original=False)
if 'orientation' in o:
    # A damaged value of the same length in place of the written one.
    with open(sys.argv[1], 'rb') as f:
        written = f.read()
    given = o['orientation'].replace('/', '\\').encode().ljust(12)
    with open(sys.argv[1], 'wb') as f:
        f.write(written.replace(b'1\\0\\0\\0\\1\\0 ', given, 1))
)";

// Which pydicom read a row's values are compared with.
enum class Pydicom
{
  OfFile,   // the file itself
  OfSource, // the native file it was compressed from (a lossless codec pydicom's own decoders cannot decode)
  Refuses,  // pydicom's own decoders cannot decode the file (nor is its codec lossless): ITK alone
};

struct Row
{
  const char* name;
  const char* source;    // the native file, as WriteNativeFile's words
  const char* gdcmconv;  // its compression ("" none)
  const char* syntax;    // the transfer syntax of the file read
  Pydicom pydicom;
  // Where a reader's values are not the standard's, the reason (the reader
  // is then expected to differ from the DICOM reader): nullptr where it
  // agrees.
  const char* itkDiffers;
  const char* pydicomDiffers;
};

std::ostream& operator<<(std::ostream& out, const Row& row)
{
  return out << row.name;
}

// clang-format off
const Row Rows[] = {
  // name                      source                                       gdcmconv   syntax                     pydicom
  { "ExplicitLittleU16Of12",   "bits=16 stored=12",                          "",        "1.2.840.10008.1.2.1",     Pydicom::OfFile, nullptr, nullptr },
  { "ImplicitLittleS16",       "bits=16 signed=1 syntax=implicit",           "",        "1.2.840.10008.1.2",       Pydicom::OfFile, nullptr, nullptr },
  { "ExplicitBigU16",          "bits=16 syntax=big",                         "",        "1.2.840.10008.1.2.2",     Pydicom::OfFile, nullptr, nullptr },
  { "ExplicitBigU32",          "bits=32 syntax=big",                         "",        "1.2.840.10008.1.2.2",     Pydicom::OfFile,
    // GDCM swaps big endian values of 32 bits in 16-bit words: the halves of
    // each value stay in big endian order. pydicom reads the values in the
    // byte order of the transfer syntax, as the standard has them.
    "GDCM swaps 32-bit big endian values in 16-bit words", nullptr },
  { "ExplicitBigS32",          "bits=32 signed=1 syntax=big",                "",        "1.2.840.10008.1.2.2",     Pydicom::OfFile,
    "GDCM swaps 32-bit big endian values in 16-bit words", nullptr },
  { "DeflatedU16",             "bits=16 syntax=deflate",                     "",        "1.2.840.10008.1.2.1.99",  Pydicom::OfFile, nullptr, nullptr },
  { "DeflatedThreeFrames",     "bits=16 frames=3 syntax=deflate",            "",        "1.2.840.10008.1.2.1.99",  Pydicom::OfFile, nullptr, nullptr },
  { "U8",                      "bits=8",                                     "",        "1.2.840.10008.1.2.1",     Pydicom::OfFile, nullptr, nullptr },
  { "U32",                     "bits=32",                                    "",        "1.2.840.10008.1.2.1",     Pydicom::OfFile, nullptr, nullptr },
  { "S16Of12SignExtended",     "bits=16 stored=12 signed=1",                 "",        "1.2.840.10008.1.2.1",     Pydicom::OfFile, nullptr, nullptr },
  { "U16Of12WithHighBitsSet",  "bits=16 stored=12 garbage=1",                "",        "1.2.840.10008.1.2.1",     Pydicom::OfFile, nullptr,
    // The bits above Bits Stored are no part of the value (PS3.5 8.1.1);
    // GDCM masks them off, pydicom 2.3 keeps them in unsigned data.
    "pydicom keeps the bits above Bits Stored" },
  { "Monochrome1",             "photometric=MONOCHROME1",                    "",        "1.2.840.10008.1.2.1",     Pydicom::OfFile,
    // MONOCHROME1 says how values are shown (the lowest white), not what
    // they are: the modality LUT applies to the stored values (PS3.3
    // C.7.6.3.1.2, C.11.1), which pydicom gives; ITK inverts them.
    "ITK inverts MONOCHROME1 values", nullptr },
  { "RescaledS16",             "bits=16 signed=1 slope=2 intercept=-1024",   "",        "1.2.840.10008.1.2.1",     Pydicom::OfFile, nullptr, nullptr },
  { "RescaledFractional",      "bits=16 slope=0.5 intercept=1.25",           "",        "1.2.840.10008.1.2.1",     Pydicom::OfFile, nullptr, nullptr },
  { "RgbInterleaved",          "photometric=RGB bits=8 samples=3",           "",        "1.2.840.10008.1.2.1",     Pydicom::OfFile, nullptr, nullptr },
  { "RgbPlanar",               "photometric=RGB bits=8 samples=3 planar=1",  "",        "1.2.840.10008.1.2.1",     Pydicom::OfFile, nullptr, nullptr },
  { "Rgb16",                   "photometric=RGB bits=16 samples=3",          "",        "1.2.840.10008.1.2.1",     Pydicom::OfFile, nullptr, nullptr },
  { "ExplicitBigRgb16",        "photometric=RGB bits=16 samples=3 syntax=big", "",      "1.2.840.10008.1.2.2",     Pydicom::OfFile, nullptr, nullptr },
  { "RgbTwoFrames",            "photometric=RGB bits=8 samples=3 frames=2",  "",        "1.2.840.10008.1.2.1",     Pydicom::OfFile, nullptr, nullptr },
  { "YbrFull",                 "photometric=YBR_FULL bits=8 samples=3",      "",        "1.2.840.10008.1.2.1",     Pydicom::OfFile, nullptr, nullptr },
  { "PaletteColor",            "photometric=PALETTE_COLOR bits=8",           "",        "1.2.840.10008.1.2.1",     Pydicom::OfFile,
    // The palette's entries have 16 bits (their descriptor says so,
    // PS3.3 C.7.6.3.1.5): pydicom keeps them; ITK's GDCM image IO keeps
    // their upper 8 bits.
    "ITK keeps the upper 8 bits of 16-bit palette entries", nullptr },
  { "PaletteColorRle",         "photometric=PALETTE_COLOR bits=8",           "-R",      "1.2.840.10008.1.2.5",     Pydicom::OfFile,
    "ITK keeps the upper 8 bits of 16-bit palette entries", nullptr },
  { "ThreeFrames",             "bits=16 frames=3",                           "",        "1.2.840.10008.1.2.1",     Pydicom::OfFile, nullptr, nullptr },
  { "RleU16Of12",              "bits=16 stored=12",                          "-R",      "1.2.840.10008.1.2.5",     Pydicom::OfFile, nullptr, nullptr },
  { "RleS16",                  "bits=16 signed=1",                           "-R",      "1.2.840.10008.1.2.5",     Pydicom::OfFile, nullptr, nullptr },
  { "RleRgb",                  "photometric=RGB bits=8 samples=3",           "-R",      "1.2.840.10008.1.2.5",     Pydicom::OfFile, nullptr, nullptr },
  { "RleYbrFull",              "photometric=YBR_FULL bits=8 samples=3",      "-R",      "1.2.840.10008.1.2.5",     Pydicom::OfFile, nullptr, nullptr },
  { "RleThreeFrames",          "bits=16 frames=3",                           "-R",      "1.2.840.10008.1.2.5",     Pydicom::OfFile, nullptr, nullptr },
  { "JpegBaselineU8",          "bits=8 rows=64 columns=48",                  "-J -Y",   "1.2.840.10008.1.2.4.50",  Pydicom::Refuses, nullptr, nullptr },
  { "JpegBaselineRgb",         "photometric=RGB bits=8 samples=3 rows=64 columns=48", "-J -Y", "1.2.840.10008.1.2.4.50", Pydicom::Refuses, nullptr, nullptr },
  { "JpegExtendedU16Of12",     "bits=16 stored=12 rows=64 columns=48",       "-J -Y",   "1.2.840.10008.1.2.4.51",  Pydicom::Refuses, nullptr, nullptr },
  { "JpegLosslessU16Of12",     "bits=16 stored=12",                          "-J",      "1.2.840.10008.1.2.4.70",  Pydicom::OfSource, nullptr, nullptr },
  { "JpegLosslessS16",         "bits=16 signed=1",                           "-J",      "1.2.840.10008.1.2.4.70",  Pydicom::OfSource, nullptr, nullptr },
  { "JpegLosslessRgb",         "photometric=RGB bits=8 samples=3",           "-J",      "1.2.840.10008.1.2.4.70",  Pydicom::OfSource, nullptr, nullptr },
  { "JpegLosslessYbrFull",     "photometric=YBR_FULL bits=8 samples=3",      "-J",      "1.2.840.10008.1.2.4.70",  Pydicom::OfSource, nullptr, nullptr },
  { "JpegLsU16Of12",           "bits=16 stored=12",                          "-L",      "1.2.840.10008.1.2.4.80",  Pydicom::OfSource, nullptr, nullptr },
  { "JpegLsS16",               "bits=16 signed=1",                           "-L",      "1.2.840.10008.1.2.4.80",  Pydicom::OfSource, nullptr, nullptr },
  { "JpegLsRgb",               "photometric=RGB bits=8 samples=3",           "-L",      "1.2.840.10008.1.2.4.80",  Pydicom::OfSource, nullptr, nullptr },
  { "JpegLsThreeFrames",       "bits=16 frames=3",                           "-L",      "1.2.840.10008.1.2.4.80",  Pydicom::OfSource, nullptr, nullptr },
  { "JpegLsNearLossless",      "bits=16 stored=12",                          "-L -Y",   "1.2.840.10008.1.2.4.81",  Pydicom::Refuses, nullptr, nullptr },
  { "Jpeg2000U16Of12",         "bits=16 stored=12 rows=64 columns=48",       "-K",      "1.2.840.10008.1.2.4.90",  Pydicom::OfSource, nullptr, nullptr },
  { "Jpeg2000U8",              "bits=8 rows=64 columns=48",                  "-K",      "1.2.840.10008.1.2.4.90",  Pydicom::OfSource, nullptr, nullptr },
  { "Jpeg2000Rgb",             "photometric=RGB bits=8 samples=3 rows=64 columns=48", "-K", "1.2.840.10008.1.2.4.90", Pydicom::OfSource, nullptr, nullptr },
  { "Jpeg2000Irreversible",    "bits=16 stored=12 rows=64 columns=48",       "-K -Y --irreversible", "1.2.840.10008.1.2.4.91", Pydicom::Refuses, nullptr, nullptr },
};
// clang-format on

// A reader's size and geometry alone.
ReferenceImage GeometryOnly(ReferenceImage image)
{
  image.values.clear();
  image.components = 1;
  return image;
}

// A reader's values alone, without its geometry.
ReferenceImage ValuesOnly(ReferenceImage image)
{
  image.spacing.clear();
  image.origin.clear();
  image.direction.clear();
  return image;
}

// The words of a text, split at spaces.
std::vector<std::string> Words(const std::string& text)
{
  std::vector<std::string> words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;)
    words.push_back(word);
  return words;
}

// The transfer syntax and SOP class of the file, as pydicom reads them.
std::vector<std::string> UidsOf(const std::string& path)
{
  const auto run = vrex::testing::RunPython("import sys, pydicom\n"
                                            "ds = pydicom.dcmread(sys.argv[1], stop_before_pixels=True)\n"
                                            "print(ds.file_meta.TransferSyntaxUID, ds.SOPClassUID)",
                                            { path });
  return Words(run.out);
}

class DICOMDifferential : public ::testing::TestWithParam<Row>
{
};

TEST_P(DICOMDifferential, ReadsAsItkAndPydicomReadIt)
{
  const Row& row = GetParam();
  // A folder of its own: the files beside it would be read as its series.
  const std::string folder = std::string("differential/") + row.name;
  fs::create_directories(folder + "/source");
  const std::string source = folder + "/source/native.dcm";
  std::vector<std::string> words = Words(row.source);
  words.insert(words.begin(), source);
  const auto written = vrex::testing::RunPython(WriteNativeFile, words);
  ASSERT_EQ(0, written.exitCode) << written.err;
  std::string path = source;
  if (*row.gdcmconv)
  {
    path = folder + "/file.dcm";
    std::vector<std::string> arguments = Words(row.gdcmconv);
    arguments.insert(arguments.end(), { "-i", source, "-o", path });
    const auto converted = vrex::testing::RunProgram("/usr/bin/gdcmconv", arguments);
    ASSERT_EQ(0, converted.exitCode) << converted.out << converted.err;
  }
  const std::vector<std::string> uids = UidsOf(path);
  ASSERT_EQ(2u, uids.size());
  ASSERT_EQ(row.syntax, uids[0]);
  // gdcmconv makes a compressed multi-frame MR an Enhanced MR image, whose
  // pixel spacing belongs in its functional groups: GDCM, finding none
  // there, takes 1 mm; pydicom and the reader take the plain Pixel Spacing
  // (the reader's one rule for every kind of image). Its geometry is
  // otherwise ITK's alone.
  const bool enhanced = uids[1] == "1.2.840.10008.5.1.4.1.1.4.1";

  const vrex::PreferenceListReaderOptionsFunctor options({ vrex::DICOMReaderService::DESCRIPTION() }, { "" });
  std::vector<vrex::BaseData::Pointer> data;
  ASSERT_NO_THROW(data = vrex::IOUtil::Load(path, options));
  ASSERT_EQ(1u, data.size());
  const auto* image = dynamic_cast<const vrex::Image*>(data[0].GetPointer());
  ASSERT_TRUE(image);
  const ReferenceImage ours = vrex::dicomtest::AsReference(image);

  ReferenceImage itk = vrex::testing::ReadWithPlainItkInChild(path);
  ASSERT_TRUE(itk.read) << itk.error;
  ASSERT_EQ("GDCMImageIO", itk.reader);
  if (enhanced)
  {
    const ReferenceImage spacing = vrex::testing::ReadWithPydicom(source);
    ASSERT_TRUE(spacing.read) << spacing.error;
    ASSERT_GE(spacing.spacing.size(), 2u);
    ASSERT_GE(itk.spacing.size(), 2u);
    std::copy(spacing.spacing.begin(), spacing.spacing.begin() + 2, itk.spacing.begin());
  }
  // The geometry is ITK's in every row, the values where ITK's are the
  // standard's.
  EXPECT_EQ("", vrex::testing::FirstDifference(GeometryOnly(ours), GeometryOnly(itk))) << "geometry against ITK";
  const std::string fromItk = vrex::testing::FirstDifference(ours, itk);
  if (row.itkDiffers)
    EXPECT_NE("", fromItk) << row.itkDiffers;
  else
    EXPECT_EQ("", fromItk) << "against ITK";

  const ReferenceImage pydicom =
    vrex::testing::ReadWithPydicom(row.pydicom == Pydicom::OfSource ? source : path);
  if (row.pydicom == Pydicom::Refuses)
  {
    EXPECT_FALSE(pydicom.read) << "pydicom decodes it now: compare with it";
    return;
  }
  ASSERT_TRUE(pydicom.read) << pydicom.error;
  const std::string fromPydicom =
    vrex::testing::FirstDifference(enhanced ? ValuesOnly(ours) : ours, enhanced ? ValuesOnly(pydicom) : pydicom);
  if (row.pydicomDiffers)
    EXPECT_FALSE(fromPydicom.empty()) << row.pydicomDiffers;
  else
    EXPECT_EQ("", fromPydicom) << "against pydicom";
}

INSTANTIATE_TEST_SUITE_P(Table, DICOMDifferential, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

const char* const PydicomTestFiles = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

// The DICOM files (by the marker) of pydicom's test set, by name.
std::vector<std::string> PydicomTestFileNames()
{
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(PydicomTestFiles, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file() && vrex::DICOMMimeType::HasDICOMMarker(it->path().string()))
      names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Where the DICOM reader and pydicom part on a file of pydicom's test set,
// and why the reader's side is the standard's; the reader then has ITK's
// values, or refuses the file.
struct Parting
{
  const char* file;
  const char* why;
};
// GDCM 3.0 puts the byte segments of RLE pixels of several samples of more
// than 8 bits together in the wrong order: the reader refuses them.
const char* const RleSegmentOrder = "refused: GDCM decodes RLE colour pixels of 16 and 32 bits in the wrong order";
// clang-format off
const Parting Partings[] = {
  { "SC_rgb_rle_16bit.dcm",             RleSegmentOrder },
  { "SC_rgb_rle_16bit_2frame.dcm",      RleSegmentOrder },
  { "SC_rgb_rle_32bit.dcm",             RleSegmentOrder },
  { "SC_rgb_rle_32bit_2frame.dcm",      RleSegmentOrder },
};
// clang-format on

const char* PartingOf(const std::string& file)
{
  for (const Parting& parting : Partings)
    if (file == parting.file)
      return parting.why;
  return nullptr;
}

class PydicomTestFile : public ::testing::TestWithParam<std::string>
{
};

// Each file of pydicom's test set that the reader opens has pydicom's
// values (ITK's plain read's where pydicom cannot decode it); each it
// refuses is refused naming it, and pydicom cannot decode it either, unless
// the table above says why the reader parts from pydicom.
TEST_P(PydicomTestFile, ReadsAsPydicomOrIsRefusedAsByPydicom)
{
  const std::string name = GetParam();
  const std::string folder = "pydicom/" + name;
  fs::create_directories(folder);
  const std::string path = folder + "/" + name;
  fs::copy_file(std::string(PydicomTestFiles) + "/" + name, path, fs::copy_options::overwrite_existing);
  const ReferenceImage pydicom = vrex::testing::ReadWithPydicom(path);
  const char* parting = PartingOf(name);

  const vrex::PreferenceListReaderOptionsFunctor options({ vrex::DICOMReaderService::DESCRIPTION() }, { "" });
  std::vector<vrex::BaseData::Pointer> data;
  std::string refusal;
  try
  {
    data = vrex::IOUtil::Load(path, options);
  }
  catch (const vrex::Exception& e)
  {
    refusal = e.GetDescription();
  }
  if (!refusal.empty())
  {
    EXPECT_NE(std::string::npos, refusal.find(path)) << refusal;
    if (!parting)
      EXPECT_FALSE(pydicom.read) << "refused, but pydicom reads it: " << refusal;
    return;
  }
  ASSERT_EQ(1u, data.size());
  const auto* image = dynamic_cast<const vrex::Image*>(data[0].GetPointer());
  ASSERT_TRUE(image);
  const ReferenceImage ours = vrex::dicomtest::AsReference(image);
  if (parting)
    EXPECT_NE("", vrex::testing::FirstDifference(ValuesOnly(ours), ValuesOnly(pydicom))) << parting;
  if (parting || !pydicom.read)
  {
    ReferenceImage itk = vrex::testing::ReadWithPlainItkInChild(path);
    ASSERT_TRUE(itk.read) << "read, but neither pydicom (" << pydicom.error << ") nor ITK can: " << itk.error;
    // ITK keeps an RT dose's stored values; the reader's are in Gy.
    if (const vrex::BaseProperty::Pointer scaling = image->GetProperty("DICOM.3004.000E"))
      for (double& value : itk.values)
        value *= std::stod(scaling->GetValueAsString());
    EXPECT_EQ("", vrex::testing::FirstDifference(ValuesOnly(ours), ValuesOnly(itk))) << "against ITK";
    return;
  }
  EXPECT_EQ("", vrex::testing::FirstDifference(ValuesOnly(ours), ValuesOnly(pydicom))) << "against pydicom";
}

INSTANTIATE_TEST_SUITE_P(Pydicom, PydicomTestFile, ::testing::ValuesIn(PydicomTestFileNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });
} // namespace

namespace
{
// The DICOM reader's image of path (a file in a folder of its own), or the
// refusal's text.
struct Opened
{
  vrex::Image::Pointer image;
  std::string refusal;
};

Opened Open(const std::string& path, bool leaveOutUnreadable = false)
{
  Opened opened;
  try
  {
    vrex::DICOMReaderService reader;
    reader.SetInput(path);
    reader.SetOption(vrex::DICOMReaderService::LEAVE_OUT_UNREADABLE_FILES(), leaveOutUnreadable);
    const auto data = reader.Read();
    if (data.size() == 1)
      opened.image = dynamic_cast<vrex::Image*>(data[0].GetPointer());
  }
  catch (const vrex::Exception& e)
  {
    opened.refusal = e.GetDescription();
  }
  return opened;
}

std::string CopyAlone(const std::string& file, const std::string& folder)
{
  fs::create_directories(folder);
  const std::string copy = folder + "/" + fs::path(file).filename().string();
  fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
  return copy;
}

// A file of the differential fuzz campaign's findings: read with pydicom's
// values (refusal nullptr), or refused with a text naming the file and
// refusal.
struct Finding
{
  const char* file;
  const char* refusal;
};

std::ostream& operator<<(std::ostream& out, const Finding& finding)
{
  return out << finding.file;
}

// clang-format off
const Finding Findings[] = {
  // Frames of 1 bit are packed without padding: the last pixels of a frame
  // (and the first of the next) share a byte.
  { "onebit_3x3_all_ones_last_pixel_0.dcm",                           nullptr },
  { "onebit_3x3x3_last_3_pixels_0.dcm",                               nullptr },
  { "highbit_0_of_12_bits_loads_all_zeros.dcm",                       "its High Bit (0028,0102) is 0, but its Bits Stored (0028,0101) of 12 have their high bit at 11" },
  { "monochrome1_on_3_samples_loads_a_third_as_grey.dcm",             "its Photometric Interpretation (0028,0004) MONOCHROME1 has 1 sample per pixel, but its Samples per Pixel (0028,0002) is 3" },
  { "rgb_with_1_sample_112_of_336_bytes_loads_memory_not_in_file.dcm", "its Photometric Interpretation (0028,0004) RGB has 3 samples per pixel, but its Samples per Pixel (0028,0002) is 1" },
  { "photometric_MONOCHROME_truncated_loads_inverted.dcm",            "its Photometric Interpretation (0028,0004) \"MONOCHROME\" is none that the DICOM standard defines" },
  { "photometric_M_loads_inverted.dcm",                               "its Photometric Interpretation (0028,0004) \"M\" is none that the DICOM standard defines" },
  // A value with an escape sequence and a carriage return is quoted with them as \xNN.
  { "photometric_with_escape_sequence_printed_raw.dcm",               "its Photometric Interpretation (0028,0004) \"MONO\\x1b[2J\\x1b[31mCHROME2\\x1b[0m\\x0d\" is none that the DICOM standard defines" },
  { "rescale_intercept_nan_loads_as_0.dcm",                           "its Rescale Intercept (0028,1052) \"nan\" is not one finite number" },
  { "rescale_slope_nan_loads_as_1.dcm",                               "its Rescale Slope (0028,1053) \"nan\" is not one finite number" },
  // The standard has both or neither; pydicom applies neither, ITK the
  // slope alone.
  { "rescale_slope_without_intercept_applied_pydicom_not.dcm",        "it has a Rescale Slope (0028,1053) without a Rescale Intercept (0028,1052)" },
};
// clang-format on

class DICOMFinding : public ::testing::TestWithParam<Finding>
{
};

TEST_P(DICOMFinding, ReadsAsPydicomOrIsRefusedByName)
{
  const Finding& finding = GetParam();
  const std::string path =
    CopyAlone(std::string(VREX_DICOM_FINDINGS_DIR) + "/" + finding.file, std::string("findings/") + finding.file);
  const Opened opened = Open(path);
  if (finding.refusal)
  {
    EXPECT_FALSE(opened.image);
    EXPECT_NE(std::string::npos, opened.refusal.find("Cannot read the DICOM file \"" + path + "\": " + finding.refusal))
      << opened.refusal;
    return;
  }
  ASSERT_TRUE(opened.image) << opened.refusal;
  const ReferenceImage pydicom = vrex::testing::ReadWithPydicom(path);
  ASSERT_TRUE(pydicom.read) << pydicom.error;
  EXPECT_EQ("", vrex::testing::FirstDifference(ValuesOnly(vrex::dicomtest::AsReference(opened.image)), ValuesOnly(pydicom)));
}

INSTANTIATE_TEST_SUITE_P(Findings, DICOMFinding, ::testing::ValuesIn(Findings),
                         [](const ::testing::TestParamInfo<Finding>& info) {
                           std::string name = fs::path(info.param.file).stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

// Enhanced multi-frame objects in Implicit VR Little Endian, whose
// functional groups GDCM keeps as bytes and decodes anew on each look (one
// of a single frame with per-frame groups alone): read with the values,
// per-frame rescales and geometry of pydicom's read of their functional
// groups, as their Explicit VR twins are.
TEST(DICOMFindingEnhanced, ImplicitVREnhancedObjectsReadAsPydicomReadsTheirFunctionalGroups)
{
  vrex::testing::ReferenceProcess references;
  for (const char* file : { "enhanced_implicit_vr_4_frames_rescale_per_frame_ended_helper.dcm",
                            "enhanced_implicit_vr_1_frame_per_frame_groups_only_ended_helper.dcm" })
  {
    SCOPED_TRACE(file);
    const std::string path = CopyAlone(std::string(VREX_DICOM_FINDINGS_DIR) + "/" + file,
                                       "findings_enhanced/" + fs::path(file).stem().string());
    const Opened opened = Open(path);
    ASSERT_TRUE(opened.image) << opened.refusal;
    const vrex::testing::ReferenceImage pydicom = references.Read("pydicom-enhanced", path);
    ASSERT_TRUE(pydicom.read) << pydicom.error;
    EXPECT_EQ("", vrex::testing::FirstDifference(vrex::dicomtest::AsReference(opened.image), pydicom));
  }
}

// A photometric interpretation that does not fit the samples per pixel
// would have the reader hand out a third, or three times, the values the
// file holds, the rest being memory that is not the file's: each is
// refused by name, the file's own values never mixed with others; so are
// the other pixel descriptions outside the standard.
TEST(DICOMPixelDescription, PixelDescriptionsOutsideTheStandardAreRefusedByName)
{
  struct Case
  {
    const char* name;
    const char* words;
    const char* refusal;
  };
  const Case cases[] = {
    { "rgb_1", "photometric=RGB bits=8 samples=1", "its Photometric Interpretation (0028,0004) RGB has 3 samples per pixel, but its Samples per Pixel (0028,0002) is 1" },
    { "ybr_1", "photometric=YBR_FULL bits=8 samples=1", "its Photometric Interpretation (0028,0004) YBR_FULL has 3 samples per pixel, but its Samples per Pixel (0028,0002) is 1" },
    { "mono2_3", "photometric=MONOCHROME2 bits=8 samples=3", "its Photometric Interpretation (0028,0004) MONOCHROME2 has 1 sample per pixel, but its Samples per Pixel (0028,0002) is 3" },
    { "palette_3", "photometric=PALETTE_COLOR bits=8 samples=3", "its Photometric Interpretation (0028,0004) PALETTE COLOR has 1 sample per pixel, but its Samples per Pixel (0028,0002) is 3" },
    { "unknown", "photometric=MONOCHROME3 bits=16", "its Photometric Interpretation (0028,0004) \"MONOCHROME3\" is none that the DICOM standard defines" },
    { "stored_17_of_16", "bits=16 stored=17", "its Bits Stored (0028,0101) of 17 exceed its Bits Allocated (0028,0100) of 16" },
    { "slope_0", "bits=16 slope=0 intercept=5", "its Rescale Slope (0028,1053) is 0, which would map every stored value to the intercept" },
    { "orientation_word", "bits=16 orientation=0.error/0/0", "its element (0020,0037) holds \"0.error\\0\\0\", not 6 numbers" },
    { "no_samples", "bits=16 nosamples=1", "its pixel data have no Samples per Pixel (0028,0002)" },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("photometric/") + c.name + "/file.dcm";
    fs::create_directories(fs::path(path).parent_path());
    std::vector<std::string> words = Words(c.words);
    words.insert(words.begin(), path);
    const auto written = vrex::testing::RunPython(WriteNativeFile, words);
    ASSERT_EQ(0, written.exitCode) << written.err;
    const Opened opened = Open(path);
    EXPECT_FALSE(opened.image);
    EXPECT_NE(std::string::npos, opened.refusal.find("Cannot read the DICOM file \"" + path + "\": " + c.refusal))
      << opened.refusal;
  }
}

// Multi-frame files deflated by gdcmconv and by DCMTK's dcmconv (pydicom's
// RT dose of 15 frames, on which GDCM's partial reads fail) read with
// pydicom's values (in Gy).
TEST(DICOMOutsideEncoders, DeflatedMultiFrameFilesReadAsPydicomReadsThem)
{
  struct Case
  {
    const char* name;
    const char* source; // a file of pydicom's test set
    const char* program;
    std::vector<std::string> options;
  };
  const Case cases[] = {
    { "dose_gdcmconv", "rtdose.dcm", "/usr/bin/gdcmconv", { "--deflated" } },
    { "dose_dcmconv", "rtdose.dcm", "/usr/bin/dcmconv", { "+td" } },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string source = std::string(PydicomTestFiles) + "/" + c.source;
    const std::string path = std::string("deflated/") + c.name + "/file.dcm";
    fs::create_directories(fs::path(path).parent_path());
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), { source, path });
    const auto converted = vrex::testing::RunProgram(c.program, arguments);
    ASSERT_EQ(0, converted.exitCode) << converted.out << converted.err;
    ASSERT_EQ("1.2.840.10008.1.2.1.99", UidsOf(path).at(0));
    const Opened opened = Open(path);
    ASSERT_TRUE(opened.image) << opened.refusal;
    const ReferenceImage pydicom = vrex::testing::ReadWithPydicom(path);
    ASSERT_TRUE(pydicom.read) << pydicom.error;
    ASSERT_GT(pydicom.size.size(), 2u);
    EXPECT_EQ("", vrex::testing::FirstDifference(ValuesOnly(vrex::dicomtest::AsReference(opened.image)), ValuesOnly(pydicom)));
  }
}

// Writes the CT series of one slice per rescale (slope, intercept) into
// folder, 4 x 3 signed values each, 2.5 mm apart: s1.dcm, s2.dcm, ...
const char* const WriteRescaledSeries = R"(
import sys, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
folder = sys.argv[1]
for k, rescale in enumerate(sys.argv[2:]):
    slope, intercept = rescale.split(',')
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    meta.MediaStorageSOPInstanceUID = '1.2.826.0.1.3680043.2.1125.96.' + str(k + 1)
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.SOPClassUID, ds.SOPInstanceUID = meta.MediaStorageSOPClassUID, meta.MediaStorageSOPInstanceUID
    ds.SeriesInstanceUID = '1.2.826.0.1.3680043.2.1125.96'
    ds.Modality = 'CT'
    ds.Rows, ds.Columns = 4, 3
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, 'MONOCHROME2'
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 16, 15, 1
    ds.PixelSpacing = [0.5, 0.5]
    ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
    ds.ImagePositionPatient = [0, 0, 2.5 * k]
    ds.InstanceNumber = k + 1
    ds.RescaleSlope, ds.RescaleIntercept, ds.RescaleType = slope, intercept, 'HU'
    ds.PixelData = (np.arange(12, dtype='<i2') * 1001 - 6000 + 7 * k).tobytes()
    ds.save_as('%s/s%d.dcm' % (folder, k + 1), write_like_original=False)
)";

// A CT series whose slices mix whole and fractional rescale slopes and
// intercepts reads as one image of floating-point values, each slice with
// its own rescale: pydicom's values of the slices, in order.
TEST(DICOMOutsideEncoders, ASeriesOfMixedRescalesReadsAsOneFloatImage)
{
  struct Case
  {
    const char* name;
    std::vector<std::string> rescales;
  };
  const Case cases[] = {
    { "mixed", { "1,0", "0.5,-1024", "2,-1024", "0.25,1.5", "1,0" } },
    { "fractional_first", { "0.5,0", "1,-1024", "1,0" } },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string folder = std::string("rescales/") + c.name;
    fs::create_directories(folder);
    std::vector<std::string> arguments = c.rescales;
    arguments.insert(arguments.begin(), folder);
    const auto written = vrex::testing::RunPython(WriteRescaledSeries, arguments);
    ASSERT_EQ(0, written.exitCode) << written.err;
    const Opened opened = Open(folder + "/s1.dcm");
    ASSERT_TRUE(opened.image) << opened.refusal;
    EXPECT_EQ(c.rescales.size(), opened.image->GetDimension(2));
    const auto component = opened.image->GetPixelType(0).GetComponentType();
    EXPECT_TRUE(component == itk::IOComponentEnum::FLOAT || component == itk::IOComponentEnum::DOUBLE)
      << opened.image->GetPixelType(0).GetComponentTypeAsString();
    ReferenceImage expected;
    for (std::size_t k = 0; k < c.rescales.size(); ++k)
    {
      const ReferenceImage slice = vrex::testing::ReadWithPydicom(folder + "/s" + std::to_string(k + 1) + ".dcm");
      ASSERT_TRUE(slice.read) << slice.error;
      expected = k == 0 ? slice : expected;
      if (k > 0)
        expected.values.insert(expected.values.end(), slice.values.begin(), slice.values.end());
    }
    expected.size = { 3, 4, c.rescales.size() };
    EXPECT_EQ("", vrex::testing::FirstDifference(ValuesOnly(vrex::dicomtest::AsReference(opened.image)), ValuesOnly(expected)));
  }
}
} // namespace
