/*
 * Reads and writes images through ITK's image IOs and carries along time step bounds and string
 * metadata as text entries. A read goes through a reader process or through DecodeImageFile in
 * this process, and both ways end in CompleteImageFileRead, which puts the stored bounds on the
 * image. WriteImageFile fills a staged file, adds the NIfTI metadata to it and commits it last.
 * The two directions meet in the entry named by TIME_BOUNDS_KEY: before writing a 4D image, the
 * writer runs the reader's own TimeGeometryFromBounds to see that the steps come back.
 */
#include "vrexItkImageIO.h"

#include "vrexArbitraryTimeGeometry.h"
#include "vrexException.h"
#include "vrexImageFileCheck.h"
#include "vrexImageGeometryBounds.h"
#include "vrexImageReaderProcess.h"
#include "vrexReaderProcess.h"
#include "vrexLocaleSwitch.h"
#include "vrexPlatformDiagnostics.h"
#include "vrexProportionalTimeGeometry.h"
#include "vrexTemporaryFile.h"
#include "vrexNumberText.h"

#include <itkBMPImageIOFactory.h>
#include <itkGiplImageIOFactory.h>
#include <itkImageIOFactory.h>
#include <itkJPEGImageIOFactory.h>
#include <itkMetaDataObject.h>
#include <itkMetaImageIOFactory.h>
#include <itkNiftiImageIOFactory.h>
#include <itkNrrdImageIOFactory.h>
#include <itkPNGImageIOFactory.h>
#include <itkTIFFImageIOFactory.h>
#include <itkVTKImageIOFactory.h>

#include <nifti1_io.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <locale>
#include <mutex>
#include <sstream>

