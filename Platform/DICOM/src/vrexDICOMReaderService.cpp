#include "vrexDICOMReaderService.h"

#include "vrexDICOMFileHeader.h"
#include "vrexDICOMHelperWork.h"
#include "vrexDICOMMimeType.h"
#include "vrexDICOMSeriesFiles.h"
#include "vrexDICOMSeriesGroups.h"
#include "vrexDICOMSeriesPixels.h"
#include "vrexDICOMSeriesSteps.h"

#include <vrexException.h>
#include <vrexImageGeometryBounds.h>
#include <vrexLocaleSwitch.h>
#include <vrexMemoryLimit.h>
#include <vrexPlatformDiagnostics.h>
#include <vrexReaderProcess.h>
#include <vrexTemporoSpatialStringProperty.h>

#include <itkGDCMImageIO.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vrex
{
namespace
{
using detail::DICOMFileHeader;
using namespace dicom;

void StoreTags(const std::vector<Step>& steps, Image* image)
{
  std::map<std::string, TemporoSpatialStringProperty::Pointer> properties;
  for (std::size_t t = 0; t < steps.size(); ++t)
    for (std::size_t k = 0; k < steps[t].size(); ++k)
      for (const auto& tag : steps[t][k].tags)
      {
        auto& property = properties[tag.first];
        if (!property)
          property = TemporoSpatialStringProperty::New();
        property->SetValue(static_cast<TimeStepType>(t), static_cast<itk::IndexValueType>(k), tag.second);
      }
  for (const auto& entry : properties)
    image->SetProperty(entry.first, entry.second);
}
// The slices a read of a DICOM file stands on: the file's own (an
// enhanced multi-frame file's frames) or its series', before they are
// sorted into time steps, and the files left out as unreadable.
struct SeriesSlices
{
  std::vector<DICOMFileHeader> slices;
  std::vector<DICOMFileHeader> damaged;
  // The enhanced multi-frame file whose frames are the slices; none
  // (enhanced false) for a series of files.
  bool enhanced = false;
  DICOMFileHeader enhancedFile;
  // A multi-frame file without positions whose frames are the time steps of
  // one 2D image (IsCine).
  bool cine = false;
  // The enhanced file's top-level Modality LUT set aside for its frames'
  // Pixel Value Transformations: the frames' values are mapped by those.
  bool lutSetAside = false;
};

// The file at path itself: its header, its frames as slices where it is an
// enhanced multi-frame file (read by its functional groups, each frame a
// slice; the groups of a file of one frame give its geometry).
SeriesSlices LookAtFile(const std::string& path)
{
  SeriesSlices series;
  DICOMFileHeader given = RequireHeader(path);
  if (given.ioComponentType == static_cast<int>(itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE))
    vrexThrow() << "Cannot read the DICOM file \"" << path << "\": its pixel type is not supported.";
  series.enhanced = given.frames.size() > 1;
  if (series.enhanced)
  {
    series.enhancedFile = given;
    series.slices = FramesAsSlices(given);
    // The frames' Pixel Value Transformations (0028,9145) stand over a
    // Modality LUT Sequence beside them.
    if (given.hasModalityLUT &&
        std::any_of(given.frames.begin(), given.frames.end(), [](const detail::DICOMFrame& f) { return f.hasRescale; }))
    {
      series.lutSetAside = true;
      for (DICOMFileHeader& slice : series.slices)
      {
        slice.hasModalityLUT = false;
        slice.lut.clear();
      }
      vrex::platform::Diagnostics::Warning(
        "The DICOM file \"" + path + "\" has both a Modality LUT Sequence (0028,3000) and Pixel Value "
        "Transformations (0028,9145) in its functional groups: the Modality LUT is ignored, its frames' values are "
        "those of their functional groups' rescales.");
    }
  }
  else
    series.slices.push_back(given.frames.size() == 1 ? FramesAsSlices(given).front() : std::move(given));
  std::string spacing;
  for (DICOMFileHeader& slice : series.slices)
    spacing = SetTruePixelSpacing(slice);
  if (!spacing.empty())
    vrex::platform::Diagnostics::Warning(spacing);
  series.cine = !series.enhanced && IsCine(series.slices.front());
  return series;
}

// The files of the folder of given that the series cannot do without:
// unreadable ones refuse it, or (leaveOutUnreadable) are left out with a
// warning and kept in damaged; a damaged copy of given (its SOP instance)
// and files of the series without pixels are left out with a warning.
void SetAsideUnusable(SeriesScan& scan, const DICOMFileHeader& given, bool leaveOutUnreadable,
                      std::vector<DICOMFileHeader>& damaged)
{
  const std::string& path = given.path;
  // A series is all its files: one that cannot be opened or read may be
  // one of its slices, and a volume without it would look whole.
  // A damaged copy of the opened image (its SOP instance) takes nothing
  // from the series.
  std::vector<DICOMFileHeader> damagedCopies;
  for (DICOMFileHeader& header : scan.unreadable)
    if (!header.sopInstanceUID.empty() && header.sopInstanceUID == given.sopInstanceUID)
      damagedCopies.push_back(std::move(header));
    else
      damaged.push_back(std::move(header));
  if (!damagedCopies.empty())
    vrex::platform::Diagnostics::Warning("Left out of the DICOM series of \"" + path +
                                         "\", damaged copies of it: " + FileList(damagedCopies, true) + ".");
  damaged.insert(damaged.end(), scan.unopenable.begin(), scan.unopenable.end());
  std::sort(damaged.begin(), damaged.end(),
            [](const DICOMFileHeader& a, const DICOMFileHeader& b) { return a.path < b.path; });
  if (!damaged.empty() && !leaveOutUnreadable)
    vrexThrow() << "Cannot read the DICOM series of \"" << path << "\": " << Unreadable(damaged)
                << ", so the series may lack " << (damaged.size() == 1 ? "it" : "them")
                << " (the reader option \"" << DICOMReaderService::LEAVE_OUT_UNREADABLE_FILES()
                << "\" reads the rest).";
  // Where the reader options allow it, they are left out: named in a
  // warning, and as the cause where the rest is no regular volume.
  if (!damaged.empty())
    vrex::platform::Diagnostics::Warning("Left out of the DICOM series of \"" + path + "\", unreadable: " +
                                         FileList(damaged, true) + ".");
  // Files of the series without pixels (no slices of it) are left out.
  if (!scan.withoutPixels.empty())
    vrex::platform::Diagnostics::Warning("Left out of the DICOM series of \"" + path +
                                         "\", without pixel data: " + FileList(scan.withoutPixels, false) + ".");
}

// The slices of the read of the file at path: the step "look" (the file,
// and unless singleFile the files of its folder) and the step "group" (the
// files that are slices of its image).
SeriesSlices LookAndGroup(const std::string& path, bool singleFile, bool leaveOutUnreadable)
{
  SeriesSlices series = LookAtFile(path);
  const DICOMFileHeader given = series.slices.front();
  if (singleFile || series.enhanced || given.numberOfFrames != 1 || given.seriesInstanceUID.empty())
    return series;
  SeriesScan scan = ScanSeriesFiles(path, given.seriesInstanceUID);
  SetAsideUnusable(scan, given, leaveOutUnreadable, series.damaged);
  series.slices = GroupWithGiven(std::move(scan.members), given);
  return series;
}

// The step "time": the slices sorted into time steps (SortIntoSteps);
// where files were left out as unreadable, a refusal names them first as
// its cause.
std::vector<Step> SortSlicesIntoSteps(SeriesSlices& series, const std::string& path, int& toldBy)
{
  try
  {
    return SortIntoSteps(std::move(series.slices), path, toldBy);
  }
  catch (const vrex::Exception& e)
  {
    if (series.damaged.empty())
      throw;
    const std::string prefix = "Cannot read the DICOM series of \"" + path + "\": ";
    std::string consequence = e.GetDescription();
    if (consequence.compare(0, prefix.size(), prefix) == 0)
      consequence.erase(0, prefix.size());
    vrexThrow() << prefix << Unreadable(series.damaged) << ". Without " << (series.damaged.size() == 1 ? "it" : "them")
                << ", " << consequence;
  }
  return {};
}

// The image's size, origin, spacing and direction: those of ITK's
// ImageSeriesReader over the slices' files (the first slice's origin, pixel
// spacing and orthogonal direction, the slice spacing from the first to the
// last slice), with a fourth axis of time for several steps.
struct SeriesGrid
{
  unsigned int dimension = 3;
  std::size_t size[4] = { 0, 0, 0, 0 };
  double origin[4] = { 0, 0, 0, 0 };
  double spacing[4] = { 1, 1, 1, 1 };
  double direction[16] = {};
  std::size_t slices = 0; // per step
  std::size_t frames = 1; // per slice (a multi-frame file's)
};

SeriesGrid GridOf(const std::vector<Step>& steps, bool cine)
{
  SeriesGrid grid;
  const DICOMFileHeader& first = steps.front().front();
  grid.slices = steps.front().size();
  grid.frames = first.imageDimension > 2 ? first.dimensions[2] : 1;
  // A cine's frames are its time steps, each one slice.
  const std::size_t timeSteps = cine ? grid.frames : steps.size();
  grid.size[0] = first.dimensions[0];
  grid.size[1] = first.dimensions[1];
  grid.size[2] = cine ? 1 : grid.slices * grid.frames;
  grid.size[3] = timeSteps;
  grid.dimension = timeSteps > 1 ? 4 : 3;
  const unsigned int dimension = grid.dimension;
  for (unsigned int c = 0; c < 3; ++c)
  {
    grid.origin[c] = first.imageOrigin[c];
    grid.spacing[c] = first.imageSpacing[c];
    for (unsigned int r = 0; r < 3; ++r)
      grid.direction[r * dimension + c] = first.imageDirection[3 * c + r];
  }
  // A slice's third axis: the normal its header gives (a frame of an
  // enhanced file, whatever its orientation), else z, as ITK extends the
  // direction of a 2D image.
  const double* normal = first.imageDirection + 6;
  if (first.imageDimension < 3 && normal[0] == 0 && normal[1] == 0 && normal[2] == 0)
    grid.direction[2 * dimension + 2] = 1.0;
  if (dimension == 4)
    grid.direction[15] = 1.0;
  if (grid.slices > 1)
  {
    const DICOMFileHeader& last = steps.front().back();
    double norm = 0;
    for (unsigned int r = 0; r < 3; ++r)
      norm += std::pow(last.imageOrigin[r] - first.imageOrigin[r], 2);
    norm = std::sqrt(norm);
    grid.spacing[2] = norm == 0 ? 1.0 : norm / static_cast<double>(grid.slices - 1);
  }
  if (cine)
    grid.spacing[2] = 1.0;
  return grid;
}

// How the pixels of the slices arrive: their type, their bytes, and whether
// the reader maps the stored values itself.
struct PixelPlan
{
  PixelType pixelType = MakePixelTypeOfPixel<double>();
  itk::IOComponentEnum componentType = itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE;
  itk::IOComponentEnum storedType = itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE;
  // Of slices whose rescales differ in kind (RescaledComponentType); 0: none.
  int rescaledType = 0;
  std::size_t sliceBytes = 0;
  // Values through a Modality LUT Sequence; by the rescale of each frame of
  // an enhanced file whose frames' rescales differ; RT doses in Gy.
  bool lut = false;
  bool framesRescaled = false;
  bool dose = false;
  // Doses, mapped values and the frames of an enhanced file (which arrive
  // in the file's order) are read into stored first: one step's slices, or
  // the whole file, of storedSliceBytes each.
  bool viaStored = false;
  std::size_t storedSliceBytes = 0;
  double storedBytes = 0;
  // The whole image with what is read into stored beside it.
  double imageBytes = 0;
  std::uint64_t blockBytes = 0;
};

void ThrowNoMemory(const PixelPlan& plan, const std::string& path)
{
  vrexThrow() << "Cannot read the DICOM series of \"" << path << "\": its " << ByteCount(plan.imageBytes)
              << " bytes of pixels need more memory than this program may use " << MemoryFiguresText() << ".";
}

// The step "check": the pixel types of the slices and the memory their
// image takes, refused where they cannot be read as one image or the
// memory this program may take cannot hold it.
PixelPlan PlanPixels(const std::vector<Step>& steps, const SeriesSlices& series, const SeriesGrid& grid,
                     const std::string& path)
{
  PixelPlan plan;
  const DICOMFileHeader& first = steps.front().front();
  const std::size_t slices = grid.slices;
  const std::size_t frames = grid.frames;
  std::vector<DICOMFileHeader> all;
  for (const Step& step : steps)
    all.insert(all.end(), step.begin(), step.end());
  // Slices whose rescales differ in kind arrive in one floating-point type.
  plan.rescaledType = RescaledComponentType(all);
  const std::size_t withLUT =
    std::count_if(all.begin(), all.end(), [](const DICOMFileHeader& h) { return h.hasModalityLUT; });
  if (withLUT != 0 && withLUT != all.size())
    vrexThrow() << "Cannot read the DICOM series of \"" << path
                << "\": some of its files have a Modality LUT Sequence (0028,3000) and some do not.";
  plan.lut = withLUT != 0;
  plan.framesRescaled =
    series.enhanced && (series.lutSetAside || std::any_of(all.begin(), all.end(), [&first](const DICOMFileHeader& h) {
      return h.hasRescale != first.hasRescale || h.rescaleSlope != first.rescaleSlope ||
             h.rescaleIntercept != first.rescaleIntercept;
    }));
  plan.storedType = static_cast<itk::IOComponentEnum>(
    plan.framesRescaled ? detail::DICOMStoredComponentType(series.enhancedFile) : first.ioComponentType);
  if ((plan.lut || plan.framesRescaled) &&
      (first.components != 1 || ComponentBytes(plan.storedType) == 0 ||
       first.ioPixelType != static_cast<int>(itk::IOPixelEnum::SCALAR)))
    vrexThrow() << "Cannot read the DICOM file \"" << first.path << "\": its "
                << (plan.lut ? "Modality LUT Sequence (0028,3000)" : "frames' rescales")
                << " stand on pixels that are not one sample of 8, 16 or 32 bits.";
  using C = itk::IOComponentEnum;
  const C mappedType = plan.lut              ? (first.lutBits <= 8 ? C::UCHAR : C::USHORT)
                       : plan.framesRescaled ? (ComponentBytes(plan.storedType) > 2 ? C::DOUBLE : C::FLOAT)
                                             : C::UNKNOWNCOMPONENTTYPE;
  plan.componentType = mappedType != C::UNKNOWNCOMPONENTTYPE
                         ? mappedType
                         : static_cast<C>(plan.rescaledType != 0 ? plan.rescaledType : first.ioComponentType);
  const std::size_t componentBytes = ComponentBytes(plan.componentType);
  plan.sliceBytes = plan.rescaledType != 0 || mappedType != C::UNKNOWNCOMPONENTTYPE
                      ? first.dimensions[0] * first.dimensions[1] * frames * componentBytes
                      : first.imageBytes;
  // RT doses are stored as integers and a scaling to Gy.
  plan.dose = !plan.lut && first.hasDoseGridScaling && first.components == 1 && componentBytes > 0 &&
              plan.componentType != C::ULONG && plan.componentType != C::LONG &&
              plan.componentType != C::ULONGLONG && plan.componentType != C::LONGLONG;
  plan.pixelType = plan.dose ? MakePixelTypeOfPixel<double>()
                             : PixelType(static_cast<itk::IOPixelEnum>(first.ioPixelType), plan.componentType,
                                         first.components);
  plan.viaStored = plan.dose || plan.lut || series.enhanced;
  plan.storedSliceBytes = plan.framesRescaled ? first.dimensions[0] * first.dimensions[1] * ComponentBytes(plan.storedType)
                                              : (plan.lut ? first.imageBytes : plan.sliceBytes);
  plan.storedBytes = !plan.viaStored ? 0.0
                     : series.enhanced
                       ? static_cast<double>(plan.storedSliceBytes) * static_cast<double>(all.size())
                       : static_cast<double>(plan.storedSliceBytes) * static_cast<double>(slices);
  // The image is allocated before its pixels are decoded (each file's
  // header scan has bounded its pixels by what the file can deliver): no
  // more than this program can hold, beside what is read into stored and
  // the shared block it arrives in.
  const double outSliceBytes = plan.dose ? static_cast<double>(plan.sliceBytes) * 8.0 / static_cast<double>(componentBytes)
                                         : static_cast<double>(plan.sliceBytes);
  plan.imageBytes =
    outSliceBytes * static_cast<double>(slices) * static_cast<double>(steps.size()) + 2 * plan.storedBytes;
  if (plan.sliceBytes == 0)
    vrexThrow() << "Cannot read the DICOM series of \"" << path << "\": it holds no pixels.";
  CheckPixelsFitMemory(plan.imageBytes, path);
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(plan.sliceBytes),
                             static_cast<std::uint64_t>(slices) * steps.size(), &plan.blockBytes))
    ThrowNoMemory(plan, path);
  return plan;
}

