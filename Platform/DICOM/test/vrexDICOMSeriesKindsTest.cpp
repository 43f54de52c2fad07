// What a DICOM series is, as scanners and modalities store it, on files
// that pydicom writes here and reads back as the reference: the echoes and
// image types under one Series Instance UID read apart, projection images
// at their true pixel size, ultrasound cines as 2D+t at their frames' pace,
// files that share a SOP Instance UID, an enhanced object's functional-group
// rescales over a top-level Modality LUT, and refusals that name the slices
// and the gap.
#include "vrexDICOMReaderService.h"
#include "vrexDICOMReferenceImage.h"

#include <vrexReferenceProcess.h>
#include <vrexReferenceReaders.h>
#include <vrexPythonTestSupport.h>

#include <vrexException.h>
#include <vrexImage.h>
#include <vrexPlatformDiagnostics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Writes the files of a case into a folder (argv: case, folder): 4 x 5
// pixels of 16 bits whose values tell each file (and frame) apart.
const char* const WriteCase = R"(
import sys, shutil, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
case, folder = sys.argv[1], sys.argv[2]
root = '1.2.826.0.1.3680043.2.1125.88.120.'
MR, CR, DX, SC = ('1.2.840.10008.5.1.4.1.1.4', '1.2.840.10008.5.1.4.1.1.1', '1.2.840.10008.5.1.4.1.1.1.1',
                  '1.2.840.10008.5.1.4.1.1.7')
US = '1.2.840.10008.5.1.4.1.1.3.1'
def write(name, cls, pixels, uid, **attrs):
    pixels = np.asarray(pixels, dtype='<u2')
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = cls
    meta.MediaStorageSOPInstanceUID = uid
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = cls
    ds.SOPInstanceUID = uid
    ds.StudyInstanceUID = root + '1'
    ds.SeriesInstanceUID = root + '2'
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.BitsAllocated = 16
    ds.BitsStored = 16
    ds.HighBit = 15
    ds.PixelRepresentation = 0
    ds.Rows, ds.Columns = pixels.shape[-2:]
    if pixels.ndim == 3:
        ds.NumberOfFrames = pixels.shape[0]
    for key, value in attrs.items():
        setattr(ds, key, value)
    ds.PixelData = pixels.tobytes()
    ds.save_as(folder + '/' + name, write_like_original=False)
ramp = np.arange(20).reshape(4, 5)
def slab(name, k, uid, **attrs):
    attrs.setdefault('AcquisitionTime', '120000')
    write(name, MR, ramp + 10 * k + attrs.pop('offset', 0), uid, Modality='MR', PixelSpacing=[0.5, 0.5],
          ImagePositionPatient=[0, 0, 2.5 * k], ImageOrientationPatient=[1, 0, 0, 0, 1, 0], SliceThickness=2.5,
          **attrs)
if case == 'echoes':
    for e, te in ((1, 10), (2, 20)):
        for k in range(3):
            slab('e%d_s%d.dcm' % (e, k), k, root + '3.%d.%d' % (e, k), offset=100 * e, EchoNumbers=e, EchoTime=te,
                 ContentTime='12000%d' % e, ImageType=['ORIGINAL', 'PRIMARY', 'M'])
elif case == 'imagetypes':
    for p, kind in ((1, 'M'), (2, 'P')):
        for k in range(3):
            slab('%s_s%d.dcm' % (kind, k), k, root + '4.%d.%d' % (p, k), offset=100 * p, EchoNumbers=1, EchoTime=10,
                 ImageType=['ORIGINAL', 'PRIMARY', kind])
elif case == 'shareduid':
    for k in range(20):
        slab('s%02d.dcm' % k, k, root + '5')
elif case.startswith('sharedrepeats'):
    for t in range(2):
        for k in range(3):
            timed = {'AcquisitionTime': '12000%d' % t} if case.endswith('timed') else {}
            slab('t%d_s%d.dcm' % (t, k), k, root + '11', offset=100 * t, InstanceNumber=1 + k + 3 * t, **timed)
elif case == 'copies':
    for k in range(3):
        slab('s%d.dcm' % k, k, root + '6.%d' % k)
    shutil.copy(folder + '/s1.dcm', folder + '/s1_copy.dcm')
elif case == 'duplicate':
    for t in (1, 2):
        for k in range(3):
            slab('t%d_s%d.dcm' % (t, k), k, root + '7.%d.%d' % (t, k), TemporalPositionIdentifier=t)
    slab('t2_s1_again.dcm', 1, root + '7.9', TemporalPositionIdentifier=2)
