#include "vrexDICOMSeriesGroups.h"

#include "vrexDICOMSeriesSteps.h"

#include <vrexPlatformDiagnostics.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <locale>
#include <map>
#include <sstream>
#include <tuple>

namespace vrex
{
namespace dicom
{
using detail::DICOMFileHeader;

namespace
{
// A number for messages, in the fewest digits that give it.
std::string NumberText(double value)
{
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << value;
  return text.str();
}
} // namespace

// Whether the frames of a multi-frame file are the time steps of one image
// rather than slices: ultrasound, secondary capture and X-ray angiography
// or fluoroscopy objects of several frames without an Image Position, their
// values as stored or rescaled.
bool IsCine(const DICOMFileHeader& header)
{
  static const char* const classes[] = {
    "1.2.840.10008.5.1.4.1.1.3.1",  // Ultrasound Multi-frame Image
    "1.2.840.10008.5.1.4.1.1.7.1",  // Multi-frame Single Bit Secondary Capture
    "1.2.840.10008.5.1.4.1.1.7.2",  // Multi-frame Grayscale Byte Secondary Capture
    "1.2.840.10008.5.1.4.1.1.7.3",  // Multi-frame Grayscale Word Secondary Capture
    "1.2.840.10008.5.1.4.1.1.7.4",  // Multi-frame True Color Secondary Capture
    "1.2.840.10008.5.1.4.1.1.12.1", // X-Ray Angiographic Image
    "1.2.840.10008.5.1.4.1.1.12.2", // X-Ray Radiofluoroscopic Image
  };
  return header.numberOfFrames > 1 && header.frames.empty() && !header.hasPosition && !header.hasModalityLUT &&
         !header.hasDoseGridScaling && header.imageDimension == 3 && header.dimensions[2] == header.numberOfFrames &&
         std::find(std::begin(classes), std::end(classes), header.sopClassUID) != std::end(classes);
}

// The pixel spacing of a slice by one rule for every kind of image: its
// Pixel Spacing (0028,0030) (or its frame's Pixel Measures) where given,
// which ITK's GDCM image IO takes for some kinds of image only; else its
// Imager Pixel Spacing (0018,1164), measured at the detector, divided by
// its Estimated Radiographic Magnification Factor (0018,1114) where given;
// else what ITK's GDCM image IO gives (1 mm where it knows none). Returns
// the warning that says which where it is not the Pixel Spacing.
std::string SetTruePixelSpacing(DICOMFileHeader& header)
{
  if (header.pixelSpacing[0] > 0 && header.pixelSpacing[1] > 0)
  {
    header.imageSpacing[0] = header.pixelSpacing[1];
    header.imageSpacing[1] = header.pixelSpacing[0];
    return std::string();
  }
  const std::string file = "The DICOM file \"" + header.path + "\" has no Pixel Spacing (0028,0030): ";
  if (header.imagerPixelSpacing[0] > 0 && header.imagerPixelSpacing[1] > 0)
  {
    const double magnification = header.magnification > 0 ? header.magnification : 1.0;
    header.imageSpacing[0] = header.imagerPixelSpacing[1] / magnification;
    header.imageSpacing[1] = header.imagerPixelSpacing[0] / magnification;
    return file + "its pixels are " + NumberText(header.imageSpacing[1]) + " x " + NumberText(header.imageSpacing[0]) +
           " mm by its Imager Pixel Spacing (0018,1164), measured at the detector" +
           (header.magnification > 0 ? ", divided by its Estimated Radiographic Magnification Factor (0018,1114) of " +
                                         NumberText(header.magnification)
                                     : std::string(" (no Estimated Radiographic Magnification Factor (0018,1114) "
                                                   "given), so sizes in the patient are magnified")) +
           ".";
  }
  if (header.imageSpacing[0] == 1.0 && header.imageSpacing[1] == 1.0)
    return file + "no pixel size is given, 1 mm pixels assumed.";
  return std::string();
}

// What tells apart the images of one series that are no time points of one
// another, as scanners write them under one Series Instance UID: their echo
// (Echo Number, Echo Time) and the parts of their Image Type that tell
// original from derived and magnitude from phase, real or imaginary images.
struct ImageKind
{
  std::string echo;      // "" where neither Echo Number nor Echo Time is given
  std::string imageType; // the telling parts, "\\"-joined

