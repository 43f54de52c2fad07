// Differential fuzz entry point for the NIfTI and Analyze decoding: the bytes as
// a single ".nii", the same bytes gzip-compressed as ".nii.gz", and split into
// a pair (the first 348 bytes as ".hdr", the rest as ".img"). Wherever the
// platform's reader accepts a file, ITK 5.2's plain reader (in this
// process: a crash of ITK's is a finding too) must read it without an error
// or a warning, with the same values and geometry (the time axis in
// milliseconds by the file's xyzt_units), or with ITK's values and
// nibabel's geometry where ITK departs from NIfTI's geometry rule; a
// difference aborts. ITK's notes on
// sound files (Analyze being deprecated, VNL's remarks on a direction
// matrix) are no error. The only
// differences allowed are where ITK departs from the NIfTI-1 standard: it adds
// scl_inter where scl_slope (0 or not finite) means no scaling, and turns NaN
// and inf values into 0 when it scales and in the parts of a complex file;
// and it leaves out SPM2's scaling of
// an Analyze pair, which nibabel applies. nibabel (the python reference
// process) must read an accepted file too, with the same size and values;
// a NIfTI-2 file, which ITK 5.2 does not read, with nibabel's values and
// geometry alone. So are the files that the platform reads by nibabel's rule
// where ITK 5.2 departs from it (NibabelsRuleOverItk): an sform ITK refuses
// as not orthonormal, an Analyze pair's geometry, a scaled complex file, values
// scaled beyond float's range, an intercept within the double epsilon of 0.