elif case == 'gap':
    for k in (0, 1, 2, 4, 5):
        slab('s%d.dcm' % k, k, root + '8.%d' % k)
elif case.startswith('projection'):
    cls = {'cr': CR, 'dx': DX, 'sc': SC}[case.split('_')[1]]
    attrs = {'PixelSpacing': [0.2, 0.2]} if case.endswith('_ps') else {}
    if '_imager' in case:
        attrs['ImagerPixelSpacing'] = [0.15, 0.15]
    if case.endswith('_magnified'):
        attrs['EstimatedRadiographicMagnificationFactor'] = 1.5
    write('file.dcm', cls, ramp, root + '9', Modality={'cr': 'CR', 'dx': 'DX', 'sc': 'OT'}[case.split('_')[1]],
          **attrs)
elif case.startswith('cine'):
    attrs = {}
    if case == 'cine_frametime':
        attrs = {'FrameTime': 40, 'FrameIncrementPointer': 0x00181063}
    elif case == 'cine_vector':
        attrs = {'FrameTimeVector': [0, 40, 40, 40, 50, 50, 40, 40, 40, 40], 'FrameIncrementPointer': 0x00181065}
    write('cine.dcm', US, np.stack([ramp + 10 * f for f in range(10)]), root + '10', Modality='US',
          PixelSpacing=[0.3, 0.3], **attrs)
elif case == 'enhancedlut':
    ds = pydicom.dcmread(sys.argv[3])
    item = Dataset()
    item.LUTDescriptor = [1, 0, 16]
    item.ModalityLUTType = 'US'
    item.LUTData = [2507]
    item['LUTData'].VR = 'US'
    ds.ModalityLUTSequence = [item]
    ds.save_as(folder + '/lut.dcm')
)";

void WriteFiles(const std::string& name, const std::string& folder, const std::string& source = std::string())
{
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::vector<std::string> arguments{ name, folder };
  if (!source.empty())
    arguments.push_back(source);
  const auto written = vrex::testing::RunPython(WriteCase, arguments);
  ASSERT_EQ(0, written.exitCode) << written.err;
}

// A read of the series of path and the warnings it gave.
struct Read
{
  vrex::Image::Pointer image;
  std::string refusal;
  std::vector<std::string> warnings;

  std::size_t Warned(const std::string& part) const
  {
    return std::count_if(warnings.begin(), warnings.end(),
                         [&part](const std::string& w) { return w.find(part) != std::string::npos; });
  }
};

Read ReadSeries(const std::string& path)
{
  Read read;
  const vrex::platform::Diagnostics::WarningCapture capture;
  try
  {
    read.image = vrex::DICOMReaderService::ReadSeries(path);
  }
  catch (const vrex::Exception& e)
  {
    read.refusal = e.GetDescription();
  }
  read.warnings = capture.Texts();
  return read;
}

// pydicom's values of the files, one after another.
std::vector<double> PydicomValues(vrex::testing::ReferenceProcess& references, const std::vector<std::string>& files)
{
  std::vector<double> values;
  for (const std::string& file : files)
  {
    const vrex::testing::ReferenceImage slice = references.Read("pydicom", file);
    EXPECT_TRUE(slice.read) << slice.error;
    values.insert(values.end(), slice.values.begin(), slice.values.end());
  }
  return values;
}

