#include "vrexDICOMHelperWork.h"

#include "vrexDICOMFileStructure.h"
#include "vrexReaderProcess.h"

#include <gdcmReader.h>
#include <itkGDCMImageIO.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>
#include <utility>

#include <sys/mman.h>

namespace vrex
{
namespace detail
{
namespace
{
enum Task : std::uint64_t
{
  Header = 1,
  SeriesMember = 2,
  Pixels = 3
};

std::string ReadHeader(const std::string& path, bool withTags, bool withImageInformation)
{
  DICOMFileHeader header;
  if (ReadDICOMFileHeader(path, header, withTags) && header.hasPixelData && withImageInformation)
    ReadDICOMImageInformation(header);
  return EncodeDICOMFileHeader(header);
}

std::string ReadSeriesMember(const std::string& path, const std::string& seriesInstanceUID)
{
  std::string uid;
  if (!ReadDICOMSeriesInstanceUID(path, uid))
  {
    // Damaged: the full read says why, and the walk of its structure
    // which series and image it is, where it gets that far. A file of
    // another series (or of none) is none of this one's.
    DICOMFileHeader header;
    ReadDICOMFileHeader(path, header, false);
    if (header.problem.empty())
      header.problem = "GDCM cannot parse it";
    DICOMIdentity identity;
    std::string walked;
    CheckDICOMFileStructure(path, walked, nullptr, nullptr, &identity);
    if (identity.seriesKnown && identity.seriesInstanceUID != seriesInstanceUID)
      return std::string();
    header.seriesInstanceUID = identity.seriesInstanceUID;
    header.sopInstanceUID = identity.sopInstanceUID;
    return EncodeDICOMFileHeader(header);
  }
  if (uid != seriesInstanceUID)
    return std::string();
  DICOMFileHeader header;
  if (ReadDICOMFileHeader(path, header, true) && header.hasPixelData)
    ReadDICOMImageInformation(header);
  if (!header.problem.empty() && header.sopInstanceUID.empty())
  {
    // Damaged, of this series: which image it is, where its structure
    // tells.
    DICOMIdentity identity;
    std::string walked;
    CheckDICOMFileStructure(path, walked, nullptr, nullptr, &identity);
    header.sopInstanceUID = identity.sopInstanceUID;
  }
  return EncodeDICOMFileHeader(header);
}

// A deflated data set is not walked by the structure check: its Pixel Data
// element is measured here, after GDCM has inflated it.
void CheckDeflatedPixelDataLength(const DICOMFileHeader& header)
{
  gdcm::Reader reader;
  reader.SetFileName(header.path.c_str());
  if (!reader.Read())
    throw std::runtime_error("GDCM cannot parse it");
  const gdcm::DataSet& dataSet = reader.GetFile().GetDataSet();
  const gdcm::Tag pixelData(0x7fe0, 0x0010);
  if (!dataSet.FindDataElement(pixelData))
    throw std::runtime_error("it holds no pixel data");
  const gdcm::DataElement& element = dataSet.GetDataElement(pixelData);
  if (element.GetSequenceOfFragments())
    throw std::runtime_error("its deflated data set holds encapsulated pixel data");
  const gdcm::ByteValue* value = element.GetByteValue();
  const std::string problem = ShortPixelDataProblem(header, value ? static_cast<std::uint64_t>(value->GetLength()) : 0);
  if (!problem.empty())
    throw std::runtime_error(problem);
}

// The indices of a PALETTE COLOR file through its 16-bit palette: RGB of
// 16 bits per component. Indices below a table's first mapped one take its
// first entry, those beyond its last entry that one (as the standard has
// it).
void ReadPaletteColours(const DICOMFileHeader& header, const DICOMPalette& palette, std::size_t sliceBytes, char* out)
{
  DICOMImageSource source(header, true);
  auto io = itk::GDCMImageIO::New();
  io->SetFileName(source.Path());
  io->ReadImageInformation();
  const std::size_t pixels = std::size_t(header.rows) * header.columns * header.numberOfFrames;
  const auto component = io->GetComponentType();
  const std::size_t indexBytes = component == itk::IOComponentEnum::UCHAR || component == itk::IOComponentEnum::CHAR ? 1
                                 : component == itk::IOComponentEnum::USHORT || component == itk::IOComponentEnum::SHORT
                                   ? 2
                                   : 0;
  if (indexBytes == 0 || io->GetNumberOfComponents() != 1 || io->GetImageSizeInBytes() != pixels * indexBytes ||
      sliceBytes != pixels * 6)
    throw std::runtime_error("its palette indices are not of 8 or 16 bits");
  std::vector<char> indices(pixels * indexBytes);
  io->Read(indices.data());
  for (std::size_t i = 0; i < pixels; ++i)
  {
    long index = 0;
    if (component == itk::IOComponentEnum::UCHAR)
      index = static_cast<unsigned char>(indices[i]);
    else if (component == itk::IOComponentEnum::CHAR)
      index = static_cast<signed char>(indices[i]);
    else
    {
      std::uint16_t value;
      std::memcpy(&value, &indices[2 * i], 2);
      index = component == itk::IOComponentEnum::SHORT ? static_cast<std::int16_t>(value) : value;
    }
    for (unsigned int c = 0; c < 3; ++c)
    {
      const std::vector<std::uint16_t>& entries = palette.entries[c];
      const long k = std::clamp<long>(index - palette.first[c], 0, static_cast<long>(entries.size()) - 1);
      std::memcpy(out + 2 * (3 * i + c), &entries[static_cast<std::size_t>(k)], 2);
    }
  }
}

template <class From, class To>
void ConvertValues(const char* from, std::size_t count, char* to)
{
  for (std::size_t i = 0; i < count; ++i)
  {
    From value;
    std::memcpy(&value, from + i * sizeof(From), sizeof(From));
    const To converted = static_cast<To>(value);
    std::memcpy(to + i * sizeof(To), &converted, sizeof(To));
  }
}

template <class To>
void ConvertFrom(itk::IOComponentEnum type, const char* from, std::size_t count, char* to)
{
  using C = itk::IOComponentEnum;
  switch (type)
  {
    case C::UCHAR: ConvertValues<unsigned char, To>(from, count, to); return;
    case C::CHAR: ConvertValues<signed char, To>(from, count, to); return;
    case C::USHORT: ConvertValues<std::uint16_t, To>(from, count, to); return;
    case C::SHORT: ConvertValues<std::int16_t, To>(from, count, to); return;
    case C::UINT: ConvertValues<std::uint32_t, To>(from, count, to); return;
    case C::INT: ConvertValues<std::int32_t, To>(from, count, to); return;
    case C::FLOAT: ConvertValues<float, To>(from, count, to); return;
    case C::DOUBLE: ConvertValues<double, To>(from, count, to); return;
    default: throw std::runtime_error("its pixel type cannot be converted to that of the series");
  }
}

// The sliceBytes bytes of pixels of the file of header (see PixelsRequest)
// into out.
void ReadPixels(const DICOMFileHeader& header, std::size_t sliceBytes, int component, char* out)
{
  if (header.transferSyntaxUID == "1.2.840.10008.1.2.1.99")
    CheckDeflatedPixelDataLength(header);
  DICOMPalette palette;
  if (ReadDICOMPalette16(header, palette))
    return ReadPaletteColours(header, palette, sliceBytes, out);
  DICOMImageSource source(header, true);
  auto io = itk::GDCMImageIO::New();
  io->SetFileName(source.Path());
  io->ReadImageInformation();
  const auto target = static_cast<itk::IOComponentEnum>(component);
  const bool convert = component != 0 && target != io->GetComponentType();
  if (convert && target != itk::IOComponentEnum::FLOAT && target != itk::IOComponentEnum::DOUBLE)
    throw std::runtime_error("a damaged request of the DICOM reader");
  const std::size_t readBytes = io->GetImageSizeInBytes();
  const std::size_t fromBytes = DICOMComponentBytes(static_cast<int>(io->GetComponentType()));
  if (convert ? fromBytes == 0 || readBytes / fromBytes * DICOMComponentBytes(component) != sliceBytes
              : readBytes != sliceBytes)
    throw std::runtime_error("its pixel data size differs from the first slice's");
  // Pixels of 1 bit are unpacked here: GDCM unpacks each frame from a
  // whole byte on, where frames are packed without padding.
  if (UnpacksDICOMBitPixels(header))
  {
    const std::vector<unsigned char> bits = UnpackDICOMBitPixels(header);
    if (bits.size() != sliceBytes || convert)
      throw std::runtime_error("its pixel data size differs from the first slice's");
    std::memcpy(out, bits.data(), sliceBytes);
    return;
  }
  std::vector<char> unconverted;
  char* slice = out;
  try
  {
    if (convert)
    {
      unconverted.resize(readBytes);
      slice = unconverted.data();
    }
    io->Read(slice);
  }
  catch (const std::exception& error)
  {
    // GDCM turns a decoding buffer it could not allocate into an exception
    // of its own ("Impossible to allocate"): it is the memory, not the file.
    if (std::string(error.what()).find("Impossible to allocate") != std::string::npos)
      throw std::bad_alloc();
    throw;
  }
  // ITK's GDCM image IO unpacks pixels of 1 bit (segmentations, overlays
  // in pixel data) to 0 and 255; their values are 0 and 1, as pydicom has
  // them.
  if (header.bitsAllocated == 1)
    for (std::size_t i = 0; i < readBytes; ++i)
      slice[i] = slice[i] != 0 ? 1 : 0;
  // GDCM swaps big endian pixel data of 32 bits in 16-bit words, which
  // leaves the two halves of each value in big endian order.
  if (header.transferSyntaxUID == "1.2.840.10008.1.2.2" && header.bitsAllocated == 32)
    for (std::size_t i = 0; i + 4 <= readBytes; i += 4)
    {
      std::swap(slice[i], slice[i + 2]);
      std::swap(slice[i + 1], slice[i + 3]);
    }
  if (convert)
  {
    if (target == itk::IOComponentEnum::FLOAT)
      ConvertFrom<float>(io->GetComponentType(), slice, readBytes / fromBytes, out);
    else
      ConvertFrom<double>(io->GetComponentType(), slice, readBytes / fromBytes, out);
  }
}

// The block of shared memory the slices of the pixel batch under way go
// into (see PixelsRequest), and the thread that takes its pages meanwhile:
// taking the pages of a large block costs as long as decoding a series of
// small slices into it.
std::shared_ptr<SharedMemory> BatchPixels;
std::thread BatchPages;

void LetBatchPixelsGo()
{
  if (BatchPages.joinable())
    BatchPages.join();
  BatchPixels.reset();
}

IsolatedAnswer AnswerPixels(const DICOMFileHeader& header, std::size_t sliceBytes, int component, std::size_t slot,
                            std::size_t slots)
{
  // The block goes with the batch's last slice, however that ends.
  struct LastSlice
  {
    bool last;
    ~LastSlice()
    {
      if (last)
        LetBatchPixelsGo();
    }
  } lastSlice{ slot + 1 >= slots };
  std::size_t blockBytes = 0;
  if (slot >= slots || __builtin_mul_overflow(sliceBytes, slots, &blockBytes))
    throw std::runtime_error("a damaged request of the DICOM reader");
  if (slot > 0)
  {
    if (!BatchPixels || BatchPixels->Size() != blockBytes)
      throw std::runtime_error("the pixels of the series' first slice could not be read");
    ReadPixels(header, sliceBytes, component, BatchPixels->Data() + slot * sliceBytes);
    if (!lastSlice.last)
      return IsolatedAnswer();
    // The block goes, whole, with the last slice (and is sealed against
    // writing then: nothing here may write into it any more).
    if (BatchPages.joinable())
      BatchPages.join();
    return IsolatedAnswer::WithMemory(std::string(), std::move(BatchPixels));
  }
  LetBatchPixelsGo();
  if (slots == 1)
  {
    // One file: its pixels are the block, whose pages are taken as they
    // are written (GDCM decodes into a buffer of its own before it copies
    // into the block: only when the decoding succeeded).
    std::shared_ptr<SharedMemory> block = SharedMemory::Create(blockBytes, false);
    ReadPixels(header, sliceBytes, component, block->Data());
    return IsolatedAnswer::WithMemory(std::string(), block);
  }
  // Of a series, the first slice is decoded before the block is made, so
  // that pixels a file only claims cost nothing.
  IsolatedAnswer first = IsolatedAnswer::Uninitialized(sliceBytes);
  ReadPixels(header, sliceBytes, component, first.Data());
  BatchPixels = SharedMemory::Create(blockBytes, false);
  std::memcpy(BatchPixels->Data(), first.Data(), sliceBytes);
  BatchPages = std::thread([data = BatchPixels->Data(), blockBytes]() {
    // Where the system cannot, the pages come as the slices are written.
    ::madvise(data, blockBytes, MADV_POPULATE_WRITE);
  });
  return IsolatedAnswer();
}
} // namespace

std::size_t DICOMComponentBytes(int component)
{
  using C = itk::IOComponentEnum;
  switch (static_cast<C>(component))
  {
    case C::UCHAR: case C::CHAR: return 1;
    case C::USHORT: case C::SHORT: return 2;
    case C::UINT: case C::INT: case C::FLOAT: return 4;
    case C::ULONG: case C::LONG: case C::ULONGLONG: case C::LONGLONG: case C::DOUBLE: return 8;
    default: return 0;
  }
}

std::string HeaderRequest(const std::string& path, bool withTags, bool withImageInformation)
{
  RecordWriter request;
  request.Integer(Header);
  request.Text(path);
  request.Integer(withTags);
  request.Integer(withImageInformation);
  return request.Bytes();
}

std::string SeriesMemberRequest(const std::string& path, const std::string& seriesInstanceUID)
{
  RecordWriter request;
  request.Integer(SeriesMember);
  request.Text(path);
  request.Text(seriesInstanceUID);
  return request.Bytes();
}

std::string PixelsRequest(const DICOMFileHeader& header, std::size_t sliceBytes, int component, std::size_t slot,
                          std::size_t slots)
{
  // The pixels need the header's values, not its tags.
  DICOMFileHeader values = header;
  values.tags.clear();
  RecordWriter request;
  request.Integer(Pixels);
  request.Text(EncodeDICOMFileHeader(values));
  request.Integer(sliceBytes);
  request.Integer(static_cast<std::uint64_t>(component));
  request.Integer(slot);
  request.Integer(slots);
  return request.Bytes();
}

IsolatedAnswer AnswerDICOMRequest(const std::string& request)
{
  RecordReader reader(request);
  switch (reader.Integer())
  {
    case Header:
    {
      ReportIsolatedPhase("reading its header");
      const std::string path = reader.Text();
      RefuseSpecialFile(path);
      const bool withTags = reader.Integer() != 0;
      const bool withImageInformation = reader.Integer() != 0;
      return ReadHeader(path, withTags, withImageInformation);
    }
    case SeriesMember:
    {
      ReportIsolatedPhase("reading its header");
      const std::string path = reader.Text();
      RefuseSpecialFile(path);
      return ReadSeriesMember(path, reader.Text());
    }
    case Pixels:
    {
      ReportIsolatedPhase("reading its pixel data");
      const DICOMFileHeader header = DecodeDICOMFileHeader(reader.Text());
      const auto sliceBytes = static_cast<std::size_t>(reader.Integer());
      const auto component = static_cast<int>(reader.Integer());
      const auto slot = static_cast<std::size_t>(reader.Integer());
      return AnswerPixels(header, sliceBytes, component, slot, static_cast<std::size_t>(reader.Integer()));
    }
    default: throw std::runtime_error("a damaged request of the DICOM reader");
  }
}
} // namespace detail
} // namespace vrex