#include "crgAddressSpaceLimit.h"
#include "vrexException.h"
#include "vrexImage.h"
#include "vrexImageAsReference.h"
#include "vrexImageReaderProcess.h"
#include "vrexPlainItkReadHere.h"
#include "vrexItkImageIO.h"
#include "vrexReferenceProcess.h"
#include "vrexReferenceReaders.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace
{
using vrex::testing::ReferenceImage;

struct Scaling
{
  bool known = false;
  // A NIfTI-2 header (sizeof_hdr 540), which ITK 5.2 does not read.
  bool nifti2 = false;
  // An Analyze 7.5 header (no NIfTI magic) that SPM2's rule scales, with
  // analyzeSlope and analyzeIntercept.
  bool analyzeScaled = false;
  double analyzeSlope = 1.0;
  double analyzeIntercept = 0.0;
  bool swapped = false;
  double slope = 0.0;
  double intercept = 0.0;
  int timeUnits = 0;
};

template <typename T>
T Field(const std::uint8_t* header, std::size_t at, bool swapped)
{
  std::uint8_t raw[sizeof(T)];
  std::memcpy(raw, header + at, sizeof(T));
  if (swapped)
    std::reverse(raw, raw + sizeof(T));
  T value;
  std::memcpy(&value, raw, sizeof(T));
  return value;
}

// scl_slope, scl_inter and the time unit of a NIfTI-1 header.
Scaling ScalingOf(const std::uint8_t* data, std::size_t size)
{
  Scaling scaling;
  if (size < 348)
    return scaling;
  scaling.swapped = Field<std::int32_t>(data, 0, false) != 348;
  scaling.slope = Field<float>(data, 112, scaling.swapped);
  scaling.intercept = Field<float>(data, 116, scaling.swapped);
  scaling.timeUnits = data[123] & 0x38;
  scaling.known = data[344] == 'n' && data[346] == '1';
  scaling.nifti2 = Field<std::int32_t>(data, 0, false) == 540 || Field<std::int32_t>(data, 0, true) == 540;
  // SPM2's scaling of Analyze (nibabel's reader of plain pairs): funused1
  // and funused2 where funused1 is finite and not 0, else glmin..glmax
  // onto cal_min..cal_max where both ranges are set.
  const bool nifti = data[344] == 'n' && (data[345] == '+' || data[345] == 'i') && data[346] == '1' && data[347] == 0;
  if (!nifti && !scaling.nifti2)
  {
    const float scale = Field<float>(data, 112, scaling.swapped);
    const float offset = Field<float>(data, 116, scaling.swapped);
    const double unscaled = static_cast<double>(Field<std::int32_t>(data, 140, scaling.swapped)) -
                            Field<std::int32_t>(data, 144, scaling.swapped);
    const float calMin = Field<float>(data, 128, scaling.swapped);
    const float scaled = Field<float>(data, 124, scaling.swapped) - calMin;
    if (std::isfinite(scale) && scale != 0.0f)
    {
      scaling.analyzeSlope = scale;
      scaling.analyzeIntercept = std::isfinite(offset) ? offset : 0.0;
    }
    else if (unscaled != 0.0 && scaled != 0.0f && std::isfinite(scaled))
    {
      scaling.analyzeSlope = static_cast<double>(scaled) / unscaled;
      scaling.analyzeIntercept =
        calMin - scaling.analyzeSlope * static_cast<double>(Field<std::int32_t>(data, 144, scaling.swapped));
    }
    scaling.analyzeScaled = scaling.analyzeSlope != 1.0 || scaling.analyzeIntercept != 0.0;
  }
  return scaling;
}

// Whether a NIfTI-1 scl_slope scales (0 and no number mean no scaling).
bool SlopeScales(const Scaling& scaling)
{
  return scaling.known && std::isfinite(scaling.slope) && scaling.slope != 0.0;
}

double MillisecondsPerUnit(const Scaling& scaling)
{
  if (!scaling.known)
    return 1000.0;
  return scaling.timeUnits == 16 ? 1.0 : scaling.timeUnits == 24 ? 0.001 : 1000.0;
}

// ITK's values where they depart from the standard, turned into the
// standard's, so that the rest must agree bit for bit.
void AllowItksDepartures(const std::string& path, const Scaling& scaling, bool inFloat, const ReferenceImage& ours,
                         ReferenceImage& itk)
{
  // ITK gives an Analyze pair's stored values, without SPM2's scaling.
  if (scaling.analyzeScaled && path.size() > 4 && path.compare(path.size() - 4, 4, ".hdr") == 0)
  {
    for (double& value : itk.values)
    {
      value = scaling.analyzeSlope * value + scaling.analyzeIntercept;
      if (inFloat)
        value = static_cast<float>(value);
    }
    return;
  }
  if (!scaling.known || ours.values.size() != itk.values.size())
    return;
  const bool slopeMeansNone = !(std::isfinite(scaling.slope) && scaling.slope != 0.0);
  const double intercept = std::isfinite(scaling.intercept) ? scaling.intercept : 0.0;
  for (std::size_t i = 0; i < ours.values.size(); ++i)
  {
    const double mine = ours.values[i];
    double& theirs = itk.values[i];
    if (slopeMeansNone && theirs == static_cast<double>(static_cast<float>(mine + intercept)))
      theirs = mine;
    // Scaled values: ITK rounds a stored value beyond 2^24 to float before
    // it scales, the platform scales in double and rounds once; the two
    // floats may be neighbours.
    else if (!slopeMeansNone && inFloat && std::isfinite(mine) && std::isfinite(theirs) &&
             std::nextafter(static_cast<float>(theirs), static_cast<float>(mine)) == static_cast<float>(mine))
      theirs = mine;
    else if (!std::isfinite(mine) && (theirs == 0.0 || theirs == static_cast<double>(static_cast<float>(
                                                                  (slopeMeansNone ? 1.0 : scaling.slope) * 0.0 +
                                                                  intercept))))
      theirs = mine;
  }
}

// Whether what ITK printed while it read tells of a problem with the file
// (niftilib's "** ERROR", a short read), not only of ITK's notes on sound
// files: that Analyze is deprecated, and VNL's remarks on the SVD of a
// direction matrix.
bool ReportsAReadProblem(const std::string& printed)
{
  std::string lower = printed;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* word : { "error", "fail", "short", "premature", "end of file", "truncat", "only read" })
    if (lower.find(word) != std::string::npos)
      return true;
  return false;
}

