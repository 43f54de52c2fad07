// GenericFittingTool run as a real process on fused 3D+t series; the parameter
// images are read back with ITK and compared with closed-form fits and with
// the parameters the series were made from.

#include "vrexCmdAppsTestSupport.h"

#include <crgTestHelpers.h>

#include <vrexIOUtil.h>
#include <vrexPointSet.h>

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkImageRegionIterator.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <sstream>

namespace
{
  using namespace vrex::testing;

  const std::string FittingBanner = "Running Command Line Utility *Generic Fitting*\n";

  std::string Exact(double value)
  {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.17g", value);
    return buffer;
  }

  /** Fuses the volumes into path with the fusion program. */
  void Fuse(const std::vector<std::string>& volumes, const std::vector<double>& boundsMs, const std::string& path)
  {
    std::vector<std::string> arguments = { "-i" };
    arguments.insert(arguments.end(), volumes.begin(), volumes.end());
    arguments.push_back("-t");
    for (double bound : boundsMs)
      arguments.push_back(Exact(bound));
    arguments.insert(arguments.end(), { "-o", path });
    const auto run = RunProgram(ProgramPath("Fuse3Dto4DImageTool"), arguments);
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
  }

  /** Closed-form least squares line through (t, y). */
  std::pair<double, double> LineFit(const std::vector<double>& t, const std::vector<double>& y)
  {
    double mt = 0, my = 0;
    for (std::size_t k = 0; k < t.size(); ++k)
    {
      mt += t[k];
      my += y[k];
    }
    mt /= t.size();
    my /= t.size();
    double stt = 0, sty = 0;
    for (std::size_t k = 0; k < t.size(); ++k)
    {
      stt += (t[k] - mt) * (t[k] - mt);
      sty += (t[k] - mt) * (y[k] - my);
    }
    const double slope = sty / stt;
    return { slope, my - slope * mt };
  }

  std::vector<double> Curve(const SeriesType* series, const VolumeType::IndexType& index)
  {
    std::vector<double> values;
    const auto steps = series->GetLargestPossibleRegion().GetSize()[3];
    for (itk::IndexValueType k = 0; k < static_cast<itk::IndexValueType>(steps); ++k)
      values.push_back(series->GetPixel({ { index[0], index[1], index[2], k } }));
    return values;
  }

  std::vector<double> GridSeconds(const std::vector<double>& boundsMs)
  {
    std::vector<double> grid(boundsMs.begin(), boundsMs.end() - 1);
    for (double& t : grid)
      t /= 1000.0;
    return grid;
  }

  /** Progress pieces "<value>% " on one line, monotone, ending with 100; a
   *  voxel-wise fit reports at least two pieces, a region fit (one curve) may
   *  report just its end. */
  void ExpectProgressLine(const std::string& line, int minimumPieces)
  {
    ASSERT_TRUE(crg::testing::endsWith(line, "100% ")) << line;
    std::istringstream stream(line);
    std::string piece;
    double previous = -1;
    int count = 0;
    while (stream >> piece)
    {
      ASSERT_EQ('%', piece.back()) << line;
      const double value = std::stod(piece.substr(0, piece.size() - 1));
      EXPECT_GE(value, previous) << line;
      EXPECT_LE(value, 100.0);
      previous = value;
      ++count;
    }
    EXPECT_GE(count, minimumPieces);
  }

  std::vector<std::string> Lines(const std::string& text)
  {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
      lines.push_back(line);
    return lines;
  }

  /** The warning of a parameter that ended at its start value in more voxels than the whole fits did. */
  std::string StuckWarning(const std::string& name, std::size_t count, std::size_t voxels)
  {
    return "Warning: " + name + " did not move from its start value in " + std::to_string(count) + " of " +
           std::to_string(voxels) + " voxels: there its value is the start value, not a fit of the data (the model " +
           "did not change with " + name + ", or its start value already was the best fit).";
  }

  /** The voxels of a parameter image that hold the start value, to the solver's resolution: its relative
   *  difference step sqrt(1e-11). */
  /** The voxels of the map that hold the start value bit for bit (where the solver left it). */
  std::size_t AtStartValue(const std::string& path, double start)
  {
    const auto image = ReadImage<itk::Image<double, 3>>(path);
    std::size_t count = 0;
    itk::ImageRegionConstIterator<itk::Image<double, 3>> it(image, image->GetLargestPossibleRegion());
    for (it.GoToBegin(); !it.IsAtEnd(); ++it)
      count += it.Get() == start ? 1 : 0;
    return count;
  }

  /** The warning of a run whose fits ended at their start values ("N voxels" or the mask's mean curve). */
  std::string UnmovedWarning(const std::string& what)
  {
    return "Warning: " + what +
           " start values: their parameter values are the start values (the model did not change with its "
           "parameters, or the start values already were the best fit).";
  }

  /** The solver's lines of a run with -v: "solver" before the fit (its set-up), "counts" after it. */
  struct SolverLines
  {
    std::string setUp;
    std::string counts;
  };

  /** The console lines of a complete run. A run with fits that ended at their start values (or parameters that
   *  did, or curves with NaN values) has its warning lines before the last, in this order. A run with -v (solver
   *  given) also has the solver's set-up before "Started fitting process...", the progress line after it (checked
   *  apart) and the solver's counts after "Finished fitting process". */
  void ExpectRunLines(const ProgramRun& run, const std::string& input, const std::string& maskLine,
                      const std::string& style, const std::string& model,
                      const std::vector<std::string>& warnings = {}, const SolverLines* solver = nullptr)
  {
    std::vector<std::string> expected = { FittingBanner.substr(0, FittingBanner.size() - 1), "Input: " + input,
                                          maskLine, "Style: " + style, model };
    if (solver != nullptr)
      expected.push_back(solver->setUp);
    expected.push_back("Started fitting process...");
    const std::size_t progress = expected.size();
    if (solver != nullptr)
      expected.push_back("<progress>");
    expected.push_back("Finished fitting process");
    if (solver != nullptr)
      expected.push_back(solver->counts);
    expected.insert(expected.end(), warnings.begin(), warnings.end());
    expected.push_back("Processing finished.");
    auto lines = Lines(run.out);
    ASSERT_EQ(expected.size(), lines.size()) << run.out;
    if (solver != nullptr)
    {
      ExpectProgressLine(lines[progress], style == "ROI based" ? 1 : 2);
      lines[progress] = "<progress>";
    }
    for (std::size_t k = 0; k < expected.size(); ++k)
      EXPECT_EQ(expected[k], lines[k]) << k;
  }