namespace vrex
{
namespace
{
// Marks a NIfTI comment extension as ours. The line end belongs to the tag, so a comment whose
// first line merely begins with the same word is not taken for it.
const char* const NiftiMetaDataTag = "vrex-metadata\n";

template <class TFactory>
void RegisterFactoryOnce()
{
  // Factories are compared by class name, so one registered elsewhere, for instance by ITK itself,
  // counts as present and is not added a second time.
  for (const auto& factory : itk::ObjectFactoryBase::GetRegisteredFactories())
    if (factory && std::strcmp(factory->GetNameOfClass(), TFactory::New()->GetNameOfClass()) == 0)
      return;
  TFactory::RegisterOneFactory();
}

// ITK's IO factories are registered when the library is loaded, before any
// thread can create an ITK object and so read ITK's factory list.
[[maybe_unused]] const bool itkImageIOFactoriesRegistered = (ItkImageIO::RegisterItkImageIOFactories(), true);

// The ITK image IO that writes files of this name.
itk::ImageIOBase::Pointer CreateWriteIO(const std::string& path)
{
  // Repeated here for calls that come before this library's static initialisation has reached the
  // registration above; later calls cost next to nothing.
  ItkImageIO::RegisterItkImageIOFactories();
  try
  {
    return itk::ImageIOFactory::CreateImageIO(path.c_str(), itk::IOFileModeEnum::WriteMode);
  }
  catch (const std::exception&)
  {
    // A failure to create the IO becomes null, the same answer as for an unknown file type, so
    // callers have one case to test.
    return nullptr;
  }
}

bool IsNifti(const itk::ImageIOBase* io)
{
  return std::strcmp(io->GetNameOfClass(), "NiftiImageIO") == 0;
}

// The comparison is case sensitive and looks at the end of the name: "a.nrrd" is compressed,
// "a.NRRD" is not. For other names the writer passes false to ITK.
bool UsesCompression(const std::string& path)
{
  for (const char* extension : { ".nrrd", ".nhdr", ".mha", ".mhd" })
  {
    const std::size_t n = std::strlen(extension);
    if (path.size() >= n && path.compare(path.size() - n, n, extension) == 0)
      return true;
  }
  return false;
}

// Gives the tag followed by one key=value line per entry; an entry a with value b becomes the line
// "a=b". DecodeNiftiMetaData is its counterpart, so the two must change together.
std::string EncodeNiftiMetaData(const ItkImageIO::MetaData& metaData)
{
  std::string text = NiftiMetaDataTag;
  for (const auto& entry : metaData)
    text += entry.first + "=" + entry.second + "\n";
  return text;
}

// The text must start with the tag, which the caller has tested; it is skipped by length and not
// compared again.
void DecodeNiftiMetaData(const std::string& text, ItkImageIO::MetaData& metaData)
{
  std::istringstream lines(text.substr(std::strlen(NiftiMetaDataTag)));
  std::string line;
  while (std::getline(lines, line))
  {
    // Splits at the first equals sign, so a value may contain more of them: "a=b=c" gives key a
    // and value "b=c". Lines without the sign or with an empty key are passed over.
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos && equals > 0)
      metaData[line.substr(0, equals)] = line.substr(equals + 1);
  }
}

// NIfTI files keep string metadata in a comment extension; ITK's NIfTI IO
// neither writes nor reads such entries, so niftilib (which ITK itself uses)
// adds and reads them.
void AddNiftiMetaDataAndTimeUnit(const std::string& path, const ItkImageIO::MetaData& metaData)
{
  // The 1 loads the voxels as well. The file is written again as a whole below, which needs them
  // in memory.
  nifti_image* nim = nifti_image_read(path.c_str(), 1);
  if (!nim)
    vrexThrow() << "Cannot add the metadata to \"" << path << "\": the written NIfTI file cannot be read back.";
  // The time axis is written in the time geometry's unit, milliseconds (ITK
  // leaves xyzt_units' time unknown).
  if (nim->dim[0] >= 4)
    nim->time_units = NIFTI_UNITS_MSEC;
  const std::string text = EncodeNiftiMetaData(metaData);
  const int added = nifti_add_extension(nim, text.c_str(), static_cast<int>(text.size()), NIFTI_ECODE_COMMENT);
  // niftilib reports success as 0. The file is rewritten just in that case, while the image is
  // freed in both cases before anything is thrown.
  if (added == 0)
    nifti_image_write(nim);
  nifti_image_free(nim);
  if (added != 0)
    vrexThrow() << "Cannot add the metadata to the NIfTI file \"" << path << "\".";
  ItkImageIO::MetaData check;
  // nifti_image_write returns no status, so the header is read again, this time without voxels,
  // and the extension is looked for. A failed write shows up here as a missing tag.
  nifti_image* header = nifti_image_read(path.c_str(), 0);
  bool found = false;
  if (header)
  {
    for (int i = 0; i < header->num_ext; ++i)
      if (header->ext_list[i].ecode == NIFTI_ECODE_COMMENT && header->ext_list[i].edata &&
          std::strncmp(header->ext_list[i].edata, NiftiMetaDataTag, std::strlen(NiftiMetaDataTag)) == 0)
        found = true;
    nifti_image_free(header);
  }
  if (!found)
    vrexThrow() << "Cannot add the metadata to the NIfTI file \"" << path << "\".";
}

// Whether the file starts with the size of a NIfTI-2 header (540, in either
// byte order): niftilib reads NIfTI-1 headers only, and says so on the
// standard error for the others.
bool StartsAsNifti2(const std::string& path)
{
  // A gzipped file is opened through the decompressing reader, so the four bytes compared are
  // those of the header and not of the gzip stream.
  znzFile file = znzopen(path.c_str(), "rb", nifti_is_gzfile(path.c_str()));
  if (znz_isnull(file))
    return false;
  std::uint32_t size = 0;
  // A file shorter than four bytes counts as not NIfTI-2.
  const bool read = znzread(&size, 1, sizeof size, file) == sizeof size;
  znzclose(file);
  return read && (size == 540u || __builtin_bswap32(size) == 540u);
}

// Adds the entries to those already in metaData; where a key is present, the value from the
// comment extension replaces it. A file whose header cannot be read leaves the map as it is.
void ReadNiftiMetaData(const std::string& path, ItkImageIO::MetaData& metaData)
{
  if (StartsAsNifti2(path))
    return; // the product writes its metadata into NIfTI-1 files only
  nifti_image* header = nifti_image_read(path.c_str(), 0);
  if (!header)
    return;
  for (int i = 0; i < header->num_ext; ++i)
  {
    const nifti1_extension& extension = header->ext_list[i];
    if (extension.ecode != NIFTI_ECODE_COMMENT || !extension.edata || extension.esize <= 8)
      continue;
    // esize counts the 8 bytes of the extension's size and code fields, so an esize of 32 leaves
    // at most 24 bytes of text. The data is padded with zeros, and strnlen stops at the first of
    // them without running past the end when there is none.
    const std::string text(extension.edata, strnlen(extension.edata, static_cast<std::size_t>(extension.esize - 8)));
    if (text.compare(0, std::strlen(NiftiMetaDataTag), NiftiMetaDataTag) == 0)
      DecodeNiftiMetaData(text, metaData);
  }
  nifti_image_free(header);
}

} // namespace

// This key is stored in the written files. Changing it makes the reader miss the bounds of files
// that exist already and fall back to the time axis.
const char* ItkImageIO::TIME_BOUNDS_KEY()
{
  return "vrex.timegeometry.bounds";
}

CustomMimeType ItkImageIO::ImageMimeType()
{
  CustomMimeType mimeType("application/vnd.vrex.image");
  mimeType.SetCategory("Images");
  mimeType.SetComment("Images in the formats of ITK's image IO");
  for (const char* extension : { "nrrd", "nhdr", "nii", "nii.gz", "mha", "mhd", "hdr", "img", "hdr.gz", "img.gz", "vtk",
                                 "png", "jpg", "jpeg", "tif", "tiff", "bmp", "gipl", "gipl.gz" })
    mimeType.AddExtension(extension);
  return mimeType;
}