// The step "read" where the helper delivers the values as the image holds
// them: the slices of every step, in order, in one block that becomes the
// image's pixels.
void ReadPixelsAsImage(Image* image, const std::vector<Step>& steps, const PixelPlan& plan, const SeriesGrid& grid,
                       const std::string& path)
{
  std::vector<const DICOMFileHeader*> order;
  for (const Step& step : steps)
    for (const DICOMFileHeader& slice : step)
      order.push_back(&slice);
  // The block is the whole image: a header whose pixel data size is not
  // its sizes' is refused before anything is read.
  std::uint64_t imageBlockBytes = plan.pixelType.GetSize();
  for (unsigned int i = 0; i < grid.dimension; ++i)
    imageBlockBytes *= grid.size[i];
  if (imageBlockBytes != plan.blockBytes)
    vrexThrow() << "Cannot read the DICOM series of \"" << path << "\": its pixel data size does not fit its header.";
  const std::shared_ptr<detail::SharedMemory> block =
    ReadSlicePixels(order, plan.sliceBytes, plan.blockBytes, plan.rescaledType);
  const DICOMFileHeader& first = steps.front().front();
  for (std::size_t k = 0; k < order.size(); ++k)
    if (order[k]->planarFrames)
      InterleaveFrames(block->Data() + k * plan.sliceBytes, grid.frames, first.dimensions[0] * first.dimensions[1],
                       first.components, ComponentBytes(plan.componentType));
  image->SetChannelItem(ImageDataItem::ImportShared(block->Data(), plan.pixelType,
                                                    static_cast<std::size_t>(plan.blockBytes) /
                                                      plan.pixelType.GetSize(),
                                                    block),
                        0);
}