  /** Compares every voxel of the parameter image with the expected value. */
  void ExpectParameterImage(const std::string& path, const std::function<double(const VolumeType::IndexType&)>& expected,
                            double tolerance)
  {
    ASSERT_TRUE(FileExists(path)) << path;
    const auto image = ReadImage<itk::Image<double, 3>>(path);
    std::size_t mismatches = 0;
    itk::ImageRegionConstIterator<itk::Image<double, 3>> it(image, image->GetLargestPossibleRegion());
    for (it.GoToBegin(); !it.IsAtEnd(); ++it)
    {
      const double want = expected(it.GetIndex());
      if (!(std::abs(it.Get() - want) <= tolerance * (1.0 + std::abs(want))) && mismatches++ < 5)
        ADD_FAILURE() << path << " at " << it.GetIndex() << ": " << it.Get() << " instead of " << want;
    }
    EXPECT_EQ(0u, mismatches) << path;
  }

  class GenericFittingTool : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      m_Series = WriteHeadSeries(".", 12);
      Fuse(m_Series.volumePaths, m_Series.boundsMs, "fused.nrrd");
    }

    HeadSeries m_Series;
  };

  TEST_F(GenericFittingTool, PixelBasedLinearFitGivesTheClosedFormLinePerVoxel)
  {
    // With -v: the progress and the solver's lines as well.
    const auto run = RunProgram(ProgramPath("GenericFittingTool"), { "-i", "fused.nrrd", "-o", "fit.nrrd", "-v" });
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    // The voxels outside the head whose line is the start line (slope 1, offset 0) end where they start.
    std::size_t atStart = 0;
    itk::ImageRegionConstIteratorWithIndex<VolumeType> offsets(m_Series.offset, m_Series.offset->GetLargestPossibleRegion());
    for (offsets.GoToBegin(); !offsets.IsAtEnd(); ++offsets)
      atStart += offsets.Get() == 0.0f && m_Series.slope->GetPixel(offsets.GetIndex()) == 1.0f ? 1 : 0;
    ASSERT_GT(atStart, 1u);
    // Where only one of the two stays, the parameter is named: the slope stays 1 where the series rises by
    // 1 a second, the offset 0 where the curve starts at 0.
    const std::size_t voxels = m_Series.offset->GetLargestPossibleRegion().GetNumberOfPixels();
    const std::size_t slopeAtStart = AtStartValue("fit_slope.nrrd", 1.0);
    const std::size_t offsetAtStart = AtStartValue("fit_offset.nrrd", 0.0);
    ASSERT_GT(slopeAtStart, atStart);
    ASSERT_GT(offsetAtStart, atStart);
    const SolverLines solver = {
      "Solver: Levenberg-Marquardt, least squares (Chi^2: normalized sum of squared differences), on every voxel's "
      "curve; start values slope = 1, offset = 0",
      "Solver: " + std::to_string(voxels) + " curves fitted, " + std::to_string(atStart) +
        " of them ended at their start values; 0 not fitted (NaN or infinite values)."
    };
    ExpectRunLines(run, "fused.nrrd", "Mask:  none", "pixel based", "Model:  linear",
                   { UnmovedWarning(std::to_string(atStart) + " voxels did not move from their"),
                     StuckWarning("slope", slopeAtStart, voxels), StuckWarning("offset", offsetAtStart, voxels) },
                   &solver);

    const auto fused = ReadImage<SeriesType>("fused.nrrd");
    const auto grid = GridSeconds(m_Series.boundsMs);
    ExpectParameterImage("fit_slope.nrrd", [&](const auto& index) { return LineFit(grid, Curve(fused, index)).first; },
                         1e-5);
    ExpectParameterImage("fit_offset.nrrd",
                         [&](const auto& index) { return LineFit(grid, Curve(fused, index)).second; }, 1e-5);
    // ... which are the parameters the series was made from.
    ExpectParameterImage("fit_slope.nrrd", [&](const auto& index) { return m_Series.slope->GetPixel(index); }, 1e-4);
  }

  TEST_F(GenericFittingTool, RoiBasedFitIsTheLineOfTheMeanCurveInsideTheMask)
  {
    // A few atlas labels as the region.
    auto region = LabelImageType::New();
    region->CopyInformation(m_Series.atlas);
    region->SetRegions(m_Series.atlas->GetLargestPossibleRegion());
    region->Allocate();
    itk::ImageRegionConstIterator<LabelImageType> labels(m_Series.atlas, m_Series.atlas->GetLargestPossibleRegion());
    itk::ImageRegionIterator<LabelImageType> out(region, region->GetLargestPossibleRegion());
    std::size_t inside = 0;
    for (labels.GoToBegin(), out.GoToBegin(); !labels.IsAtEnd(); ++labels, ++out)
    {
      out.Set(labels.Get() > 0 && labels.Get() <= 20 ? 1 : 0);
      inside += out.Get();
    }
    ASSERT_GT(inside, 10u);
    WriteImage(region.GetPointer(), "region.nrrd");

    const auto run =
      RunProgram(ProgramPath("GenericFittingTool"), { "-i", "fused.nrrd", "-m", "region.nrrd", "-r", "-o", "roi.nii.gz" });
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    ExpectRunLines(run, "fused.nrrd", "Mask:  region.nrrd", "ROI based", "Model:  linear");

    const auto fused = ReadImage<SeriesType>("fused.nrrd");
    std::vector<double> mean(12, 0.0);
    itk::ImageRegionConstIterator<LabelImageType> mask(region, region->GetLargestPossibleRegion());
    for (mask.GoToBegin(); !mask.IsAtEnd(); ++mask)
    {
      if (mask.Get() > 0)
      {
        const auto curve = Curve(fused, mask.GetIndex());
        for (std::size_t k = 0; k < 12; ++k)
          mean[k] += curve[k] / inside;
      }
    }
    const auto line = LineFit(GridSeconds(m_Series.boundsMs), mean);
    ExpectParameterImage("roi_slope.nii.gz",
                         [&](const auto& index) { return region->GetPixel(index) > 0 ? line.first : 0.0; }, 1e-5);
    ExpectParameterImage("roi_offset.nii.gz",
                         [&](const auto& index) { return region->GetPixel(index) > 0 ? line.second : 0.0; }, 1e-5);
  }

  /** A series of volumes of the size, value(index, step) in each voxel, fused into path with 1 s steps
   *  (the volumes are written as <stem><step>.nrrd). */
  void WriteVolumeSeries(const std::string& path, const itk::Size<3>& size, unsigned int steps,
                         const std::function<float(const VolumeType::IndexType&, unsigned int)>& value,
                         const std::string& stem)
  {
    std::vector<std::string> volumes;
    std::vector<double> bounds;
    for (unsigned int k = 0; k <= steps; ++k)
      bounds.push_back(1000.0 * k);
    for (unsigned int k = 0; k < steps; ++k)
    {
      auto volume = VolumeType::New();
      volume->SetRegions(VolumeType::RegionType(size));
      volume->Allocate();
      itk::ImageRegionIteratorWithIndex<VolumeType> it(volume, volume->GetLargestPossibleRegion());
      for (it.GoToBegin(); !it.IsAtEnd(); ++it)
        it.Set(value(it.GetIndex(), k));
      volumes.push_back(stem + std::to_string(k) + ".nrrd");
      WriteImage(volume.GetPointer(), volumes.back());
    }
    Fuse(volumes, bounds, path);
  }

  /** A small series y = f(params(index), t) fused with 1 s steps. */
  std::vector<std::vector<double>> WriteFormulaSeries(
    const std::string& path, unsigned int parameters,
    const std::function<double(const std::vector<double>&, double)>& curve)
  {
    const itk::Size<3> size = { { 5, 4, 3 } };
    const auto parametersOf = [parameters](const VolumeType::IndexType& index) {
      std::vector<double> p;
      p.push_back(20.0 + 5.0 * index[0] + index[1]);
      if (parameters > 1)
        p.push_back(0.1 + 0.05 * index[2] + 0.01 * index[0]);
      if (parameters > 2)
        p.push_back(0.5 - 0.1 * index[1]);
      return p;
    };
    std::vector<std::vector<double>> truth(parameters); // per parameter, voxel in buffer order
    auto grid = VolumeType::New();
    grid->SetRegions(VolumeType::RegionType(size));
    grid->Allocate();
    for (itk::ImageRegionConstIteratorWithIndex<VolumeType> it(grid, grid->GetLargestPossibleRegion()); !it.IsAtEnd();
         ++it)
    {
      const auto p = parametersOf(it.GetIndex());
      for (unsigned int i = 0; i < parameters; ++i)
        truth[i].push_back(p[i]);
    }
    WriteVolumeSeries(path, size, 12,
                      [&](const VolumeType::IndexType& index, unsigned int k) {
                        return static_cast<float>(curve(parametersOf(index), static_cast<double>(k)));
                      },
                      "formula");
    return truth;
  }

  void ExpectTruth(const std::string& path, const std::vector<double>& truth, double tolerance)
  {
    const auto image = ReadImage<itk::Image<double, 3>>(path);
    ASSERT_EQ(truth.size(), image->GetLargestPossibleRegion().GetNumberOfPixels());
    itk::ImageRegionConstIterator<itk::Image<double, 3>> it(image, image->GetLargestPossibleRegion());
    std::size_t voxel = 0;
    for (it.GoToBegin(); !it.IsAtEnd(); ++it, ++voxel)
      EXPECT_NEAR(truth[voxel], it.Get(), tolerance * (1.0 + std::abs(truth[voxel]))) << path << " voxel " << voxel;
  }

  /** 4D NIfTI files that nibabel writes with y = 10 + slope·t (t in seconds,
   *  5 s steps), the step given in each time unit of xyzt_units (an unknown
   *  unit is read as seconds): the linear fit gives the slope per second. */
  TEST(GenericFittingToolNiftiTimeUnits, LinearSlopesArePerSecondInEveryUnit)
  {
    const auto written = RunPython(R"(
import sys, numpy, nibabel
t = numpy.arange(6) * 5.0
x, y = numpy.meshgrid(numpy.arange(3), numpy.arange(2), indexing='ij')
slope = 0.5 * (x + 1) * (y + 2)
values = (10.0 + slope[:, :, None, None] * t[None, None, None, :]).astype(numpy.float32)
for unit, step in [('sec', 5.0), ('msec', 5000.0), ('usec', 5.0e6), ('unknown', 5.0)]:
    image = nibabel.Nifti1Image(values, numpy.eye(4))
    image.header.set_xyzt_units('mm', unit)
    image.header.set_zooms((1.0, 1.0, 1.0, step))
    image.to_filename('series_' + unit + '.nii')
)");
    ASSERT_EQ(0, written.exitCode) << written.err;
    for (const char* unit : { "sec", "msec", "usec", "unknown" })
    {
      SCOPED_TRACE(unit);
      const std::string input = std::string("series_") + unit + ".nii";
      const auto run = RunProgram(ProgramPath("GenericFittingTool"), { "-i", input, "-o", std::string("line_") + unit + ".nrrd" });
      ASSERT_EQ(0, run.exitCode) << run.out << run.err;
      ExpectParameterImage(std::string("line_") + unit + "_slope.nrrd",
                           [](const auto& index) { return 0.5 * (index[0] + 1) * (index[1] + 2); }, 1e-5);
      ExpectParameterImage(std::string("line_") + unit + "_offset.nrrd", [](const auto&) { return 10.0; }, 1e-5);
    }
  }