bool IsAnalyzePair(const std::string& path, const std::uint8_t* data, std::size_t size)
{
  const bool pair = path.size() > 4 && path.compare(path.size() - 4, 4, ".hdr") == 0;
  return pair && size >= 348 && !(data[344] == 'n' && data[346] == '1');
}

// Where the platform's reader and nibabel part today, and why; such an
// input is reported, not a finding, until the reader is mended and the case
// is taken off here. nullptr where nibabel's read must agree.
const char* KnownNibabelDisagreement(const std::string& path, const std::uint8_t* data, std::size_t size,
                                     const ReferenceImage& nibabel)
{
  const auto endsWith = [&](const std::string& end) {
    return path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
  };
  const bool named = endsWith(".nii") || endsWith(".nii.gz");
  const bool magic = size >= 348 && std::memcmp(data + 344, "n+1", 4) == 0;
  // A ".nii" file without the single-file magic "n+1" is no NIfTI file
  // (nibabel cannot tell its type); the reader loads it as Analyze.
  if (named && !magic && !nibabel.read && nibabel.error.find("Cannot work out file type") != std::string::npos)
    return "a .nii without the magic n+1 loads as Analyze";
  // A header whose byte order by sizeof_hdr (348) is not its byte order by
  // dim[0] (1 to 7, the rule nibabel follows): nibabel then finds no data
  // type it knows, the reader loads it.
  if (size >= 348 && !nibabel.read)
  {
    const bool littleBySize = Field<std::int32_t>(data, 0, false) == 348;
    const std::int16_t dim0 = Field<std::int16_t>(data, 40, false);
    if (littleBySize != (dim0 >= 1 && dim0 <= 7))
      return "a header whose byte order by sizeof_hdr and by dim[0] differ loads";
  }
  // An Analyze pair of a data type that only NIfTI defines (1280, uint64,
  // say) opens; nibabel refuses it by its code.
  if (!nibabel.read && IsAnalyzePair(path, data, size) && nibabel.error.find("not recognized") != std::string::npos &&
      nibabel.error.find("data code") != std::string::npos)
    return "an Analyze pair of a NIfTI-only data type loads";
  // nibabel cannot apply a scale (SPM's factor of an Analyze pair, a NIfTI
  // scl_slope) to RGB voxels (data type 128): its multiply and add have no
  // loop for them.
  if (!nibabel.read && nibabel.error.find("UFuncTypeError") != std::string::npos)
    return "nibabel cannot scale RGB voxels";
  // SPM2's rule with a calibrated range (cal_max - cal_min) that is no
  // number, where funused1 gives no scale factor: nibabel takes the NaN as
  // slope and intercept (its values NaN, or a failure to scale); the
  // platform finds no scale factor there and reads the stored values.
  if (IsAnalyzePair(path, data, size))
  {
    const bool swapped = Field<std::int32_t>(data, 0, false) != 348;
    const float factor = Field<float>(data, 112, swapped);
    const bool noFactor = !(std::isfinite(factor) && factor != 0.0f);
    const std::int64_t range = static_cast<std::int64_t>(Field<std::int32_t>(data, 140, swapped)) -
                               Field<std::int32_t>(data, 144, swapped);
    if (noFactor && range != 0 &&
        !std::isfinite(Field<float>(data, 124, swapped) - Field<float>(data, 128, swapped)))
      return "nibabel scales an Analyze pair by a calibrated range that is no number";
    // nibabel subtracts glmin from glmax in 32 bits, which wraps where the
    // range is beyond them; the platform takes the range as it is.
    if (noFactor &&
        (range > std::numeric_limits<std::int32_t>::max() || range < std::numeric_limits<std::int32_t>::min()))
      return "nibabel's glmax - glmin wraps in 32 bits";
  }
  // An extension (after the header, before vox_offset) whose size is below
  // its own 8 bytes or beyond the file: nibabel fails to read past it; the
  // platform reads no extension and finds the data at vox_offset.
  if (!nibabel.read && (nibabel.error.find("read length must be non-negative") != std::string::npos ||
                        nibabel.error.find("failed to read extension content") != std::string::npos))
    return "nibabel cannot read past an extension of a size below 8 or beyond the file";
  // A size of 0 is read as 1 (with niftilib's "setting 0 dims to 1"),
  // where nibabel reads an empty image.
  if (nibabel.read && std::find(nibabel.size.begin(), nibabel.size.end(), 0u) != nibabel.size.end())
    return "a size of 0 loads as 1";
  return nullptr;
}