void ItkImageIO::RegisterItkImageIOFactories()
{
  // The flag makes concurrent first calls wait until the registration is complete, and being local
  // to the function it is also usable during static initialisation.
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterFactoryOnce<itk::NrrdImageIOFactory>();
    RegisterFactoryOnce<itk::NiftiImageIOFactory>();
    RegisterFactoryOnce<itk::MetaImageIOFactory>();
    RegisterFactoryOnce<itk::VTKImageIOFactory>();
    RegisterFactoryOnce<itk::PNGImageIOFactory>();
    RegisterFactoryOnce<itk::JPEGImageIOFactory>();
    RegisterFactoryOnce<itk::TIFFImageIOFactory>();
    RegisterFactoryOnce<itk::BMPImageIOFactory>();
    RegisterFactoryOnce<itk::GiplImageIOFactory>();
  });
}

ItkImageIO::ItkImageIO()
  : AbstractFileIO("Image")
{
  SetMimeType(ImageMimeType());
  SetReaderDescription("ITK image reader");
  SetWriterDescription("ITK image writer");
}

ItkImageIO::ItkImageIO(const ItkImageIO& other) = default;
ItkImageIO::~ItkImageIO() = default;

ItkImageIO* ItkImageIO::IOClone() const
{
  return new ItkImageIO(*this);
}

IFileIO::ConfidenceLevel ItkImageIO::GetReaderConfidenceLevel() const
{
  if (!GetReaderMimeType()->AppliesTo(GetInputLocation()))
    return Unsupported;
  const std::string file = GetLocalFileName();
  if (file.empty())
    return Unsupported;
  // Our own look at the file's name and first bytes: no ITK image IO (its
  // CanReadFile) sees a file before the file's checks have passed.
  return detail::IsImageFileOfItkFamily(file) ? Supported : Unsupported;
}

// Tests beforehand what WriteImageFile would refuse: an uninitialised image, several channels,
// 2D+t, or a name that no ITK image IO writes.
IFileIO::ConfidenceLevel ItkImageIO::GetWriterConfidenceLevel() const
{
  const auto* image = dynamic_cast<const Image*>(GetInput());
  if (!image || !image->IsInitialized() || image->GetNumberOfChannels() != 1)
    return Unsupported;
  const unsigned int spatial = image->GetSpatialDimension();
  if (spatial == 2 && image->GetDimension(2) > 1)
    return Unsupported;
  const std::string location = GetOutputLocation();
  if (!GetWriterMimeType()->AppliesTo(location) || !CreateWriteIO(location))
    return Unsupported;
  // Looks for the class by name in the whole hierarchy, so classes derived from LabelSetImage get
  // the lower confidence as well.
  const std::vector<std::string> hierarchy = image->GetClassHierarchy();
  if (std::find(hierarchy.begin(), hierarchy.end(), "LabelSetImage") != hierarchy.end())
    return PartiallySupported;
  return Supported;
}

std::vector<BaseData::Pointer> ItkImageIO::DoRead()
{
  return { ReadImageFile(GetRequiredLocalFileName("an image")).GetPointer() };
}

void ItkImageIO::Write()
{
  const Image* image = GetInputAs<Image>("an image");
  std::string extension;
  // The extension is needed to refuse types that put header and pixels into two files: a single
  // stream cannot take both.
  GetWriterMimeType()->MatchesExtension(GetOutputLocation(), extension);
  if (GetOutputStream() && (extension == "mhd" || extension == "nhdr" || extension == "hdr" || extension == "img" ||
                            extension == "hdr.gz" || extension == "img.gz"))
    vrexThrow() << "Cannot write an image of the two-file type \"" << extension << "\" into a stream.";
  WriteToOutput([image](const std::string& path) { WriteImageFile(image, path); });
}

// Writes the start and end of each step in order, so steps from 0 to 10 and from 10 to 25 become
// the four numbers 0, 10, 10 and 25 with one space between them. TimeAxisReadsBack compares such
// texts directly, so the format has to stay the same for equal numbers.
std::string ItkImageIO::BoundsOfTimeGeometry(const TimeGeometry* timeGeometry)
{
  std::string text;
  for (TimeStepType t = 0; t < timeGeometry->CountTimeSteps(); ++t)
  {
    if (!text.empty())
      text += " ";
    text += detail::NumberToText(timeGeometry->GetMinimumTimePoint(t)) + " " + detail::NumberToText(timeGeometry->GetMaximumTimePoint(t));
  }
  return text;
}

