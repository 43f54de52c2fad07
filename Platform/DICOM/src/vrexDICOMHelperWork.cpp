#include "vrexDICOMHelperWork.h"

#include "vrexDICOMIsolation.h"

#include <itkGDCMImageIO.h>

#include <stdexcept>
#include <utility>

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
    // Damaged: the full read says why.
    DICOMFileHeader header;
    ReadDICOMFileHeader(path, header, false);
    if (header.problem.empty())
      header.problem = "GDCM cannot parse it";
    return EncodeDICOMFileHeader(header);
  }
  if (uid != seriesInstanceUID)
    return std::string();
  return ReadHeader(path, true, true);
}

std::string ReadPixels(const DICOMFileHeader& header, std::size_t sliceBytes)
{
  DICOMImageSource source(header);
  auto io = itk::GDCMImageIO::New();
  io->SetFileName(source.Path());
  io->ReadImageInformation();
  if (io->GetImageSizeInBytes() != sliceBytes)
    throw std::runtime_error("its pixel data size differs from the first slice's");
  std::string slice(sliceBytes, '\0');
  io->Read(&slice[0]);
  // GDCM swaps big endian pixel data of 32 bits in 16-bit words, which
  // leaves the two halves of each value in big endian order.
  if (header.transferSyntaxUID == "1.2.840.10008.1.2.2" && header.bitsAllocated == 32)
    for (std::size_t i = 0; i + 4 <= sliceBytes; i += 4)
    {
      std::swap(slice[i], slice[i + 2]);
      std::swap(slice[i + 1], slice[i + 3]);
    }
  return slice;
}
} // namespace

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

std::string PixelsRequest(const DICOMFileHeader& header, std::size_t sliceBytes)
{
  // The pixels need the header's values, not its tags.
  DICOMFileHeader values = header;
  values.tags.clear();
  RecordWriter request;
  request.Integer(Pixels);
  request.Text(EncodeDICOMFileHeader(values));
  request.Integer(sliceBytes);
  return request.Bytes();
}

std::string AnswerDICOMRequest(const std::string& request)
{
  RecordReader reader(request);
  switch (reader.Integer())
  {
    case Header:
    {
      const std::string path = reader.Text();
      const bool withTags = reader.Integer() != 0;
      const bool withImageInformation = reader.Integer() != 0;
      return ReadHeader(path, withTags, withImageInformation);
    }
    case SeriesMember:
    {
      const std::string path = reader.Text();
      return ReadSeriesMember(path, reader.Text());
    }
    case Pixels:
    {
      const DICOMFileHeader header = DecodeDICOMFileHeader(reader.Text());
      return ReadPixels(header, static_cast<std::size_t>(reader.Integer()));
    }
    default: throw std::runtime_error("a damaged request of the DICOM reader");
  }
}
} // namespace detail
} // namespace vrex