// nibabel's complex values as the platform scales them: the platform adds
// the intercept to the imaginary part too (nifti1.h scales both parts),
// nibabel to the real part alone; and nibabel scales by a complex product,
// which makes both parts NaN where one is, where the platform keeps the NaN
// in its own part.
void AllowNibabelsComplexScaling(const std::uint8_t* data, std::size_t size, const ReferenceImage& ours,
                                 ReferenceImage& nibabel)
{
  if (nibabel.components != 2)
    return;
  const Scaling scaling = ScalingOf(data, size);
  const double intercept = !scaling.known                                    ? scaling.analyzeIntercept
                           : SlopeScales(scaling) && std::isfinite(scaling.intercept) ? scaling.intercept
                                                                                     : 0.0;
  for (std::size_t i = 1; i < nibabel.values.size(); i += 2)
    nibabel.values[i] += intercept;
  if (ours.values.size() != nibabel.values.size())
    return;
  for (std::size_t i = 0; i + 1 < nibabel.values.size(); i += 2)
    if ((std::isnan(nibabel.values[i]) || std::isnan(nibabel.values[i + 1])) &&
        (std::isnan(ours.values[i]) || std::isnan(ours.values[i + 1])))
    {
      nibabel.values[i] = ours.values[i];
      nibabel.values[i + 1] = ours.values[i + 1];
    }
}

// The platform's read against nibabel's alone, values and geometry (time in
// milliseconds): where ITK 5.2 does not read the file, or reads it by
// another rule than the platform's (what names the case).
void CompareWithNibabelAlone(const std::string& path, const vrex::Image* image, const char* what,
                             const std::uint8_t* data, std::size_t size)
{
  const ReferenceImage nibabel = vrex::testing::SharedReferenceProcess().Read("nibabel", path);
  if (const char* known = KnownNibabelDisagreement(path, data, size, nibabel))
  {
    std::cerr << path << ": known disagreement with nibabel: " << known << "\n";
    return;
  }
  if (!nibabel.read && !vrex::testing::LacksFeature(nibabel))
  {
    std::cerr << path << ": the platform accepted " << what << " that nibabel refuses: " << nibabel.error << "\n";
    std::abort();
  }
  if (!nibabel.read)
    return;
  ReferenceImage inFloat = nibabel;
  const ReferenceImage ours = vrex::testing::ImageAsReference(image, nibabel.size.size());
  AllowNibabelsComplexScaling(data, size, ours, inFloat);
  if (image->GetPixelType(0).GetComponentType() == itk::IOComponentEnum::FLOAT)
    for (double& value : inFloat.values)
      value = static_cast<float>(value);
  const std::string difference = vrex::testing::FirstDifference(ours, inFloat, 1e-5);
  if (!difference.empty())
  {
    std::cerr << path << ": the platform's read of " << what << " differs from nibabel's: " << difference << "\n";
    std::abort();
  }
}