// Rebuilds the time geometry from the text of BoundsOfTimeGeometry, or returns null when the text
// does not fit the number of steps. Evenly spaced bounds such as 0 10 10 20 give a proportional
// geometry, uneven ones such as 0 10 10 25 an arbitrary one.
TimeGeometry::Pointer ItkImageIO::TimeGeometryFromBounds(const std::string& bounds,
                                                         const BaseGeometry* stepGeometry,
                                                         TimeStepType steps)
{
  if (!stepGeometry || steps == 0)
    return nullptr;
  std::istringstream stream(bounds);
  stream.imbue(std::locale::classic());
  std::vector<double> values;
  double value;
  while (stream >> value)
    values.push_back(value);
  // The loop also stops at text that is not a number, but then without reaching the end of the
  // stream. Three steps need exactly six numbers.
  if (!stream.eof() || values.size() != 2 * steps)
    return nullptr;
  for (TimeStepType t = 0; t < steps; ++t)
  {
    // Each step needs finite bounds and a start before its end, so a step of length zero is
    // refused.
    if (!std::isfinite(values[2 * t]) || !std::isfinite(values[2 * t + 1]) || !(values[2 * t] < values[2 * t + 1]))
      return nullptr;
    // Compares with the end of the step before: an overlap is refused here, while a gap such as 0
    // 10 12 20 passes.
    if (t > 0 && values[2 * t] < values[2 * t - 1])
      return nullptr;
  }
  // Bounds such as -1e308 1e308 give a step duration beyond double's range.
  const double duration = values[1] - values[0];
  if (!std::isfinite(duration))
    return nullptr;
  auto proportional = ProportionalTimeGeometry::New();
  proportional->Initialize(stepGeometry, steps);
  bool regular = true;
  try
  {
    proportional->SetFirstTimePointAndStepDuration(values[0], duration);
  }
  catch (const vrex::Exception&)
  {
    regular = false; // steps the proportional form cannot tell apart
  }
  // Compared exactly, without a tolerance. If the computed steps differ from the text by as little
  // as a rounding error, the arbitrary form below stores the bounds as written.
  for (TimeStepType t = 0; t < steps && regular; ++t)
    regular = proportional->GetMinimumTimePoint(t) == values[2 * t] &&
              proportional->GetMaximumTimePoint(t) == values[2 * t + 1];
  if (regular)
  {
    proportional->Update();
    return proportional.GetPointer();
  }
  auto arbitrary = ArbitraryTimeGeometry::New();
  try
  {
    for (TimeStepType t = 0; t < steps; ++t)
      arbitrary->AppendNewTimeStepClone(stepGeometry, values[2 * t], values[2 * t + 1]);
  }
  catch (const vrex::Exception&)
  {
    return nullptr; // bounds the time geometry refuses
  }
  arbitrary->Update();
  return arbitrary.GetPointer();
}

namespace
{
// Whether each time step is of some length and selected by its start: steps
// shorter than the precision of their start cannot be told apart.
bool StepsAreDistinct(const TimeGeometry* timeGeometry)
{
  // For example, doubles near 1e17 lie 16 apart, so a step of length 1 starting there ends where
  // it starts and fails the first test.
  for (TimeStepType t = 0; t < timeGeometry->CountTimeSteps(); ++t)
    if (!(timeGeometry->GetMinimumTimePoint(t) < timeGeometry->GetMaximumTimePoint(t)) ||
        timeGeometry->TimePointToTimeStep(timeGeometry->GetMinimumTimePoint(t)) != t)
      return false;
  return true;
}

// Whether a reader gets these steps back from a file whose time axis starts
// at first with steps of duration and that holds these bounds: the axis must
// end within double's range (the image refuses it otherwise), and the steps
// read, from the bounds or from the axis where the bounds do not fit, must
// be the bounds written, each of some length and selected by its start.
bool TimeAxisReadsBack(const BaseGeometry* stepGeometry, TimeStepType steps, double first, double duration,
                       const std::string& bounds)
{
  // Builds the axis a reader would have from origin and spacing alone; it is the fallback when the
  // bounds are refused.
  auto proportional = ProportionalTimeGeometry::New();
  proportional->Initialize(stepGeometry, steps);
  try
  {
    proportional->SetFirstTimePointAndStepDuration(first, duration);
  }
  catch (const vrex::Exception&)
  {
    return false;
  }
  if (!std::isfinite(proportional->GetMaximumTimePoint()))
    return false;
  proportional->Update();
  const TimeGeometry::Pointer fromBounds = ItkImageIO::TimeGeometryFromBounds(bounds, stepGeometry, steps);
  const TimeGeometry* read = fromBounds ? fromBounds.GetPointer() : proportional.GetPointer();
  // The comparison is of texts, so bounds passed in by a caller must be in the very form that
  // BoundsOfTimeGeometry writes, down to the spaces.
  if (ItkImageIO::BoundsOfTimeGeometry(read) != bounds)
    return false;
  return StepsAreDistinct(read);
}

ItkImageIO::MetaData StringMetaData(itk::ImageIOBase* io, const std::string& path)
{
  ItkImageIO::MetaData found;
  const itk::MetaDataDictionary& dictionary = io->GetMetaDataDictionary();
  // Dictionary entries of other types than string are left out. NIfTI comments are read afterwards
  // and win over a dictionary entry of the same key.
  for (const std::string& key : dictionary.GetKeys())
  {
    std::string value;
    if (itk::ExposeMetaData<std::string>(dictionary, key, value))
      found[key] = value;
  }
  if (IsNifti(io))
    ReadNiftiMetaData(path, found);
  return found;
}
} // namespace