// Images at one position that differ by their echo or by the Image Type's
// magnitude and phase are series of their own: opened from any of its
// files, each echo's series is a 3D image of that echo's values (pydicom's
// of its files), never a time point of the other, and the read says how
// many the folder holds and which file opens each other one.
TEST(vrexDICOMSeriesKinds, EchoesAndImageTypesAreSeriesOfTheirOwn)
{
  struct Case
  {
    const char* name;
    const char* opened;
    std::vector<const char*> slices;
    const char* warned;
  };
  const Case cases[] = {
    { "echoes", "e1_s1.dcm", { "e1_s0.dcm", "e1_s1.dcm", "e1_s2.dcm" },
      "holds 2 echoes under its Series Instance UID, each read as a series of its own: this one of Echo Number 1, "
      "Echo Time 10 ms; Echo Number 2, Echo Time 20 ms (3 files) opens from \"kinds/echoes/e2_s0.dcm\"." },
    { "echoes", "e2_s2.dcm", { "e2_s0.dcm", "e2_s1.dcm", "e2_s2.dcm" },
      "this one of Echo Number 2, Echo Time 20 ms; Echo Number 1, Echo Time 10 ms (3 files) opens from "
      "\"kinds/echoes/e1_s0.dcm\"." },
    { "imagetypes", "P_s0.dcm", { "P_s0.dcm", "P_s1.dcm", "P_s2.dcm" },
      "holds 2 image types under its Series Instance UID, each read as a series of its own: this one of Image Type "
      "ORIGINAL\\P; Image Type ORIGINAL\\M (3 files) opens from \"kinds/imagetypes/M_s0.dcm\"." },
  };
  vrex::testing::ReferenceProcess references;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.name) + " " + c.opened);
    const std::string folder = std::string("kinds/") + c.name;
    if (!fs::exists(folder + "/" + c.opened))
      WriteFiles(c.name, folder);
    const Read read = ReadSeries(folder + "/" + c.opened);
    ASSERT_TRUE(read.image) << read.refusal;
    EXPECT_EQ(3u, read.image->GetDimension());
    EXPECT_EQ(3u, read.image->GetDimension(2));
    EXPECT_EQ(1u, read.image->GetTimeSteps());
    std::vector<std::string> files;
    for (const char* slice : c.slices)
      files.push_back(folder + "/" + slice);
    EXPECT_EQ(PydicomValues(references, files), vrex::dicomtest::AsReference(read.image).values);
    EXPECT_EQ(1u, read.Warned(c.warned)) << ::testing::PrintToString(read.warnings);
    EXPECT_EQ(0u, read.Warned("time point") + read.Warned("time steps")) << ::testing::PrintToString(read.warnings);
  }
}

// Projection images have the pixel size of their Pixel Spacing, whatever
// their SOP class; without it that of their Imager Pixel Spacing (divided
// by the magnification factor where given), said in a warning; without
// either 1 mm, said too. pydicom's values of the attributes are the
// reference.
TEST(vrexDICOMSeriesKinds, ProjectionImagesHaveTheirTruePixelSize)
{
  struct Case
  {
    const char* name;
    double spacing;
    const char* warned; // nullptr: no warning
  };
  const Case cases[] = {
    { "projection_cr_ps", 0.2, nullptr },
    { "projection_dx_ps", 0.2, nullptr },
    { "projection_sc_ps", 0.2, nullptr },
    { "projection_dx_imager_ps", 0.2, nullptr },
    { "projection_dx_imager", 0.15,
      "has no Pixel Spacing (0028,0030): its pixels are 0.15 x 0.15 mm by its Imager Pixel Spacing (0018,1164), "
      "measured at the detector (no Estimated Radiographic Magnification Factor (0018,1114) given), so sizes in "
      "the patient are magnified." },
    { "projection_dx_imager_magnified", 0.1,
      "its pixels are 0.1 x 0.1 mm by its Imager Pixel Spacing (0018,1164), measured at the detector, divided by "
      "its Estimated Radiographic Magnification Factor (0018,1114) of 1.5." },
    { "projection_dx", 1.0, "has no Pixel Spacing (0028,0030): no pixel size is given, 1 mm pixels assumed." },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string folder = std::string("kinds/") + c.name;
    WriteFiles(c.name, folder);
    const std::string file = folder + "/file.dcm";
    const auto given = vrex::testing::RunPython(
      "import sys, pydicom\n"
      "ds = pydicom.dcmread(sys.argv[1])\n"
      "ps = ds.get('PixelSpacing') or [float(v) / float(ds.get('EstimatedRadiographicMagnificationFactor', 1))\n"
      "                                for v in ds.get('ImagerPixelSpacing', [1, 1])]\n"
      "print('%g %g' % (float(ps[1]), float(ps[0])))\n",
      { file });
    ASSERT_EQ(0, given.exitCode) << given.err;
    std::istringstream numbers(given.out);
    double column = 0;
    double row = 0;
    numbers >> column >> row;
    EXPECT_DOUBLE_EQ(c.spacing, column);
    const Read read = ReadSeries(file);
    ASSERT_TRUE(read.image) << read.refusal;
    const auto spacing = read.image->GetGeometry(0)->GetSpacing();
    EXPECT_NEAR(column, spacing[0], 1e-9);
    EXPECT_NEAR(row, spacing[1], 1e-9);
    if (c.warned)
      EXPECT_EQ(1u, read.Warned(c.warned)) << ::testing::PrintToString(read.warnings);
    else
      EXPECT_EQ(0u, read.Warned("Pixel Spacing")) << ::testing::PrintToString(read.warnings);
  }
}

