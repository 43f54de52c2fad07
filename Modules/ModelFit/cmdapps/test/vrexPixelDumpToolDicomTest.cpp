// PixelDumpTool on a DICOM series written with ITK's GDCM series writer: the
// series is read by "VREX DICOM Reader v2 (autoselect)" and gives the values
// of the same volume given as NRRD.

#include "vrexCmdAppsTestSupport.h"

#include <itkCastImageFilter.h>
#include <itkGDCMImageIO.h>
#include <itkImageSeriesWriter.h>
#include <itkMetaDataObject.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

namespace
{
  using namespace vrex::testing;
  using ShortVolume = itk::Image<short, 3>;
  using SliceType = itk::Image<short, 2>;

  // Formats with a stream's default of six significant digits and no trailing zeros: -126.0
  // becomes "-126", where std::to_string would give "-126.000000". A value that needs more digits
  // is rounded, so 0.1234567 becomes "0.123457", and WriteDicomSeries then writes a position or
  // spacing slightly off the volume's own.
  std::string Decimal(double value)
  {
    std::ostringstream stream;
    stream << value;
    return stream.str();
  }

  /** Writes the volume as one DICOM file per slice, with the tags that place
   *  every slice, and returns the file names. */
  std::vector<std::string> WriteDicomSeries(const ShortVolume* volume, const std::string& directory)
  {
    std::filesystem::create_directories(directory);
    auto io = itk::GDCMImageIO::New();
    const auto size = volume->GetLargestPossibleRegion().GetSize();
    const auto spacing = volume->GetSpacing();
    std::vector<std::string> names;
    typename itk::ImageSeriesWriter<ShortVolume, SliceType>::DictionaryArrayType dictionaries;
    // The array given to the writer holds raw pointers, so the dictionaries need an owner that
    // lives until Update() has run. Each sits in its own allocation, so its address stays valid
    // when this vector grows.
    std::vector<std::unique_ptr<itk::MetaDataDictionary>> owned;
    const std::string seriesUid = "1.2.826.0.1.3680043.2.1125.7.1";
    for (unsigned int z = 0; z < size[2]; ++z)
    {
      owned.push_back(std::make_unique<itk::MetaDataDictionary>());
      itk::MetaDataDictionary& d = *owned.back();
      ShortVolume::PointType position;
      // The position comes from the volume's own origin, spacing and direction. With an identity
      // direction and an origin z of -72, slice z lies at -72 + z * spacing[2].
      volume->TransformIndexToPhysicalPoint({ { 0, 0, static_cast<itk::IndexValueType>(z) } }, position);
      itk::EncapsulateMetaData<std::string>(d, "0008|0060", "MR");
      itk::EncapsulateMetaData<std::string>(d, "0020|000d", "1.2.826.0.1.3680043.2.1125.7");
      itk::EncapsulateMetaData<std::string>(d, "0020|000e", seriesUid);
      // Instance numbers count from 1 while z counts from 0, so slice2.dcm carries "3".
      itk::EncapsulateMetaData<std::string>(d, "0020|0013", std::to_string(z + 1));
      itk::EncapsulateMetaData<std::string>(d, "0020|0032",
                                            Decimal(position[0]) + "\\" + Decimal(position[1]) + "\\" +
                                              Decimal(position[2]));
      // The row and column directions are fixed to the x and y axes and do not follow the volume's
      // direction. The caller therefore has to pass a volume with an identity direction.
      itk::EncapsulateMetaData<std::string>(d, "0020|0037", "1\\0\\0\\0\\1\\0");
      // DICOM's Pixel Spacing puts the distance between rows first, which is the spacing along y,
      // so index 1 comes before index 0.
      itk::EncapsulateMetaData<std::string>(d, "0028|0030", Decimal(spacing[1]) + "\\" + Decimal(spacing[0]));
      itk::EncapsulateMetaData<std::string>(d, "0018|0050", Decimal(spacing[2]));
      itk::EncapsulateMetaData<std::string>(d, "0018|0088", Decimal(spacing[2]));
      dictionaries.push_back(&d);
      // names[z] and dictionaries[z] belong to the same slice. Both lists must grow together,
      // since the writer pairs them by index.
      names.push_back(directory + "/slice" + std::to_string(z) + ".dcm");
    }
    auto writer = itk::ImageSeriesWriter<ShortVolume, SliceType>::New();
    writer->SetInput(volume);
    writer->SetImageIO(io);
    writer->SetFileNames(names);
    // The array goes in by address and is a local of this function, so Update() has to run before
    // the function returns.
    writer->SetMetaDataDictionaryArray(&dictionaries);
    writer->Update();
    return names;
  }