namespace
{
// The ITK image IO of path with its header read, after the file checks that
// precede any read; null when no ITK image IO reads the file's header.
itk::ImageIOBase::Pointer ReadHeaderOnly(const std::string& path)
{
  // Any failure on the way, a failed check as much as a damaged header, ends as null; the reason
  // is not passed on.
  try
  {
    itk::ImageIOBase::Pointer io = detail::ChooseImageIO(path);
    detail::CheckImageFileBeforeReading(path);
    detail::ConfirmImageIO(*io, path);
    io->SetFileName(path);
    detail::ReadImageInformation(*io, path);
    return io;
  }
  catch (const std::exception&)
  {
    return nullptr;
  }
}
} // namespace

// The work is done in a reader process; the size it also delivers is dropped here, as
// ReadImageSize drops the metadata.
bool ItkImageIO::ReadImageHeader(const std::string& path, MetaData& metaData)
{
  double voxels = 0;
  double bytes = 0;
  return detail::ReadImageFileHeaderInReaderProcess(path, metaData, voxels, bytes);
}

bool ItkImageIO::ReadImageSize(const std::string& path, double& voxels, double& bytes)
{
  MetaData metaData;
  return detail::ReadImageFileHeaderInReaderProcess(path, metaData, voxels, bytes);
}