// An ultrasound cine (a multi-frame object without positions) is one 2D
// image over time, its frames the time steps at the pace of its Frame Time
// or Frame Time Vector (ms), its values pydicom's frames; without either,
// steps of 1 s with a warning.
TEST(vrexDICOMSeriesKinds, AnUltrasoundCineIsTwoDimensionalOverTime)
{
  struct Case
  {
    const char* name;
    std::vector<double> starts; // ms
    const char* warned;
  };
  const Case cases[] = {
    { "cine_frametime", { 0, 40, 80, 120, 160, 200, 240, 280, 320, 360 }, nullptr },
    { "cine_vector", { 0, 40, 80, 120, 170, 220, 260, 300, 340, 380 }, nullptr },
    { "cine_untimed", { 0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000 },
      "gives its 10 frames no times of their own (no Frame Time (0018,1063) or Frame Time Vector (0018,1065)): their "
      "order is taken as seconds, time steps of 1 s assumed." },
  };
  vrex::testing::ReferenceProcess references;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string folder = std::string("kinds/") + c.name;
    WriteFiles(c.name, folder);
    const std::string file = folder + "/cine.dcm";
    const Read read = ReadSeries(file);
    ASSERT_TRUE(read.image) << read.refusal;
    ASSERT_EQ(4u, read.image->GetDimension());
    EXPECT_EQ(5u, read.image->GetDimension(0));
    EXPECT_EQ(4u, read.image->GetDimension(1));
    EXPECT_EQ(1u, read.image->GetDimension(2));
    ASSERT_EQ(10u, read.image->GetTimeSteps());
    const vrex::TimeGeometry* time = read.image->GetTimeGeometry();
    for (std::size_t t = 0; t < 10; ++t)
      EXPECT_NEAR(c.starts[t], time->GetMinimumTimePoint(t), 1e-9) << t;
    EXPECT_NEAR(c.starts[9] + (c.starts[9] - c.starts[8]), time->GetMaximumTimePoint(9), 1e-9);
    EXPECT_EQ(PydicomValues(references, { file }), vrex::dicomtest::AsReference(read.image).values);
    if (c.warned)
      EXPECT_EQ(1u, read.Warned(c.warned)) << ::testing::PrintToString(read.warnings);
    else
      EXPECT_TRUE(read.warnings.empty()) << ::testing::PrintToString(read.warnings);
  }
}

// Files of distinct positions that share one SOP Instance UID are the
// slices they hold, with a warning naming the UID; a copy of a file (its
// UID, Instance Number and position) counts once, with a warning naming it.
TEST(vrexDICOMSeriesKinds, FilesThatShareASOPInstanceUIDAreTheSlicesTheyHold)
{
  vrex::testing::ReferenceProcess references;
  WriteFiles("shareduid", "kinds/shareduid");
  const Read shared = ReadSeries("kinds/shareduid/s07.dcm");
  ASSERT_TRUE(shared.image) << shared.refusal;
  EXPECT_EQ(20u, shared.image->GetDimension(2));
  EXPECT_NEAR(2.5, shared.image->GetGeometry(0)->GetSpacing()[2], 1e-9);
  std::vector<std::string> files;
  for (int k = 0; k < 20; ++k)
    files.push_back("kinds/shareduid/s" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".dcm");
  EXPECT_EQ(PydicomValues(references, files), vrex::dicomtest::AsReference(shared.image).values);
  EXPECT_EQ(1u, shared.Warned("20 files share the SOP Instance UID 1.2.826.0.1.3680043.2.1125.88.120.5 but are no "
                              "copies of one image (their positions, Instance Numbers or times differ); each is read "
                              "as the slice it holds."))
    << ::testing::PrintToString(shared.warnings);

  // Files of one UID that repeat at their positions are no copies where
  // their Instance Numbers differ: time points where a time tells them
  // apart, else refused by name.
  WriteFiles("sharedrepeats", "kinds/sharedrepeats");
  const Read repeats = ReadSeries("kinds/sharedrepeats/t0_s0.dcm");
  EXPECT_FALSE(repeats.image);
  EXPECT_NE(std::string::npos, repeats.refusal.find("\"kinds/sharedrepeats/t0_s0.dcm\" and "
                                                    "\"kinds/sharedrepeats/t1_s0.dcm\" lie at the same position, and "
                                                    "no time tells them apart"))
    << repeats.refusal;
  WriteFiles("sharedrepeats_timed", "kinds/sharedrepeats_timed");
  const Read timed = ReadSeries("kinds/sharedrepeats_timed/t0_s0.dcm");
  ASSERT_TRUE(timed.image) << timed.refusal;
  EXPECT_EQ(3u, timed.image->GetDimension(2));
  EXPECT_EQ(2u, timed.image->GetTimeSteps());
  EXPECT_EQ(PydicomValues(references, { "kinds/sharedrepeats_timed/t0_s0.dcm", "kinds/sharedrepeats_timed/t0_s1.dcm",
                                        "kinds/sharedrepeats_timed/t0_s2.dcm", "kinds/sharedrepeats_timed/t1_s0.dcm",
                                        "kinds/sharedrepeats_timed/t1_s1.dcm", "kinds/sharedrepeats_timed/t1_s2.dcm" }),
            vrex::dicomtest::AsReference(timed.image).values);

  WriteFiles("copies", "kinds/copies");
  const Read copies = ReadSeries("kinds/copies/s0.dcm");
  ASSERT_TRUE(copies.image) << copies.refusal;
  EXPECT_EQ(3u, copies.image->GetDimension(2));
  EXPECT_EQ(PydicomValues(references, { "kinds/copies/s0.dcm", "kinds/copies/s1.dcm", "kinds/copies/s2.dcm" }),
            vrex::dicomtest::AsReference(copies.image).values);
  EXPECT_EQ(1u, copies.Warned("copies of images it holds (the same SOP Instance UID, Instance Number and position): "
                              "\"kinds/copies/s1_copy.dcm\"."))
    << ::testing::PrintToString(copies.warnings);
}