  // Both files are written from one volume in memory, so any difference between the two columns
  // comes from reading them. The tool is given a single slice of the series and has to find the
  // others itself.
  TEST(PixelDumpToolDicom, ReadsADicomSeriesLikeTheSameVolumeAsNrrd)
  {
    const HeadSeries series = WriteHeadSeries(".", 1);
    // The cast happens before either file is written, so whatever a conversion to short drops is
    // absent from both.
    auto cast = itk::CastImageFilter<VolumeType, ShortVolume>::New();
    cast->SetInput(series.offset);
    // The filter sets its output's geometry from its input when it runs. The direction and origin
    // below must be set after this call, or they would be overwritten.
    cast->Update();
    ShortVolume::Pointer volume = cast->GetOutput();
    // Positions and spacing that DICOM's decimal strings hold exactly, axes
    // as DICOM's patient axes.
    ShortVolume::DirectionType identity;
    // This matches the orientation that WriteDicomSeries writes for every slice. With another
    // direction the NRRD and the DICOM series would describe different grids.
    identity.SetIdentity();
    volume->SetDirection(identity);
    ShortVolume::PointType origin;
    origin[0] = -90.0;
    origin[1] = -126.0;
    origin[2] = -72.0;
    volume->SetOrigin(origin);
    WriteImage(volume.GetPointer(), "head.nrrd");
    const auto files = WriteDicomSeries(volume, "dicom");

    // files[2] is slice2.dcm, from the middle of the list rather than its start. The names after
    // -c follow the order of the inputs, which makes column 3 the DICOM values and column 4 the
    // NRRD values.
    const auto run = RunProgram(ProgramPath("PixelDumpTool"),
                                { "-i", files[2], "head.nrrd", "-c", "dicom", "nrrd", "-o", "dump.csv" });
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    // A message on the error stream fails the test even when the exit code is 0.
    EXPECT_EQ("", run.err);
    const auto csv = ReadCsvWithPython("dump.csv");
    ASSERT_EQ((std::vector<std::string>{ "x", "y", "z", "dicom", "nrrd" }), csv.front());
    // One header row and one row a voxel. If only the given slice had been loaded and dumped, rows
    // would be missing here.
    ASSERT_EQ(1 + volume->GetLargestPossibleRegion().GetNumberOfPixels(), csv.size());
    std::size_t differing = 0;
    std::size_t nonZero = 0;
    for (std::size_t r = 1; r < csv.size(); ++r)
    {
      // The cells are compared as text, without a tolerance, because both columns should show the
      // same short. The comparison adds 1 for a mismatch and 0 otherwise.
      differing += csv[r][3] != csv[r][4];
      nonZero += csv[r][4] != "0";
    }
    EXPECT_EQ(0u, differing);
    // Two columns full of zeros would agree as well, so the match counts only if enough voxels
    // hold something else.
    EXPECT_GT(nonZero, 100u);
  }