#ifdef VREX_CMDAPPS_WITH_DICOM
  /** A DICOM dynamic series that pydicom writes with y = 10 + slope·t, timed
   *  by Trigger Time (5 s steps in ms) without Acquisition Time, 3 × 2
   *  pixels and 2 slices per time point: the linear fit gives the slope per
   *  second. The same series without any time says the step it assumes. */
  TEST(GenericFittingToolDicomTime, SeriesTimedByTriggerTimeGivesSlopesPerSecond)
  {
    const auto written = RunPython(R"(
import os, sys, numpy
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
for folder, timed in (('trigger', True), ('untimed', False)):
    os.makedirs(folder, exist_ok=True)
    series = '1.2.826.0.1.3680043.2.1125.96.%d' % timed
    for t in range(6):
        for k in range(2):
            x, y = numpy.meshgrid(numpy.arange(3), numpy.arange(2), indexing='xy')
            values = 10 + (x + 1) * (y + 2) * 5 * t
            meta = FileMetaDataset()
            meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.4'
            meta.MediaStorageSOPInstanceUID = series + '.%d.%d' % (t, k)
            meta.TransferSyntaxUID = ExplicitVRLittleEndian
            ds = Dataset()
            ds.file_meta = meta
            ds.is_little_endian, ds.is_implicit_VR = True, False
            ds.SOPClassUID, ds.SOPInstanceUID = meta.MediaStorageSOPClassUID, meta.MediaStorageSOPInstanceUID
            ds.SeriesInstanceUID, ds.StudyInstanceUID = series, series + '.9'
            ds.Modality = 'MR'
            ds.InstanceNumber = 1 + k + 2 * t
            ds.TemporalPositionIdentifier = t + 1
            if timed:
                ds.TriggerTime = str(5000 * t)
            ds.Rows, ds.Columns = 2, 3
            ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, 'MONOCHROME2'
            ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 16, 15, 0
            ds.PixelSpacing = [1.0, 1.0]
            ds.ImagePositionPatient = [0.0, 0.0, 2.0 * k]
            ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
            ds.PixelData = values.astype('<u2').tobytes()
            ds.save_as(os.path.join(folder, 'image%02d.dcm' % ((7 * (1 + k + 2 * t)) % 12)), write_like_original=False)
)");
    ASSERT_EQ(0, written.exitCode) << written.err;
    const auto run = RunProgram(ProgramPath("GenericFittingTool"), { "-i", "trigger/image00.dcm", "-o", "trigger.nrrd" });
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    ExpectParameterImage("trigger_slope.nrrd", [](const auto& index) { return (index[0] + 1.0) * (index[1] + 2.0); }, 1e-5);
    ExpectParameterImage("trigger_offset.nrrd", [](const auto&) { return 10.0; }, 1e-5);
    EXPECT_EQ(std::string::npos, (run.out + run.err).find("assumed")) << run.out << run.err;
    const auto untimed = RunProgram(ProgramPath("GenericFittingTool"), { "-i", "untimed/image00.dcm", "-o", "untimed.nrrd" });
    ASSERT_EQ(0, untimed.exitCode) << untimed.out << untimed.err;
    EXPECT_NE(std::string::npos, (untimed.out + untimed.err)
                                   .find("Temporal Position Identifier (0020,0100) is taken as seconds, time steps of "
                                         "1 s assumed"))
      << untimed.out << untimed.err;
    // 1 s steps: the slope per second of values 5 s apart in the file.
    ExpectParameterImage("untimed_slope.nrrd", [](const auto& index) { return 5.0 * (index[0] + 1.0) * (index[1] + 2.0); },
                         1e-5);
  }

  /** Images that repeat at their positions by their echo are no time
   *  points: a multi-echo series (3 slices × 2 echoes under one Series
   *  Instance UID, no Temporal Position Identifier, pydicom's) opens as the
   *  3D series of one echo and is refused as one time step, naming no time
   *  it assumed. An ultrasound cine of 10 frames with a Frame Time of 40 ms
   *  (y = 10 + 2·(x + 1)·(y + 2) per frame) is fitted at 40 ms steps: the
   *  slope per second is 50·(x + 1)·(y + 2). */
  TEST(GenericFittingToolDicomTime, EchoesAreNoTimePointsAndACineIsFittedAtItsFrameTime)
  {
    const auto written = RunPython(R"(
import os, numpy
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
def write(path, cls, pixels, uid, **attrs):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = cls
    meta.MediaStorageSOPInstanceUID = uid
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.SOPClassUID, ds.SOPInstanceUID = cls, uid
    ds.SeriesInstanceUID, ds.StudyInstanceUID = '1.2.826.0.1.3680043.2.1125.97.1', '1.2.826.0.1.3680043.2.1125.97.2'
    ds.Rows, ds.Columns = pixels.shape[-2:]
    if pixels.ndim == 3:
        ds.NumberOfFrames = pixels.shape[0]
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, 'MONOCHROME2'
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 16, 15, 0
    ds.PixelSpacing = [1.0, 1.0]
    for key, value in attrs.items():
        setattr(ds, key, value)
    ds.PixelData = pixels.astype('<u2').tobytes()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    ds.save_as(path, write_like_original=False)
x, y = numpy.meshgrid(numpy.arange(3), numpy.arange(2), indexing='xy')
for e in (1, 2):
    for k in range(3):
        write('echoes/e%d_s%d.dcm' % (e, k), '1.2.840.10008.5.1.4.1.1.4', 10 + (x + 1) * (y + 2) * 100 * e + k,
              '1.2.826.0.1.3680043.2.1125.97.3.%d.%d' % (e, k), Modality='MR', EchoNumbers=e, EchoTime=10 * e,
              AcquisitionTime='120000', ContentTime='12000%d' % e,
              ImagePositionPatient=[0.0, 0.0, 2.0 * k], ImageOrientationPatient=[1, 0, 0, 0, 1, 0])
write('cine/cine.dcm', '1.2.840.10008.5.1.4.1.1.3.1',
      numpy.stack([10 + (x + 1) * (y + 2) * 2 * f for f in range(10)]), '1.2.826.0.1.3680043.2.1125.97.4',
      Modality='US', FrameTime=40, FrameIncrementPointer=0x00181063)
)");
    ASSERT_EQ(0, written.exitCode) << written.err;
    for (const char* file : { "echoes/e1_s0.dcm", "echoes/e2_s1.dcm" })
    {
      SCOPED_TRACE(file);
      const auto echo = RunProgram(ProgramPath("GenericFittingTool"), { "-i", file, "-o", "echo.nrrd" });
      EXPECT_EQ(1, echo.exitCode) << echo.out << echo.err;
      const std::string said = echo.out + echo.err;
      EXPECT_NE(std::string::npos, said.find("The image has 1 time steps, fewer than the 2 parameters")) << said;
      EXPECT_NE(std::string::npos, said.find("holds 2 echoes under its Series Instance UID")) << said;
      EXPECT_EQ(std::string::npos, said.find("assumed")) << said;
      EXPECT_FALSE(FileExists("echo_slope.nrrd"));
    }
    const auto run = RunProgram(ProgramPath("GenericFittingTool"), { "-i", "cine/cine.dcm", "-o", "cine.nrrd" });
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_EQ(std::string::npos, (run.out + run.err).find("assumed")) << run.out << run.err;
    ExpectParameterImage("cine_slope.nrrd", [](const auto& index) { return 50.0 * (index[0] + 1.0) * (index[1] + 2.0); },
                         1e-5);
    ExpectParameterImage("cine_offset.nrrd", [](const auto&) { return 10.0; }, 1e-5);
  }

  /** Dynamic series as scanners and archives store them, written by pydicom
   *  (the outside-encoder corpus's dynamic series: values rising by 30 per
   *  time point, 2 slices each, files named against the time order): timed
   *  by Trigger Time alone (2.5 s steps), by Acquisition Number and
   *  Acquisition Time (6 s), both without a Temporal Position Identifier,
   *  and by Acquisition Times that pass midnight under one Acquisition Date
   *  (5 s). The linear fit gives the slope per second of the true steps,
   *  with no step assumed. */
  TEST(GenericFittingToolDicomTime, SeriesTimedWithoutTemporalPositionsOrPastMidnightGiveSlopesPerSecond)
  {
    const auto written = RunPython(R"(
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
import vrexOutsideEncoders as corpus
corpus.dynamic('trigger_only', trigger=2500, temporal=False, rise=30)
corpus.dynamic('acquisition_number_and_time', temporal=False, numbered=True, acquisition=('20260101', '120000', 6), rise=30)
corpus.dynamic('midnight_same_date', acquisition=('20260101', '235955', 5), rise=30)
)", { ".", VREX_OUTSIDE_ENCODERS_SCRIPT });
    ASSERT_EQ(0, written.exitCode) << written.err;
    struct Case
    {
      const char* folder;
      double step;      // seconds
      const char* said; // a part of the program's output, or nullptr
    };
    const Case cases[] = { { "trigger_only", 2.5, nullptr },
                           { "acquisition_number_and_time", 6.0, nullptr },
                           { "midnight_same_date", 5.0, "so they are taken modulo 24 h" } };
    for (const Case& c : cases)
    {
      SCOPED_TRACE(c.folder);
      const std::string output = std::string(c.folder) + "_fit.nrrd";
      const auto run =
        RunProgram(ProgramPath("GenericFittingTool"), { "-i", std::string(c.folder) + "/image00.dcm", "-o", output });
      ASSERT_EQ(0, run.exitCode) << run.out << run.err;
      ExpectParameterImage(std::string(c.folder) + "_fit_slope.nrrd", [&c](const auto&) { return 30.0 / c.step; }, 1e-5);
      EXPECT_EQ(std::string::npos, (run.out + run.err).find("assumed")) << run.out << run.err;
      if (c.said)
        EXPECT_NE(std::string::npos, (run.out + run.err).find(c.said)) << run.out << run.err;
    }
  }