// The step "read" where the reader maps the stored values itself (doses,
// Modality LUTs, the frames of an enhanced file): each step's stored values
// (or the whole file's) read first, then mapped into its volume.
void ReadPixelsViaStored(Image* image, const std::vector<Step>& steps, const PixelPlan& plan,
                         const SeriesSlices& series, const SeriesGrid& grid, const std::string& path)
{
  using C = itk::IOComponentEnum;
  const DICOMFileHeader& first = steps.front().front();
  const std::size_t slices = grid.slices;
  const std::size_t componentBytes = ComponentBytes(plan.componentType);
  std::vector<char> stored;
  const std::size_t wanted = plan.dose ? plan.sliceBytes / componentBytes * 8 * slices : plan.sliceBytes * slices;
  const auto volumeOf = [&](std::size_t t) {
    ImageDataItem::Pointer volume;
    try
    {
      volume = image->GetVolumeData(static_cast<int>(t));
      if (stored.empty())
        stored.resize(static_cast<std::size_t>(plan.storedBytes));
    }
    catch (const std::bad_alloc&)
    {
      ThrowNoMemory(plan, path);
    }
    if (volume->GetSize() != wanted)
      vrexThrow() << "Cannot read the DICOM series of \"" << path << "\": its pixel data size does not fit its header.";
    return volume;
  };
  if (series.enhanced)
  {
    // The file's frames at once, as stored where their rescales differ.
    DICOMFileHeader source = series.enhancedFile;
    source.storedValues = plan.framesRescaled;
    ReadStepPixels({ source }, static_cast<std::size_t>(plan.storedBytes), 0, [&]() {
      volumeOf(0);
      return stored.data();
    });
    std::size_t frameCount = 0;
    for (const Step& step : steps)
      frameCount += step.size();
    if (series.enhancedFile.planarFrames)
      InterleaveFrames(stored.data(), frameCount, first.dimensions[0] * first.dimensions[1], first.components,
                       componentBytes);
  }
  for (std::size_t t = 0; t < steps.size(); ++t)
  {
    ImageDataItem::Pointer volume;
    if (!series.enhanced)
      ReadStepPixels(steps[t], plan.storedSliceBytes, plan.rescaledType, [&]() -> char* {
        volume = volumeOf(t);
        return stored.data();
      });
    if (!volume)
      volume = volumeOf(t);
    auto* out = static_cast<char*>(volume->GetData());
    for (std::size_t k = 0; k < slices; ++k)
    {
      const DICOMFileHeader& slice = steps[t][k];
      const char* in = stored.data() + (series.enhanced ? slice.frame - 1 : k) * plan.storedSliceBytes;
      const std::size_t count = plan.dose ? plan.sliceBytes / componentBytes
                                          : plan.storedSliceBytes / std::max<std::size_t>(1, ComponentBytes(plan.storedType));
      if (plan.dose)
        MapStoredValues(plan.componentType, in, count, ValueMap{ slice.doseGridScaling, 0 }, C::DOUBLE,
                        out + k * count * sizeof(double));
      else if (plan.lut || plan.framesRescaled)
        MapStoredValues(plan.storedType, in, count, ValueMap::Of(slice), plan.componentType, out + k * plan.sliceBytes);
      else
        std::memcpy(out + k * plan.sliceBytes, in, plan.sliceBytes);
    }
  }
}

} // namespace