// The reading rules by which the platform departs from ITK 5.2 and reads a
// file as nibabel does (see the NIfTI reading rules): ITK's refusal or its
// different read is then no finding, and nibabel's read is the reference.
// nullptr where ITK's read must agree.
const char* NibabelsRuleOverItk(const std::string& path, const Scaling& scaling, const std::uint8_t* data,
                                std::size_t size, const ReferenceImage& itk, bool itkDiffers)
{
  // An sform that is orthonormal once its axes are divided by their
  // lengths, which ITK 5.2 refuses.
  if (!itk.read && itk.error.find("orthonormal direction cosines") != std::string::npos)
    return "an sform that ITK 5.2 refuses (not orthonormal)";
  if (!itkDiffers)
    return nullptr;
  // Analyze pairs open with nibabel's geometry (SPM's rule), on every axis.
  if (IsAnalyzePair(path, data, size))
    return "an Analyze pair (nibabel's geometry)";
  // ITK 5.2 leaves out the scaling of a complex file; the platform scales
  // both parts.
  if (SlopeScales(scaling) && size >= 348 &&
      (scaling.slope != 1.0 || (std::isfinite(scaling.intercept) && scaling.intercept != 0.0)))
  {
    const std::int16_t datatype = Field<std::int16_t>(data, 70, scaling.swapped);
    if (datatype == 32 || datatype == 1792 || datatype == 2048)
      return "a scaled complex file (whose scaling ITK 5.2 leaves out)";
  }
  // ITK 5.2 gives scaled values in float even beyond float's range; the
  // platform in double there.
  if (SlopeScales(scaling) && size >= 348)
  {
    double largestStored = 0.0;
    switch (Field<std::int16_t>(data, 70, scaling.swapped))
    {
      case 2: largestStored = 255.0; break;
      case 256: largestStored = 128.0; break;
      case 4: largestStored = 32768.0; break;
      case 512: largestStored = 65535.0; break;
      case 8: largestStored = 2147483648.0; break;
      case 768: largestStored = 4294967295.0; break;
      case 1024: case 1280: largestStored = 1.8446744073709552e19; break;
      case 16: largestStored = std::numeric_limits<float>::max(); break;
      default: break;
    }
    const double intercept = std::isfinite(scaling.intercept) ? std::abs(scaling.intercept) : 0.0;
    if (std::abs(scaling.slope) * largestStored + intercept > std::numeric_limits<float>::max())
      return "a file scaled beyond float's range (which ITK 5.2 reads as float)";
  }
  // ITK 5.2 scales only where the slope is more than the double epsilon
  // from 0 and, with it, the slope from 1 or the intercept from 0: it
  // drops a scl_inter within 2.2e-16 of 0 beside a slope of 1, which the
  // platform applies (a slope that small it refuses).
  const double epsilon = std::numeric_limits<double>::epsilon();
  if (scaling.known && std::abs(scaling.slope - 1.0) <= epsilon && scaling.intercept != 0.0 &&
      std::abs(scaling.intercept) <= epsilon)
    return "a file whose intercept is within the double epsilon of 0 (which ITK 5.2 leaves out)";
  return nullptr;
}