  bool operator<(const ImageKind& other) const
  {
    return std::tie(echo, imageType) < std::tie(other.echo, other.imageType);
  }
  bool operator==(const ImageKind& other) const { return echo == other.echo && imageType == other.imageType; }
};

ImageKind KindOf(const DICOMFileHeader& header)
{
  ImageKind kind;
  if (header.hasEchoNumber)
    kind.echo = "Echo Number " + std::to_string(header.echoNumber);
  if (header.hasEchoTime)
    kind.echo += (kind.echo.empty() ? "" : ", ") + std::string("Echo Time ") + NumberText(header.echoTime) + " ms";
  // The first value (ORIGINAL or DERIVED) and the values by which scanners
  // mark magnitude, phase, real and imaginary images.
  static const char* const telling[] = { "M", "P", "R", "I", "MAGNITUDE", "PHASE", "REAL", "IMAGINARY", "MAG", "PHA" };
  std::size_t begin = 0;
  for (std::size_t index = 0; begin <= header.imageType.size(); ++index)
  {
    std::size_t end = header.imageType.find('\\', begin);
    if (end == std::string::npos)
      end = header.imageType.size();
    std::string part = header.imageType.substr(begin, end - begin);
    part.erase(0, part.find_first_not_of(' '));
    part.erase(part.find_last_not_of(' ') + 1);
    if (index == 0 || std::find(std::begin(telling), std::end(telling), part) != std::end(telling))
      kind.imageType += (kind.imageType.empty() ? "" : "\\") + part;
    begin = end + 1;
  }
  return kind;
}

// The kind for messages: "Echo Number 2, Echo Time 20 ms", "Image Type
// DERIVED\\P".
std::string KindText(const ImageKind& kind, bool withEcho, bool withImageType)
{
  std::string text;
  if (withEcho)
    text = kind.echo.empty() ? "no Echo Number or Time" : kind.echo;
  if (withImageType)
    text += (text.empty() ? "" : "; ") + std::string("Image Type ") +
            (kind.imageType.empty() ? std::string("not given") : kind.imageType);
  return text;
}

// Whether a and b are copies of one image (the same file twice, or in
// another encoding): the same SOP Instance UID, Instance Number, kind,
// position, temporal position, times and Acquisition Number.
bool SameImage(const DICOMFileHeader& a, const DICOMFileHeader& b)
{
  if (a.sopInstanceUID.empty() || a.sopInstanceUID != b.sopInstanceUID || a.instanceNumber != b.instanceNumber ||
      !(KindOf(a) == KindOf(b)) || a.hasPosition != b.hasPosition ||
      a.hasTemporalPosition != b.hasTemporalPosition || a.temporalPosition != b.temporalPosition ||
      a.hasAcquisitionNumber != b.hasAcquisitionNumber || a.acquisitionNumber != b.acquisitionNumber)
    return false;
  for (int source = 0; source < detail::DICOMTimeSources; ++source)
    if (a.hasTime[source] != b.hasTime[source] || (a.hasTime[source] && a.time[source] != b.time[source]))
      return false;
  for (unsigned int r = 0; r < 3; ++r)
    if (std::abs(a.position[r] - b.position[r]) > 1e-4)
      return false;
  return true;
}

// The members of the series of given of its kind (KindOf); the others are
// named in a warning that says how many kinds the folder holds and which
// file opens each.
std::vector<DICOMFileHeader> KeepGivenKind(std::vector<DICOMFileHeader> members, const DICOMFileHeader& given)
{
  const ImageKind givenKind = KindOf(given);
  std::map<ImageKind, std::vector<DICOMFileHeader>> others;
  std::vector<DICOMFileHeader> kept;
  for (DICOMFileHeader& header : members)
  {
    const ImageKind kind = KindOf(header);
    if (kind == givenKind)
      kept.push_back(std::move(header));
    else
      others[kind].push_back(std::move(header));
  }
  if (others.empty())
    return kept;
  bool echoes = false;
  bool imageTypes = false;
  for (const auto& entry : others)
  {
    echoes = echoes || entry.first.echo != givenKind.echo;
    imageTypes = imageTypes || entry.first.imageType != givenKind.imageType;
  }
  const std::string kinds = std::to_string(others.size() + 1) + " " +
                            (echoes && imageTypes ? "kinds of image (echoes and image types)"
                             : echoes             ? "echoes"
                                                  : "image types");
  std::string text = "The folder of the DICOM series of \"" + given.path + "\" holds " + kinds +
                     " under its Series Instance UID, each read as a series of its own: this one of " +
                     KindText(givenKind, echoes, imageTypes) + "; ";
  std::size_t n = 0;
  for (auto& entry : others)
  {
    std::sort(entry.second.begin(), entry.second.end(),
              [](const DICOMFileHeader& a, const DICOMFileHeader& b) { return a.path < b.path; });
    text += (n++ == 0 ? "" : "; ") + KindText(entry.first, echoes, imageTypes) + " (" +
            std::to_string(entry.second.size()) + " files) opens from \"" + entry.second.front().path + "\"";
  }
  vrex::platform::Diagnostics::Warning(text + ".");
  return kept;
}

// Files of the series that share a SOP Instance UID: copies of one image
// (SameImage) count once, with a warning; the others are the slices they
// hold, with a warning that names the UID.
std::vector<DICOMFileHeader> SettleSharedInstances(std::vector<DICOMFileHeader> slices, const std::string& path)
{
  std::vector<DICOMFileHeader> kept;
  std::vector<DICOMFileHeader> copies;
  std::map<std::string, std::size_t> sharing; // UID: files beyond the first
  std::map<std::string, std::size_t> seen;
  for (DICOMFileHeader& slice : slices)
  {
    const auto copy = std::find_if(kept.begin(), kept.end(),
                                   [&slice](const DICOMFileHeader& k) { return SameImage(k, slice); });
    if (copy != kept.end())
    {
      copies.push_back(std::move(slice));
      continue;
    }
    if (!slice.sopInstanceUID.empty() && seen[slice.sopInstanceUID]++ > 0)
      ++sharing[slice.sopInstanceUID];
    kept.push_back(std::move(slice));
  }
  if (!copies.empty())
    vrex::platform::Diagnostics::Warning("Left out of the DICOM series of \"" + path +
                                         "\", copies of images it holds (the same SOP Instance UID, Instance "
                                         "Number and position): " +
                                         FileList(copies, false) + ".");
  for (const auto& entry : sharing)
    vrex::platform::Diagnostics::Warning("In the DICOM series of \"" + path + "\", " +
                                         std::to_string(entry.second + 1) + " files share the SOP Instance UID " +
                                         entry.first + " but are no copies of one image (their positions, Instance "
                                         "Numbers or times differ); each is read as the slice it holds.");
  return kept;
}

// The slices of given's series among the members of its folder's scan, by
// file name: given and the files of its kind that can be slices of one
// image with it (copies of one image once).
std::vector<DICOMFileHeader> GroupWithGiven(std::vector<DICOMFileHeader> members, const DICOMFileHeader& given)
{
  const std::string& path = given.path;
  for (DICOMFileHeader& header : members)
  {
    if (header.frames.size() == 1)
      header = FramesAsSlices(header).front();
    SetTruePixelSpacing(header);
  }
  std::vector<DICOMFileHeader> slices{ given };
  std::vector<DICOMFileHeader> otherGroups;
  for (DICOMFileHeader& header : KeepGivenKind(std::move(members), given))
  {
    if (header.numberOfFrames != 1)
    {
      vrex::platform::Diagnostics::Warning("The DICOM series of \"" + path + "\" holds the multi-frame file \"" +
                                           header.path + "\"; only \"" + path + "\" is read.");
      return { given };
    }
    // Files that cannot be slices of one image with the given file (other
    // size, orientation, spacing or pixel type) form other images.
    if (FitsFirst(header, given))
      slices.push_back(std::move(header));
    else
      otherGroups.push_back(std::move(header));
  }
  if (!otherGroups.empty())
    vrex::platform::Diagnostics::Warning(
      "The DICOM series of \"" + path + "\" holds files of another size, orientation, pixel spacing or pixel " +
      "type, read as images of their own when opened: " + FileList(otherGroups, false) + ".");
  slices = SettleSharedInstances(std::move(slices), path);
  std::sort(slices.begin(), slices.end(),
            [](const DICOMFileHeader& a, const DICOMFileHeader& b) { return a.path < b.path; });
  return slices;
}
} // namespace dicom
} // namespace vrex