#endif

  TEST_F(GenericFittingTool, FormulaModelsRecoverTheirParameters)
  {
    const struct
    {
      const char* function;
      const char* formula;
      std::function<double(const std::vector<double>&, double)> curve;
    } cases[] = {
      { "2", "a*exp(-b*x)", [](const std::vector<double>& p, double t) { return p[0] * std::exp(-p[1] * t); } },
      { "3", "a + b*x + c*x^2",
        [](const std::vector<double>& p, double t) { return p[0] + p[1] * t + p[2] * t * t; } },
    };
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.formula);
      const unsigned int n = static_cast<unsigned int>(std::stoi(c.function));
      const std::string series = std::string("formula") + c.function + ".nrrd";
      const auto truth = WriteFormulaSeries(series, n, c.curve);
      const std::string output = std::string("formula") + c.function + "_fit.nrrd";
      const auto run = RunProgram(ProgramPath("GenericFittingTool"),
                                  { "--function", c.function, "--formular", c.formula, "-i", series, "-o", output });
      ASSERT_EQ(0, run.exitCode) << run.out << run.err;
      ExpectRunLines(run, series, "Mask:  none", "pixel based",
                     std::string("Model:  generic (") + c.function + " parameter)");
      // One name past the last parameter, whose file must not exist.
      const std::string names[] = { "a", "b", "c", "d" };
      for (unsigned int i = 0; i < n; ++i)
        ExpectTruth(std::string("formula") + c.function + "_fit_" + names[i] + ".nrrd", truth[i], 1e-4);
      EXPECT_FALSE(FileExists(std::string("formula") + c.function + "_fit_" + names[n] + ".nrrd"));
    }
  }

  // A formula that does not depend on its parameters leaves every voxel (or
  // the mask's mean curve) at the start values: the run says so.
  TEST_F(GenericFittingTool, FitsThatDidNotMoveAreCountedAfterTheFit)
  {
    const auto size = m_Series.offset->GetLargestPossibleRegion().GetSize();
    const std::size_t voxels = size[0] * size[1] * size[2];
    const auto pixel = RunProgram(ProgramPath("GenericFittingTool"),
                                  { "-f", "2", "-y", "0*a + 0*b*x", "-i", "fused.nrrd", "-o", "flat.nrrd" });
    ASSERT_EQ(0, pixel.exitCode) << pixel.out << pixel.err;
    ExpectRunLines(pixel, "fused.nrrd", "Mask:  none", "pixel based", "Model:  generic (2 parameter)",
                   { UnmovedWarning(std::to_string(voxels) + " voxels did not move from their") });

    WriteImage(m_Series.atlas.GetPointer(), "atlas.nrrd");
    const auto region = RunProgram(ProgramPath("GenericFittingTool"), { "-f", "2", "-y", "0*a + 0*b*x", "-i",
                                                                         "fused.nrrd", "-m", "atlas.nrrd", "-r", "-o",
                                                                         "flat-roi.nrrd" });
    ASSERT_EQ(0, region.exitCode) << region.out << region.err;
    ExpectRunLines(region, "fused.nrrd", "Mask:  atlas.nrrd", "ROI based", "Model:  generic (2 parameter)",
                   { UnmovedWarning("The fit of the mask's mean curve did not move from its") });
  }

  // A parameter the model does not depend on stays at its start value in every voxel while the other one
  // moves: the run names it and counts its voxels.
  TEST_F(GenericFittingTool, AParameterThatStaysAtItsStartValueIsNamedWithItsCount)
  {
    WriteFormulaSeries("line.nrrd", 2, [](const std::vector<double>& p, double t) { return p[0] + p[1] * t; });
    const auto run =
      RunProgram(ProgramPath("GenericFittingTool"), { "-f", "2", "-y", "a + 0*b*x", "-i", "line.nrrd", "-o", "stuck.nrrd" });
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    const std::size_t voxels = 5 * 4 * 3;
    ASSERT_EQ(voxels, AtStartValue("stuck_b.nrrd", 1.0));
    ASSERT_EQ(0u, AtStartValue("stuck_a.nrrd", 1.0));
    ExpectRunLines(run, "line.nrrd", "Mask:  none", "pixel based", "Model:  generic (2 parameter)",
                   { StuckWarning("b", voxels, voxels) });
  }

  // Curves with a NaN are not fitted: their voxels are counted and named, the others are fitted. A mask that
  // selects only such voxels leaves nothing fitted: the run fails and writes nothing.
  TEST_F(GenericFittingTool, VoxelsWithNaNValuesAreCountedAndAFitOfNothingFails)
  {
    const auto nanVoxel = [](const VolumeType::IndexType& index) { return index[0] < 2 && index[1] < 2 && index[2] < 2; };
    const itk::Size<3> size = { { 5, 4, 3 } };
    WriteVolumeSeries("nan.nrrd", size, 6,
                      [&](const VolumeType::IndexType& index, unsigned int k) {
                        return nanVoxel(index) && k == 3 ? std::numeric_limits<float>::quiet_NaN()
                                                         : static_cast<float>(2.0 + 0.5 * k + index[0]);
                      },
                      "nan");

    const auto run = RunProgram(ProgramPath("GenericFittingTool"), { "-i", "nan.nrrd", "-o", "nanfit.nrrd" });
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    ExpectRunLines(run, "nan.nrrd", "Mask:  none", "pixel based", "Model:  linear",
                   { "Warning: 8 voxels hold NaN values and were not fitted: their maps are NaN there." });
    // The slope of every other voxel; NaN in the maps of the voxels not fitted.
    const auto slopes = ReadImage<itk::Image<double, 3>>("nanfit_slope.nrrd");
    itk::ImageRegionConstIteratorWithIndex<itk::Image<double, 3>> slope(slopes, slopes->GetLargestPossibleRegion());
    for (slope.GoToBegin(); !slope.IsAtEnd(); ++slope)
    {
      if (nanVoxel(slope.GetIndex()))
        EXPECT_TRUE(std::isnan(slope.Get())) << slope.GetIndex();
      else
        EXPECT_NEAR(0.5, slope.Get(), 1e-6) << slope.GetIndex();
    }

    // Only the NaN voxels.
    auto mask = LabelImageType::New();
    mask->SetRegions(LabelImageType::RegionType(size));
    mask->Allocate();
    itk::ImageRegionIteratorWithIndex<LabelImageType> it(mask, mask->GetLargestPossibleRegion());
    for (it.GoToBegin(); !it.IsAtEnd(); ++it)
      it.Set(nanVoxel(it.GetIndex()) ? 1 : 0);
    WriteImage(mask.GetPointer(), "nanmask.nrrd");
    for (const bool roi : { false, true })
    {
      SCOPED_TRACE(roi);
      std::vector<std::string> arguments = { "-i", "nan.nrrd", "-m", "nanmask.nrrd", "-o", "nothing.nrrd" };
      if (roi)
        arguments.push_back("-r");
      const auto failed = RunProgram(ProgramPath("GenericFittingTool"), arguments);
      EXPECT_EQ(1, failed.exitCode) << failed.out << failed.err;
      const std::string masked = MaskLogTimes(failed.out);
      EXPECT_NE(std::string::npos,
                masked.find(roi ? "Warning: The mean curve holds NaN values and was not fitted: its maps are NaN.\n"
                                : "Warning: 8 voxels hold NaN values and were not fitted: their maps are NaN there.\n"))
        << masked;
      EXPECT_NE(std::string::npos,
                masked.find(std::string("#T# ERROR: Nothing was fitted: ") +
                            (roi ? "the mask's mean curve holds" : "every curve holds") +
                            " NaN or infinite values. No result is written to \"nothing.nrrd\"."))
        << masked;
      EXPECT_EQ(std::string::npos, failed.out.find("Processing finished.")) << failed.out;
      for (const auto& name : DirectoryEntries("."))
        EXPECT_FALSE(crg::testing::startsWith(name, "nothing")) << name;
    }
  }

  // Finite curves and a formula without a finite value: the maps would be NaN everywhere, so the run fails
  // with "Nothing was fitted" and writes nothing, as a fit of curves with NaN does.
  TEST_F(GenericFittingTool, AFormulaWithoutAFiniteValueFitsNothing)
  {
    for (const bool roi : { false, true })
    {
      SCOPED_TRACE(roi);
      WriteImage(m_Series.atlas.GetPointer(), "atlas.nrrd");
      std::vector<std::string> arguments = { "-f", "1", "-y", "a/(x-x)", "-i", "fused.nrrd", "-o", "nan.nrrd" };
      if (roi)
        arguments.insert(arguments.end(), { "-m", "atlas.nrrd", "-r" });
      const auto run = RunProgram(ProgramPath("GenericFittingTool"), arguments);
      EXPECT_EQ(1, run.exitCode) << run.out << run.err;
      const std::string masked = MaskLogTimes(run.out);
      const std::size_t voxels = m_Series.offset->GetLargestPossibleRegion().GetNumberOfPixels();
      EXPECT_NE(std::string::npos,
                masked.find("#T# ERROR: Nothing was fitted: " +
                            (roi ? std::string("the fit of the mask's mean curve gave no finite parameter value")
                                 : "the fit gave no finite parameter value in any of the " + std::to_string(voxels) +
                                     " curves") +
                            " (the model is not finite there, for example a formula that divides by zero). No "
                            "result is written to \"nan.nrrd\"."))
        << masked;
      EXPECT_EQ(std::string::npos, run.out.find("Processing finished.")) << run.out;
      for (const auto& name : DirectoryEntries("."))
        EXPECT_FALSE(crg::testing::startsWith(name, "nan")) << name;
    }
  }

  // Pure noise around 0: every voxel's line moves from the start (1, 0), the offsets by less than the
  // solver's difference step; no parameter and no voxel is named as not moved.
  TEST_F(GenericFittingTool, ALineThroughNoiseAroundZeroNamesNothingAsNotMoved)
  {
    const itk::Size<3> size = { { 6, 5, 4 } };
    WriteVolumeSeries("noise.nrrd", size, 8,
                      [](const VolumeType::IndexType& index, unsigned int k) {
                        // A fixed sequence (the same on every machine) within 1e-6 of 0.
                        const auto n = static_cast<unsigned int>(index[0] + 7 * index[1] + 53 * index[2] + 331 * k);
                        return static_cast<float>(1e-6 * (static_cast<double>((n * 2654435761u) % 2001u) / 1000.0 - 1.0));
                      },
                      "noise");
    const auto run = RunProgram(ProgramPath("GenericFittingTool"), { "-i", "noise.nrrd", "-o", "noisefit.nrrd", "-v" });
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_EQ(std::string::npos, run.out.find("did not move")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("Solver: 120 curves fitted, 0 of them ended at their start values;"))
      << run.out;
    // Every offset ends near its start 0, where a tolerance of the solver's step would have named it.
    const auto offsets = ReadImage<itk::Image<double, 3>>("noisefit_offset.nrrd");
    itk::ImageRegionConstIterator<itk::Image<double, 3>> it(offsets, offsets->GetLargestPossibleRegion());
    for (it.GoToBegin(); !it.IsAtEnd(); ++it)
    {
      EXPECT_LT(std::abs(it.Get()), std::sqrt(1e-11));
      EXPECT_NE(0.0, it.Get());
    }
  }

  // A command line the parser refuses is named in the first line of standard error, before the usage.
  TEST(GenericFittingToolCommandLine, ARefusedCommandLineIsNamedInItsFirstLine)
  {
    const struct
    {
      std::vector<std::string> arguments;
      std::string first;
    } cases[] = {
      { { "-i", "fused.nrrd" }, "Invalid command line: The option \"--output\" is missing." },
      { { "-o", "fit.nrrd" }, "Invalid command line: The option \"--input\" is missing." },
      { { "-i=fused.nrrd", "-o", "fit.nrrd" },
        "Invalid command line: Unknown option \"-i=fused.nrrd\": give the value after the option and a blank "
        "(\"-i fused.nrrd\"). The option \"--input\" is missing." },
      { { "--frobnicate" },
        "Invalid command line: Unknown option \"--frobnicate\". The options \"--input\" and \"--output\" are "
        "missing." },
      { { "-i", "fused.nrrd", "-o" }, "Invalid command line: The option \"-o\" needs a value." },
      // An option's value left out before the next option: that option is no file to read.
      { { "-i", "-o", "fit.nrrd" },
        "Invalid command line: The option \"-i\" needs a value (\"-o\" is the name of an option)." },
      { { "-i", "-v", "-o", "fit.nrrd" },
        "Invalid command line: The option \"-i\" needs a value (\"-v\" is the name of an option)." },
      { { "-i", "fused.nrrd", "-m", "--output", "fit.nrrd" },
        "Invalid command line: The option \"-m\" needs a value (\"--output\" is the name of an option)." },
    };
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.first);
      const auto run = RunProgram(ProgramPath("GenericFittingTool"), c.arguments);
      EXPECT_EQ(1, run.exitCode);
      EXPECT_EQ(c.first + "\n", run.err);
      // The usage follows on standard output.
      EXPECT_TRUE(crg::testing::startsWith(run.out, FittingBanner + "Command Line Utility *Generic Fitting*")) << run.out;
    }
  }

  // The fit's time is in seconds, not in the ms of the time bounds: the help says so where it names the
  // model and the formula.
  TEST(GenericFittingToolHelp, SaysThatTimeIsInSeconds)
  {
    const auto run = RunProgram(ProgramPath("GenericFittingTool"), { "--help" });
    for (const char* text : { "Time is in seconds (the image's time bounds, kept in ms, divided by 1000): the linear "
                              "slope is per second.",
                              "Its time variable x is in seconds (the image's time bounds, kept in ms, divided by "
                              "1000), so its rates come out per second" })
    {
      // The help text wraps its lines: compare with the blanks and line breaks simplified.
      std::string flat;
      for (const char c : run.out)
        if (!(std::isspace(static_cast<unsigned char>(c)) && !flat.empty() && flat.back() == ' '))
          flat += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
      EXPECT_NE(std::string::npos, flat.find(text)) << run.out;
    }
  }

  TEST_F(GenericFittingTool, BadCommandLinesEndWithTheirMessageAndWriteNothing)
  {
    WriteFilledMask(m_Series.atlas, 0, "empty.nrrd");
    WriteFilledMask(m_Series.atlas, 1, "corner.nrrd", 4);
    crg::testing::writeTextFile("broken.nrrd", "NRRD0004\nthis is no header\n");
    crg::testing::writeTextFile("notes.txt", "no image\n");
    auto points = vrex::PointSet::New();
    vrex::IOUtil::Save(points, "points.vps");
    const std::string functionError =
      "\" is neither \"Linear\" nor a number of formula parameters from 1 to 10.\n";
    const struct
    {
      std::vector<std::string> arguments;
      std::string err;    // exact standard error, when not empty
      std::string logged; // part of the error log line, when not empty
      std::string before; // what standard output holds before the log line
    } cases[] = {
      { { "-f", "linear", "-y", "a*x", "-i", "fused.nrrd", "-o", "fit.nrrd" },
        "Cannot fit. The function \"linear" + functionError, "", "" },
      { { "-f", "0", "-y", "a*x", "-i", "fused.nrrd", "-o", "fit.nrrd" },
        "Cannot fit. The function \"0" + functionError, "", "" },
      { { "-f", "11", "-y", "a*x", "-i", "fused.nrrd", "-o", "fit.nrrd" },
        "Cannot fit. The function \"11" + functionError, "", "" },
      { { "-f", "2.5", "-y", "a*x", "-i", "fused.nrrd", "-o", "fit.nrrd" },
        "Cannot fit. The function \"2.5" + functionError, "", "" },
      { { "-f", "2", "-i", "fused.nrrd", "-o", "fit.nrrd" },
        "Cannot fit. A formula model with 2 parameters needs its formula (option \"--formular\").\n", "", "" },
      { { "-f", "2", "-y", "", "-i", "fused.nrrd", "-o", "fit.nrrd" },
        "Cannot fit. A formula model with 2 parameters needs its formula (option \"--formular\").\n", "", "" },
      { { "-i", "fused.nrrd", "-o" }, "", "", "" },
      // A formula without its model would be ignored: the linear model would be fitted.
      { { "-y", "a*exp(-b*x)", "-i", "fused.nrrd", "-o", "fit.nrrd" },
        "Cannot fit. The formula \"a*exp(-b*x)\" (option \"-y\") needs a formula model: give its number of "
        "parameters with option \"-f\" (\"--function\"), for example \"-f 2\".\n",
        "", "" },
      // Options the program does not know, and values of none, are refused with the usage.
      { { "-i", "fused.nrrd", "-o", "fit.nrrd", "--frobnicate" },
        "Invalid command line: Unknown option \"--frobnicate\".\n", "", "" },
      { { "-i", "fused.nrrd", "-r", "empty.nrrd", "-o", "fit.nrrd" },
        "Invalid command line: The argument \"empty.nrrd\" belongs to no option.\n", "", "" },
      // Masks that select nothing, or another grid, are refused by name before the fit.
      { { "-i", "fused.nrrd", "-m", "empty.nrrd", "-o", "fit.nrrd" }, "",
        "The mask \"empty.nrrd\" selects no voxel: the fit is not started.",
        "Input: fused.nrrd\nMask:  empty.nrrd\n" },
      { { "-i", "fused.nrrd", "-m", "empty.nrrd", "-r", "-o", "fit.nrrd" }, "",
        "The mask \"empty.nrrd\" selects no voxel: the fit is not started.",
        "Input: fused.nrrd\nMask:  empty.nrrd\n" },
      { { "-i", "fused.nrrd", "-m", "corner.nrrd", "-o", "fit.nrrd" }, "",
        "The mask \"corner.nrrd\" does not lie on the grid of the input \"fused.nrrd\": it must have the same "
        "size, spacing, origin and direction. The fit is not started.",
        "Input: fused.nrrd\nMask:  corner.nrrd\n" },
      { { "-i", "fused.nrrd", "-r", "-o", "fit.nrrd" }, "",
        "Error. Cannot fit. Please specify mask if you select roi based fitting.",
        "Input: fused.nrrd\nMask:  none\n" },
      { { "-i", "missing.nrrd", "-o", "fit.nrrd" }, "", "Unable to load file: missing.nrrd", "" },
      { { "-i", "broken.nrrd", "-o", "fit.nrrd" }, "", "Unable to load file: broken.nrrd", "" },
      { { "-i", "fused.nrrd", "-m", "notes.txt", "-o", "fit.nrrd" }, "", "Unable to load file: notes.txt",
        "Input: fused.nrrd\n" },
      { { "-i", "fused.nrrd", "-m", "points.vps", "-o", "fit.nrrd" }, "",
        "The mask file \"points.vps\" holds no image but data of type PointSet.", "Input: fused.nrrd\n" },
      { { "-i", "points.vps", "-o", "fit.nrrd" }, "",
        "The input file \"points.vps\" holds no image but data of type PointSet.", "" },
      { { "-i", "fused.nrrd", "-o", "no/such/dir/fit.nrrd" }, "", "Cannot write the output \"no/such/dir/fit.nrrd\": the directory \"no/such/dir\" does not exist.", "" },
      { { "-i", "fused.nrrd", "-o", "fit.unknown" }, "", "Cannot write the output \"fit.unknown\": no image writer supports this file type", "" },
    };
    const auto before = DirectoryEntries(".");
    for (const auto& c : cases)
    {
      std::string commandLine;
      for (const auto& argument : c.arguments)
        commandLine += argument + " ";
      SCOPED_TRACE(commandLine);
      const auto run = RunProgram(ProgramPath("GenericFittingTool"), c.arguments);
      EXPECT_EQ(1, run.exitCode);
      if (!c.err.empty())
      {
        EXPECT_EQ(c.err, run.err);
      }
      if (c.err.find("Unknown option") != std::string::npos || c.err.find("belongs to no option") != std::string::npos)
      {
        // The usage follows on standard output.
        EXPECT_TRUE(crg::testing::startsWith(run.out, FittingBanner + "Command Line Utility *Generic Fitting*"))
          << run.out;
      }
      if (!c.logged.empty())
      {
        const std::string masked = MaskLogTimes(run.out);
        EXPECT_TRUE(crg::testing::startsWith(masked, FittingBanner + c.before + "#T# ERROR: " + c.logged)) << masked;
      }
      else
      {
        EXPECT_EQ(std::string::npos, run.out.find("Input: ")) << run.out;
      }
      EXPECT_EQ(before, DirectoryEntries("."));
    }
  }
}