namespace detail
{
// Gives the image with its pixels and the geometry from the header, but without the stored time
// bounds: these are in metaData, and CompleteImageFileRead must apply them. With an empty allocate
// the image uses memory of its own, and layout may be null. Failures leave as a vrex exception
// that names the file.
Image::Pointer DecodeImageFile(const std::string& path, ItkImageIO::MetaData& metaData, const PixelMemory& allocate,
                               ImageLayout* layout)
{
  LocaleSwitch cLocale("C");
  // The reader is the IO of the family our own look at the file names; it
  // sees the file only after the family's checks.
  Image::Pointer image = Image::New();
  try
  {
    // The phase reports have an effect just while a helper process works on an item; in other
    // processes they send nothing.
    ReportIsolatedPhase("reading its header");
    itk::ImageIOBase::Pointer io = detail::ChooseImageIO(path);
    detail::CheckImageFileBeforeReading(path);
    detail::ConfirmImageIO(*io, path);
    io->SetFileName(path);
    detail::ReadImageInformation(*io, path);
    detail::WarnOfReadNotes(*io, path);
    // A compressed stream that can go straight into the image is decoded
    // once, there, with its check sums tested on the way.
    const bool decodeDirectly = detail::CanDecodeImageData(*io, path);
    detail::CheckImageIOAllocation(*io, path, decodeDirectly);
    const unsigned int fileDimension = io->GetNumberOfDimensions();
    unsigned int dimension = fileDimension;
    // Trailing dimensions of size 1 hold no further pixels and are dropped: 64x64x30x10x1 is read
    // as 4D, while 64x64x30x10x2 stays 5D and is refused.
    while (dimension > 4 && io->GetDimensions(dimension - 1) == 1)
      --dimension;
    if (dimension > 4 || dimension == 0)
      vrexThrow() << "Cannot read the image \"" << path << "\": images of dimension " << fileDimension
                  << " are not supported.";
    // An image has at least two dimensions here, so a 1D file of 100 pixels becomes 100x1 with
    // origin 0 and spacing 1 on the added axis.
    const unsigned int used = std::max(dimension, 2u);
    std::vector<std::size_t> size(used, 1);
    std::vector<double> origin(used, 0.0), spacing(used, 1.0), direction(used * used, 0.0);
    // Starts from the identity, so an axis the file does not have still gets a valid direction.
    for (unsigned int i = 0; i < used; ++i)
      direction[i * used + i] = 1.0;
    for (unsigned int c = 0; c < dimension; ++c)
    {
      size[c] = io->GetDimensions(c);
      origin[c] = io->GetOrigin(c);
      spacing[c] = io->GetSpacing(c);
      // ITK gives the direction of one axis at a time. It becomes column c of a matrix stored row
      // by row, hence the index r * used + c.
      const std::vector<double> axis = io->GetDirection(c);
      for (unsigned int r = 0; r < dimension && r < axis.size(); ++r)
        direction[r * used + c] = axis[r];
    }
    if (dimension == 4)
    {
      // The time geometry is in milliseconds; the reader gives the file's
      // numbers in the file's time unit.
      const double milliseconds = detail::TimeUnitInMilliseconds(*io, path);
      // Origin and spacing must be scaled together: with a factor of 1000, a start of 1 and a step
      // of 2 become 1000 and 2000.
      origin[3] *= milliseconds;
      spacing[3] *= milliseconds;
    }
    if (io->GetComponentType() == itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE)
      vrexThrow() << "Cannot read the image \"" << path << "\": its pixel component type is unknown.";
    // ITK's reader gives a 32-bit BMP pixel (blue, green, red, then a byte
    // that is unused or, with a later header's alpha mask, alpha) in reverse:
    // that fourth byte first. The image follows the format, as PIL reads it:
    // red, green, blue, and alpha only where the header can give one.
    const bool fourBytePixels =
      std::strcmp(io->GetNameOfClass(), "BMPImageIO") == 0 && io->GetNumberOfComponents() == 4;
    const bool unusedFourthByte = fourBytePixels && detail::BmpFourthByteIsUnused(path);
    const PixelType pixelType(unusedFourthByte ? itk::IOPixelEnum::RGB : io->GetPixelType(), io->GetComponentType(),
                              unusedFourthByte ? 3 : io->GetNumberOfComponents());
    // Tested before the image is initialised, so that the refusal gives the geometry as its cause.
    const std::string unbounded = ImageGeometryProblem(used, origin.data(), spacing.data(), direction.data());
    if (!unbounded.empty())
      vrexThrow() << "Cannot read the image \"" << path << "\": " << unbounded << ".";
    image->InitializeByItkMetaData(pixelType, used, size.data(), origin.data(), spacing.data(), direction.data());
    if (layout)
      *layout = { pixelType, used, size, origin, spacing, direction };

    // Counts over all dimensions, time included: 64x64x30x10 gives 1228800 pixels, which the one
    // block of channel 0 has to hold.
    std::size_t pixels = 1;
    for (unsigned int i = 0; i < image->GetDimension(); ++i)
      pixels *= image->GetDimension(static_cast<int>(i));
    // The caller's memory must be in place before the block is fetched below, because the decoder
    // writes straight into that block.
    if (allocate)
      image->SetChannelItem(allocate(pixelType, pixels), 0);
    ImageDataItem::Pointer block = image->GetChannelData(0);
    // The IO writes as many bytes as it states, so the block must match exactly before anything is
    // read into it. A 10x10 BMP with an unused fourth byte has 400 bytes in the file and 300 in
    // the image.
    const std::size_t ioBytes = io->GetImageSizeInBytes();
    if (!block || block->GetSize() != (unusedFourthByte ? ioBytes / 4 * 3 : ioBytes))
      vrexThrow() << "Cannot read the image \"" << path << "\": its pixel data size does not match its header.";
    // The region keeps the file's own number of dimensions, including those of size 1 dropped
    // above, since it is the IO that interprets it.
    itk::ImageIORegion region(fileDimension);
    for (unsigned int i = 0; i < fileDimension; ++i)
    {
      region.SetIndex(i, 0);
      region.SetSize(i, io->GetDimensions(i));
    }
    io->SetIORegion(region);
    ReportIsolatedPhase("reading its pixel data");
    if (decodeDirectly)
      detail::DecodeImageData(*io, path, block->GetData(), block->GetSize());
    else if (fourBytePixels)
    {
      // These pixels need a buffer of their own, as their bytes are reordered and may shrink from
      // four to three on the way into the image.
      std::vector<unsigned char> fileBytes(ioBytes);
      io->Read(fileBytes.data());
      auto* out = static_cast<unsigned char*>(block->GetData());
      const std::size_t components = unusedFourthByte ? 3 : 4;
      for (std::size_t i = 0; i < ioBytes / 4; ++i)
      {
        // ITK's bytes 255, 10, 20, 30 become 10, 20, 30 and, where the fourth byte is alpha, 255
        // after them. Without alpha the pixels are packed three bytes apart.
        std::memcpy(out + components * i, fileBytes.data() + 4 * i + 1, 3);
        if (!unusedFourthByte)
          out[4 * i + 3] = fileBytes[4 * i];
      }
    }
    else
      io->Read(block->GetData());

    ReportIsolatedPhase("reading its metadata");
    metaData = StringMetaData(io, path);
  }
  catch (const vrex::Exception& e)
  {
    // Refusals from the image data (spacing, size, ...) do not know the file.
    if (std::string(e.what()).find(path) != std::string::npos)
      throw;
    vrexThrow() << "Cannot read the image \"" << path << "\": " << e.GetDescription();
  }
  catch (const std::bad_alloc&)
  {
    // Has its own handler ahead of the one for std::exception, which would also catch it but could
    // give no useful cause.
    vrexThrow() << "Cannot read the image \"" << path << "\": it needs more memory than this program may take.";
  }
  catch (const std::exception& e)
  {
    // The file checks name the file before their cause ("a.tif: Page 1 of
    // ..."): the refusal names it once.
    std::string cause = e.what();
    if (const auto* itkError = dynamic_cast<const itk::ExceptionObject*>(&e))
    {
      // ITK's description holds the cause alone, whereas what() is the longer text. It replaces
      // that text just where it starts with the path.
      const std::string description = itkError->GetDescription();
      if (description.rfind(path + ": ", 0) == 0)
        cause = description.substr(path.size() + 2);
    }
    vrexThrow() << "Cannot read the image \"" << path << "\": " << cause;
  }
  return image;
}

// The last step of a read, run by both ReadImageFile and ReadImageFileInThisProcess on the decoded
// image. Bounds that do not fit cost a warning and leave the steps from the header in place.
void CompleteImageFileRead(const std::string& path, Image* image, const ItkImageIO::MetaData& metaData)
{
  const auto bounds = metaData.find(ItkImageIO::TIME_BOUNDS_KEY());
  if (bounds != metaData.end())
  {
    const TimeStepType steps = image->GetTimeGeometry()->CountTimeSteps();
    TimeGeometry::Pointer timeGeometry =
      ItkImageIO::TimeGeometryFromBounds(bounds->second, image->GetGeometry(0), steps);
    if (timeGeometry)
      image->SetTimeGeometry(timeGeometry);
    else
      vrex::platform::Diagnostics::Warning("The time bounds of \"" + path + "\" do not fit its " +
                                           std::to_string(steps) + " time steps and are ignored.");
  }
  // Tested after the bounds are applied, because they can replace steps of the header's axis that
  // are too short to tell apart.
  if (!StepsAreDistinct(image->GetTimeGeometry()))
    vrexThrow() << "Cannot read the image \"" << path << "\": its " << image->GetTimeGeometry()->CountTimeSteps()
                << " time steps are not all of some length (they are shorter than the precision of their start).";
}

bool ReadImageFileHeader(const std::string& path, ItkImageIO::MetaData& metaData, double& voxels, double& bytes)
{
  LocaleSwitch cLocale("C");
  ReportIsolatedPhase("reading its header");
  const itk::ImageIOBase::Pointer io = ReadHeaderOnly(path);
  if (!io)
    return false;
  // Computed as doubles, so a header with huge dimensions cannot overflow an integer. 512x512x300
  // pixels of one 2-byte component give 78643200 voxels and 157286400 bytes. When the header
  // cannot be read, voxels, bytes and metaData keep the caller's values.
  voxels = 1.0;
  for (unsigned int i = 0; i < io->GetNumberOfDimensions(); ++i)
    voxels *= static_cast<double>(io->GetDimensions(i));
  // ITK's NIfTI reader gives a scaled file's component type as float
  // already: these are the bytes of the image as it is read.
  bytes = voxels * static_cast<double>(io->GetNumberOfComponents()) * static_cast<double>(io->GetComponentSize());
  ReportIsolatedPhase("reading its metadata");
  metaData = StringMetaData(io, path);
  return true;
}
} // namespace detail