void Compare(const std::string& path, const Scaling& scaling, const std::uint8_t* data, std::size_t size)
{
  vrex::Image::Pointer image;
  try
  {
    image = vrex::ItkImageIO::ReadImageFile(path);
  }
  catch (const vrex::Exception& e)
  {
    if (std::string(e.what()).find(path) == std::string::npos)
    {
      std::cerr << "a refusal without the file's name: " << e.what() << "\n";
      std::abort();
    }
    return;
  }
  if (scaling.nifti2)
  {
    // Beyond ITK 5.2.
    CompareWithNibabelAlone(path, image, "a NIfTI-2 file", data, size);
    return;
  }
  ReferenceImage itk = vrex::fuzz::ReadWithPlainItkHere(path);
  if (const char* rule = NibabelsRuleOverItk(path, scaling, data, size, itk, false))
  {
    CompareWithNibabelAlone(path, image, rule, data, size);
    return;
  }
  if (!itk.read || ReportsAReadProblem(itk.warnings))
  {
    std::cerr << path << ": the platform accepted a file that ITK's plain reader does not read cleanly: "
              << itk.error << " " << itk.warnings << "\n";
    std::abort();
  }
  for (std::vector<double>* numbers : { &itk.spacing, &itk.origin })
    if (numbers->size() > 3)
      (*numbers)[3] *= MillisecondsPerUnit(scaling);
  const ReferenceImage ours = vrex::testing::ImageAsReference(image, itk.size.size());
  AllowItksDepartures(path, scaling, image->GetPixelType(0).GetComponentType() == itk::IOComponentEnum::FLOAT,
                      ours, itk);
  const ReferenceImage nibabel = vrex::testing::SharedReferenceProcess().Read("nibabel", path);
  std::string difference = vrex::testing::FirstDifference(ours, itk, 1e-5);
  if (!difference.empty() && nibabel.read)
  {
    // ITK 5.2 departs from the one geometry rule of NIfTI-1 and NIfTI-2
    // (nibabel's): it takes the quaternion before a disagreeing sform, puts
    // the voxels of a header without either at 0 unmirrored, and scales
    // the voxel sizes, but not the origin, by the unit of space. The
    // platform's read is then ITK's values in nibabel's space.
    ReferenceImage inNibabelsSpace = itk;
    const std::size_t axes = std::min<std::size_t>(3, std::min(nibabel.spacing.size(), itk.spacing.size()));
    for (std::size_t i = 0; i < axes && i < nibabel.origin.size() && i < itk.origin.size(); ++i)
    {
      inNibabelsSpace.spacing[i] = nibabel.spacing[i];
      inNibabelsSpace.origin[i] = nibabel.origin[i];
    }
    inNibabelsSpace.direction = nibabel.direction.size() == itk.direction.size() ? nibabel.direction
                                                                                  : std::vector<double>();
    if (vrex::testing::FirstDifference(ours, inNibabelsSpace, 1e-5).empty())
      difference.clear();
  }
  if (!difference.empty())
    if (const char* rule = NibabelsRuleOverItk(path, scaling, data, size, itk, true))
    {
      CompareWithNibabelAlone(path, image, rule, data, size);
      return;
    }
  if (!difference.empty())
  {
    std::cerr << path << ": the platform's read differs from ITK's plain read: " << difference << "\n";
    std::abort();
  }
  if (const char* known = KnownNibabelDisagreement(path, data, size, nibabel))
  {
    std::cerr << path << ": known disagreement with nibabel: " << known << "\n";
    return;
  }
  if (!nibabel.read && !vrex::testing::LacksFeature(nibabel))
  {
    std::cerr << path << ": the platform accepted a file that nibabel refuses: " << nibabel.error << "\n";
    std::abort();
  }
  // The values in float, as the platform keeps scaled values.
  ReferenceImage scaledAsOurs = nibabel;
  AllowNibabelsComplexScaling(data, size, ours, scaledAsOurs);
  const std::string fromNibabel = nibabel.read ? vrex::testing::ValueDifference(ours, scaledAsOurs, 1e-6) : "";
  if (!fromNibabel.empty())
  {
    std::cerr << path << ": the platform's read differs from nibabel's: " << fromNibabel << "\n";
    std::abort();
  }
}

void Write(const std::string& path, const std::uint8_t* data, std::size_t size)
{
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  // The platform's reads are answered in this process, by the reader
  // process's own request handler; ITK's plain read runs here too
  // (vrexPlainItkReadHere.h).
  static const bool inThisProcess = (vrex::detail::AnswerImageReadsInThisProcess(), true);
  (void)inThisProcess;
  crg::testing::limitAddressSpaceOnce(std::uint64_t(1) << 30);
  const Scaling scaling = ScalingOf(data, size);

  Write("input.nii", data, size);
  Compare("input.nii", scaling, data, size);

  std::remove("input.nii");
  gzFile packed = gzopen("input.nii.gz", "wb1");
  if (packed)
  {
    if (size > 0)
      gzwrite(packed, data, static_cast<unsigned>(size));
    gzclose(packed);
    Compare("input.nii.gz", scaling, data, size);
  }

  const std::size_t headerBytes = std::min<std::size_t>(size, 348);
  Write("input.hdr", data, headerBytes);
  Write("input.img", data + headerBytes, size - headerBytes);
  Compare("input.hdr", scaling, data, size);
  return 0;
}