const char* DICOMReaderService::DESCRIPTION()
{
  return "VREX DICOM Reader v2 (autoselect)";
}

std::string DICOMReaderService::PropertyKey(unsigned int group, unsigned int element)
{
  return detail::DICOMPropertyKey(group, element);
}

DICOMReaderService::DICOMReaderService()
  : AbstractFileReader(DICOMMimeType(), DESCRIPTION())
{
}

DICOMReaderService::DICOMReaderService(const DICOMReaderService& other) = default;
DICOMReaderService::~DICOMReaderService() = default;

DICOMReaderService* DICOMReaderService::Clone() const
{
  return new DICOMReaderService(*this);
}

IFileIO::ConfidenceLevel DICOMReaderService::GetReaderConfidenceLevel() const
{
  // The name decides by the location, the content by the file that holds
  // it (a stream's local copy).
  std::string extension;
  if (!GetMimeType()->MatchesExtension(GetInputLocation(), extension))
    return Unsupported;
  const std::string file = GetLocalFileName();
  if (file.empty() || !DICOMMimeType::HasDICOMMarker(file))
    return Unsupported;
  LocaleSwitch cLocale("C");
  m_ConfidenceStop.clear();
  const auto results = detail::RunIsolated(HelperProgram(), { detail::HeaderRequest(file, false, false) },
                                           ScanLimits({ file }), detail::IsolatedResultPlace(), HeaderCheck(false));
  if (results.front().state == detail::IsolatedResult::Stopped)
    m_ConfidenceStop = results.front().value;
  DICOMFileHeader header;
  // A damaged DICOM file is only partially supported, so that the reader is
  // tried when no other reader is sure, and says what is wrong.
  if (!DecodeScan(results.front(), file, header))
    return PartiallySupported;
  if (!header.hasPixelData)
    return Unsupported;
  const bool samples = header.samplesPerPixel == 1 || header.samplesPerPixel == 3;
  const bool bits = header.bitsAllocated == 1 || header.bitsAllocated == 8 || header.bitsAllocated == 16 ||
                    header.bitsAllocated == 32;
  return samples && bits ? Supported : Unsupported;
}