  /** pydicom's dose of the file in Gy, voxel by voxel (frame, row, column),
   *  after the columns of a row. */
  std::vector<double> PydicomDoseInGray(const std::string& path, std::size_t& columns)
  {
    // The script prints the number of columns first, then the values row by row. repr keeps the
    // full precision of each double, so the reference itself loses nothing as text.
    const auto run = RunPython(R"(
import sys, pydicom
ds = pydicom.dcmread(sys.argv[1])
print(ds.Columns, ' '.join(repr(float(v)) for v in (ds.pixel_array * float(ds.DoseGridScaling)).flatten()))
)",
                               { path });
    std::vector<double> values;
    std::istringstream stream(run.out);
    // If the script printed nothing, columns keeps the caller's value and the result is empty. The
    // caller therefore starts columns at 0 and checks it before use.
    stream >> columns;
    for (double v; stream >> v;)
      values.push_back(v);
    return values;
  }

  // pydicom's RT doses without a Number of Frames (GDCM stopped the
  // program on them): dumped in Gy, as pydicom scales them.
  TEST(PixelDumpToolDicom, DumpsSingleFrameDosesInGray)
  {
    for (const char* name : { "rtdose_1frame.dcm", "rtdose_expb_1frame.dcm", "rtdose_rle_1frame.dcm" })
    {
      SCOPED_TRACE(name);
      // Each dose gets a directory of its own, so the other two do not lie beside it when the tool
      // looks at the file.
      const std::string directory = std::string("dose_") + name;
      std::filesystem::create_directories(directory);
      const std::string path = directory + "/" + name;
      // Without overwrite_existing a second run in the same directory would throw, because the
      // copy is already there.
      std::filesystem::copy_file(std::string("/usr/lib/python3/dist-packages/pydicom/data/test_files/") + name, path,
                                 std::filesystem::copy_options::overwrite_existing);
      const auto run = RunProgram(ProgramPath("PixelDumpTool"), { "-i", path, "-c", "dose", "-o", "dose.csv" });
      ASSERT_EQ(0, run.exitCode) << run.out << run.err;
      std::size_t columns = 0;
      const std::vector<double> expected = PydicomDoseInGray(path, columns);
      const auto csv = ReadCsvWithPython("dose.csv");
      ASSERT_EQ(expected.size() + 1, csv.size());
      ASSERT_GT(columns, 0u);
      // One frame: the voxel (x, y) is pydicom's [y, x].
      for (std::size_t r = 1; r < csv.size(); ++r)
      {
        // The reference is stored row by row: with 10 columns, the voxel x = 3, y = 2 is entry 2 *
        // 10 + 3 = 23. The z cell is not needed for one frame.
        const std::size_t i = std::stoul(csv[r][1]) * columns + std::stoul(csv[r][0]);
        ASSERT_LT(i, expected.size());
        // The tolerance is relative above 1 Gy and absolute below it: 5e-5 at 50 Gy, 1e-6 at 0.2
        // Gy.
        ASSERT_NEAR(expected[i], std::stod(csv[r][3]), 1e-6 * std::max(1.0, expected[i])) << r;
      }
    }
  }

  // A multi-echo series (3 slices × 2 echoes under one Series Instance UID,
  // no Temporal Position Identifier, written by pydicom): a file of each echo
  // gives the 3D series of its echo, voxel by voxel pydicom's values of that
  // echo's files (x, y, slice).
  TEST(PixelDumpToolDicom, EachEchoOfAMultiEchoSeriesIsASeriesOfItsOwn)
  {
    // Both echoes share the series UID and the slice positions, so the echo number and echo time
    // are what separates them. The echo scales the pixel value, so a mix-up shows: x = 2, y = 1,
    // slice 1 holds 10 + 3 * 3 * 100 + 1 = 911 in echo 1 and 1811 in echo 2.
    const auto written = RunPython(R"(
import os, numpy
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
import pydicom
os.makedirs('echoes', exist_ok=True)
x, y = numpy.meshgrid(numpy.arange(3), numpy.arange(2), indexing='xy')
for e in (1, 2):
    for k in range(3):
        meta = FileMetaDataset()
        meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.4'
        meta.MediaStorageSOPInstanceUID = '1.2.826.0.1.3680043.2.1125.98.3.%d.%d' % (e, k)
        meta.TransferSyntaxUID = ExplicitVRLittleEndian
        ds = Dataset()
        ds.file_meta = meta
        ds.is_little_endian, ds.is_implicit_VR = True, False
        ds.SOPClassUID, ds.SOPInstanceUID = meta.MediaStorageSOPClassUID, meta.MediaStorageSOPInstanceUID
        ds.SeriesInstanceUID, ds.StudyInstanceUID = '1.2.826.0.1.3680043.2.1125.98.1', '1.2.826.0.1.3680043.2.1125.98.2'
        ds.Modality, ds.EchoNumbers, ds.EchoTime = 'MR', e, 10 * e
        ds.Rows, ds.Columns = 2, 3
        ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, 'MONOCHROME2'
        ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 16, 15, 0
        ds.PixelSpacing = [1.0, 1.0]
        ds.ImagePositionPatient = [0.0, 0.0, 2.0 * k]
        ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
        ds.PixelData = (10 + (x + 1) * (y + 2) * 100 * e + k).astype('<u2').tobytes()
        ds.save_as('echoes/e%d_s%d.dcm' % (e, k), write_like_original=False)
for e in (1, 2):
    for k in range(3):
        pixels = pydicom.dcmread('echoes/e%d_s%d.dcm' % (e, k)).pixel_array
        for (r, c), v in numpy.ndenumerate(pixels):
            print(e, c, r, k, v)
)");
    ASSERT_EQ(0, written.exitCode) << written.err;
    // Values stay text because they are compared with CSV cells as they stand; the key "2,2,1,1"
    // holds "1811".
    std::map<std::string, std::string> pydicom; // "echo,x,y,z": value
    std::istringstream lines(written.out);
    for (std::string e, x, y, z, v; lines >> e >> x >> y >> z >> v;)
      pydicom[e + "," + x + "," + y + "," + z] = v;
    // 2 echoes of 3 slices with 2 rows and 3 columns each make 36 values.
    ASSERT_EQ(36u, pydicom.size());
    // The two inputs are different slices, the last of echo 1 and the first of echo 2, so the
    // result must not depend on which slice of an echo is named.
    const auto run = RunProgram(ProgramPath("PixelDumpTool"),
                                { "-i", "echoes/e1_s2.dcm", "echoes/e2_s0.dcm", "-c", "1", "2", "-o", "echoes.csv" });
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    const auto csv = ReadCsvWithPython("echoes.csv");
    ASSERT_EQ((std::vector<std::string>{ "x", "y", "z", "1", "2" }), csv.front());
    // 18 is the 3 x 2 x 3 grid of one echo. Slices of both echoes stacked into one volume would
    // give more rows.
    ASSERT_EQ(1u + 18u, csv.size());
    // A coordinate that the script did not print looks up an empty string, which differs from
    // every printed value and so fails the comparison.
    for (std::size_t r = 1; r < csv.size(); ++r)
      for (const char* echo : { "1", "2" })
        EXPECT_EQ(pydicom[std::string(echo) + "," + csv[r][0] + "," + csv[r][1] + "," + csv[r][2]],
                  csv[r][std::string(echo) == "1" ? 3 : 4])
          << r << " echo " << echo;
  }
}