// Decodes without a helper process, so memory use and failures of the decoder fall on the caller's
// process. An empty PixelMemory lets the image allocate its pixels itself.
Image::Pointer ItkImageIO::ReadImageFileInThisProcess(const std::string& path, MetaData* metaData)
{
  MetaData found;
  Image::Pointer image = detail::DecodeImageFile(path, found, detail::PixelMemory());
  detail::CompleteImageFileRead(path, image, found);
  if (metaData)
    *metaData = found;
  return image;
}

// The pixels come from the reader process, while the time bounds are applied here. metaData is
// filled after everything has succeeded and stays untouched when the read throws.
Image::Pointer ItkImageIO::ReadImageFile(const std::string& path, MetaData* metaData)
{
  MetaData found;
  Image::Pointer image = detail::ReadImageFileInReaderProcess(path, found);
  detail::CompleteImageFileRead(path, image, found);
  if (metaData)
    *metaData = found;
  return image;
}

// Checks that the image can be stored, describes it to the ITK image IO, writes the staged file
// and commits it. Each refusal throws before the commit.
void ItkImageIO::WriteImageFile(const Image* image, const std::string& path, const MetaData& metaData)
{
  if (!image || !image->IsInitialized())
    vrexThrow() << "Cannot write the image \"" << path << "\": the image is not initialised.";
  if (image->GetNumberOfChannels() != 1)
    vrexThrow() << "Cannot write the image \"" << path << "\": images with " << image->GetNumberOfChannels()
                << " channels cannot be stored.";
  const unsigned int spatial = image->GetSpatialDimension();
  // The dimension after the spatial ones is time, so for a 3D image this is the size of dimension
  // 3.
  const unsigned int steps = image->GetDimension(static_cast<int>(spatial));
  if (spatial == 2 && steps > 1)
    vrexThrow() << "Cannot write the image \"" << path << "\": 2D+t images cannot be stored in an image file.";
  // A single time step gets no time axis; its start and end survive in the bounds entry alone.
  // Several steps mean 4D, as 2D+t has been refused above.
  const unsigned int dimension = steps > 1 ? 4 : spatial;

  LocaleSwitch cLocale("C");
  detail::FileWriteTransaction transaction(path);
  // The IO is chosen by the staged name, so that name must carry the same file type as the final
  // path.
  const std::string staged = transaction.GetStagedPath();
  itk::ImageIOBase::Pointer io = CreateWriteIO(staged);
  if (!io)
    vrexThrow() << "Cannot write the image \"" << path << "\": no ITK image IO writes files of this type.";

  const BaseGeometry* geometry = image->GetGeometry(0);
  const TimeGeometry* timeGeometry = image->GetTimeGeometry();
  const auto& matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
  const Vector3D spacing = geometry->GetSpacing();
  const Point3D origin = geometry->GetOrigin();
  io->SetNumberOfDimensions(dimension);
  itk::ImageIORegion region(dimension);
  for (unsigned int c = 0; c < dimension; ++c)
  {
    const unsigned int size = image->GetDimension(static_cast<int>(c));
    io->SetDimensions(c, size);
    region.SetIndex(c, 0);
    region.SetSize(c, size);
    std::vector<double> axis(dimension, 0.0);
    if (c < spatial)
    {
      io->SetOrigin(c, origin[c]);
      io->SetSpacing(c, spacing[c]);
      // The matrix columns contain the spacing, whereas ITK wants the bare direction: with spacing
      // 2, the column (0, 2, 0) becomes (0, 1, 0).
      for (unsigned int r = 0; r < spatial; ++r)
        axis[r] = matrix[r][c] / spacing[c];
    }
    else
    {
      // The axis can express even steps only, so it takes the length of the first one; uneven
      // steps are kept in the bounds entry. A first step without length is written with spacing 1.
      const double first = timeGeometry->GetMinimumTimePoint(0);
      const double duration = timeGeometry->GetMaximumTimePoint(0) - first;
      io->SetOrigin(c, first);
      io->SetSpacing(c, duration > 0 ? duration : 1.0);
      axis[c] = 1.0;
    }
    io->SetDirection(c, axis);
  }
  const PixelType pixelType = image->GetPixelType(0);
  io->SetPixelType(pixelType.GetPixelType());
  io->SetComponentType(pixelType.GetComponentType());
  io->SetNumberOfComponents(static_cast<unsigned int>(pixelType.GetNumberOfComponents()));
  io->SetUseCompression(UsesCompression(path));

  MetaData entries = metaData;
  // Bounds given by the caller are kept; otherwise those of the image are stored, for images with
  // one time step too.
  if (entries.find(TIME_BOUNDS_KEY()) == entries.end())
    entries[TIME_BOUNDS_KEY()] = BoundsOfTimeGeometry(timeGeometry);
  if (dimension == 4)
  {
    const double first = timeGeometry->GetMinimumTimePoint(0);
    const double duration = timeGeometry->GetMaximumTimePoint(0) - first;
    const std::string& bounds = entries[TIME_BOUNDS_KEY()];
    // Checked before anything is written, and with the same origin and spacing as the time axis
    // set above, so the two places must stay in step.
    if (!TimeAxisReadsBack(geometry, steps, first, duration > 0 ? duration : 1.0, bounds))
      vrexThrow() << "Cannot write the image \"" << path << "\": its " << steps << " time steps (bounds " << bounds
                  << ") would not read back as they are: they reach beyond the range of numbers or are shorter "
                     "than the precision of their start.";
  }
  itk::MetaDataDictionary dictionary;
  for (const auto& entry : entries)
    itk::EncapsulateMetaData<std::string>(dictionary, entry.first, entry.second);
  io->SetMetaDataDictionary(dictionary);

  // All steps of the channel in one block; assembled when steps live in
  // separate memory.
  ImageDataItem::Pointer block = image->GetChannelData(0);
  // Declared outside the branch because buffer points into it until the write is done.
  std::vector<char> assembled;
  const void* buffer = block ? block->GetData() : nullptr;
  if (!block)
  {
    // Appends the volumes in the order of time, which gives the layout of a single block. The
    // buffer pointer is taken after the loop, since growing the vector moves its memory.
    for (unsigned int t = 0; t < steps; ++t)
    {
      ImageDataItem::Pointer volume = image->GetVolumeData(static_cast<int>(t), 0);
      const char* bytes = static_cast<const char*>(volume->GetData());
      assembled.insert(assembled.end(), bytes, bytes + volume->GetSize());
    }
    buffer = assembled.data();
  }

  try
  {
    io->SetFileName(staged);
    io->SetIORegion(region);
    // Dimensions, pixel type and metadata must all be set by now, as the header is made from them.
    io->WriteImageInformation();
    io->Write(buffer);
  }
  catch (const std::exception& e)
  {
    vrexThrow() << "Cannot write the image \"" << path << "\": " << e.what();
  }
  // Needs the finished file, because niftilib reads it back and rewrites it. It works on the
  // staged file before the commit, so a failure here throws without the commit being reached.
  if (IsNifti(io))
    AddNiftiMetaDataAndTimeUnit(staged, entries);
  transaction.Commit();
}
} // namespace vrex