std::vector<BaseData::Pointer> DICOMReaderService::DoRead()
{
  const std::string file = GetRequiredLocalFileName("a DICOM file");
  // A file whose helper stopped on it a moment ago is not given another.
  if (!m_ConfidenceStop.empty())
    vrexThrow() << "Cannot read the DICOM file \"" << file << "\": " << m_ConfidenceStop << ".";
  // A stream's temporary copy has no series beside it.
  const px::Any leaveOut = GetOption(LEAVE_OUT_UNREADABLE_FILES());
  const bool* leave = px::any_cast<bool>(&leaveOut);
  return { ReadSeries(file, GetInputStream() != nullptr, leave && *leave).GetPointer() };
}

const char* DICOMReaderService::LEAVE_OUT_UNREADABLE_FILES()
{
  return "Leave out unreadable files of the series";
}

Image::Pointer DICOMReaderService::ReadSeries(const std::string& path, bool singleFile, bool leaveOutUnreadable)
{
  LocaleSwitch cLocale("C");
  SeriesSlices series = LookAndGroup(path, singleFile, leaveOutUnreadable);
  int toldBy = NoTimePointSource;
  const std::vector<Step> steps = SortSlicesIntoSteps(series, path, toldBy);
  const SeriesGrid grid = GridOf(steps, series.cine);
  // A grid that ITK's index-to-physical matrices cannot be made of (its
  // views of the image would end the program) is refused here.
  const std::string unbounded =
      ImageGeometryProblem(grid.dimension, grid.origin, grid.spacing, grid.direction);
  if (!unbounded.empty())
    vrexThrow() << "Cannot read the DICOM series of \"" << path << "\": " << unbounded << ".";
  const PixelPlan plan = PlanPixels(steps, series, grid, path);
  Image::Pointer image = Image::New();
  image->InitializeByItkMetaData(plan.pixelType, grid.dimension, grid.size, grid.origin, grid.spacing,
                                 grid.direction);
  if (plan.viaStored)
    ReadPixelsViaStored(image, steps, plan, series, grid, path);
  else
    ReadPixelsAsImage(image, steps, plan, grid, path);
  if (series.cine)
    image->SetTimeGeometry(CineTimeGeometry(steps.front().front(), grid.size[3], image->GetGeometry(0)));
  else if (steps.size() > 1)
    image->SetTimeGeometry(StepTimeGeometry(steps, image->GetGeometry(0), path, toldBy));
  StoreTags(steps, image);
  return image;
}
} // namespace vrex