// A duplicate slice of a series with temporal positions is refused naming
// both files and the temporal position; a missing slice naming the slices
// beside the gap and where it lies.
TEST(vrexDICOMSeriesKinds, RefusalsNameTheSlicesAndTheGap)
{
  WriteFiles("duplicate", "kinds/duplicate");
  const Read duplicate = ReadSeries("kinds/duplicate/t1_s0.dcm");
  EXPECT_FALSE(duplicate.image);
  EXPECT_EQ("Cannot read the DICOM series of \"kinds/duplicate/t1_s0.dcm\": \"kinds/duplicate/t2_s1.dcm\" and "
            "\"kinds/duplicate/t2_s1_again.dcm\" lie at the same position (Temporal Position Identifier 2, 2.5 mm "
            "along the slices' normal).",
            duplicate.refusal);
  WriteFiles("gap", "kinds/gap");
  const Read gap = ReadSeries("kinds/gap/s0.dcm");
  EXPECT_FALSE(gap.image);
  EXPECT_EQ("Cannot read the DICOM series of \"kinds/gap/s0.dcm\": its slice spacing is irregular (5 mm between "
            "\"kinds/gap/s2.dcm\" and \"kinds/gap/s4.dcm\", which lie at 5 mm and 10 mm along the slices' normal, "
            "where its other slices lie 2.5 mm apart: a slice missing there?; 3.125 mm on average).",
            gap.refusal);
}

// An enhanced object whose frames have Pixel Value Transformations and
// which has a top-level Modality LUT beside them has the values of its
// functional groups (pydicom's read of them), the LUT ignored with a
// warning.
TEST(vrexDICOMSeriesKinds, FunctionalGroupRescalesStandOverAModalityLUT)
{
  const std::string source =
    std::string(VREX_DICOM_FINDINGS_DIR) + "/enhanced_implicit_vr_4_frames_rescale_per_frame_ended_helper.dcm";
  WriteFiles("enhancedlut", "kinds/enhancedlut", source);
  const std::string file = "kinds/enhancedlut/lut.dcm";
  const Read read = ReadSeries(file);
  ASSERT_TRUE(read.image) << read.refusal;
  vrex::testing::ReferenceProcess references;
  const vrex::testing::ReferenceImage pydicom = references.Read("pydicom-enhanced", source);
  ASSERT_TRUE(pydicom.read) << pydicom.error;
  const std::vector<double> ours = vrex::dicomtest::AsReference(read.image).values;
  EXPECT_EQ(pydicom.values, ours);
  EXPECT_EQ(0, std::count(ours.begin(), ours.end(), 2507.0));
  EXPECT_EQ(1u, read.Warned("has both a Modality LUT Sequence (0028,3000) and Pixel Value Transformations "
                            "(0028,9145) in its functional groups: the Modality LUT is ignored"))
    << ::testing::PrintToString(read.warnings);
}
} // namespace
