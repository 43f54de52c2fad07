// Differential fuzz entry point of the raster formats (BMP, PNG, JPEG, TIFF):
// the bytes as a file of the format their signature names; wherever the
// platform's reader accepts the file, its image must equal ITK 5.2's plain
// read of it (in this process: a crash of ITK's is a finding too), and ITK
// must have read it without an error or a warning (but libtiff's note of a
// private tag it does not know, which sound files carry), or else read as
// the format's own reader reads it (PIL; tifffile for TIFF); and PIL (the
// python reference process) must read what ITK and the platform agree on
// with the same size, components and values, unless PIL lacks what the
// file needs (16-bit colour). A difference aborts.

#include "vrexException.h"
#include "vrexImage.h"
#include "vrexImageReaderProcess.h"
#include "vrexPlainItkReadHere.h"
#include "vrexItkImageIO.h"
#include "vrexImageAsReference.h"
#include "vrexReferenceProcess.h"
#include "vrexReferenceReaders.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// The extension ITK's factory wants for the format of these first bytes; ""
// for bytes of none of the raster formats.
const char* ExtensionOf(const std::uint8_t* data, std::size_t size)
{
  if (size >= 2 && data[0] == 'B' && data[1] == 'M')
    return ".bmp";
  if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
    return ".png";
  if (size >= 2 && data[0] == 0xff && data[1] == 0xd8)
    return ".jpg";
  if (size >= 4 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0))
    return ".tif";
  return "";
}

// Whether a directory of the TIFF file holds a DateTime tag shorter than the
// 20 characters of its form: ITK 5.2's TIFFImageIO::ReadTIFFTags copies 20
// bytes of it, beyond libtiff's buffer (the platform reads TIFF without
// ITK's reader, so only ITK's plain read, the reference, would overflow).
bool HasShortDateTime(const std::uint8_t* data, std::size_t size)
{
  if (size < 8)
    return false;
  const bool little = data[0] == 'I';
  const auto number = [&](std::size_t at, unsigned bytes) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < bytes; ++i)
      value |= static_cast<std::uint32_t>(data[at + (little ? i : bytes - 1 - i)]) << (8 * i);
    return value;
  };
  std::size_t directory = number(4, 4);
  for (int pages = 0; pages < 64 && directory != 0 && directory + 2 <= size; ++pages)
  {
    const std::size_t entries = number(directory, 2);
    if (directory + 2 + entries * 12 + 4 > size)
      return false;
    for (std::size_t e = 0; e < entries; ++e)
    {
      const std::size_t entry = directory + 2 + e * 12;
      if (number(entry, 2) == 306 && number(entry + 4, 4) < 20)
        return true;
    }
    directory = number(directory + 2 + entries * 12, 4);
  }
  return false;
}

// ITK's reader gives a 32-bit BMP pixel's bytes in reverse (the unused or
// alpha byte first); the platform's reader follows the format (red, green,
// blue, alpha where the header has one): ITK's values in that order.
vrex::testing::ReferenceImage InFormatOrder(vrex::testing::ReferenceImage itk, unsigned components)
{
  if (itk.components != 4)
    return itk;
  std::vector<double> values;
  for (std::size_t i = 0; i + 3 < itk.values.size(); i += 4)
  {
    values.insert(values.end(), { itk.values[i + 1], itk.values[i + 2], itk.values[i + 3] });
    if (components == 4)
      values.push_back(itk.values[i]);
  }
  itk.values = values;
  itk.components = components;
  return itk;
}

// PIL gives the samples of an unsigned 32-bit TIFF in its signed mode "I":
// those of 2^31 and above come negative. They are compared as the unsigned
// values they are, where the platform's image holds unsigned 32-bit values.
vrex::testing::ReferenceImage AsUnsigned32Where(vrex::testing::ReferenceImage pil, const vrex::Image* image)
{
  if (image->GetPixelType(0).GetComponentType() != itk::IOComponentEnum::UINT)
    return pil;
  for (double& value : pil.values)
    if (value < 0 && value >= -2147483648.0 && value == static_cast<double>(static_cast<std::int64_t>(value)))
      value += 4294967296.0;
  return pil;
}

// Where the platform's reader and PIL part today, and why; such an input is
// reported, not a finding, until the reader is mended and the case is taken
// off here. nullptr where PIL's read must agree.
const char* KnownPilDisagreement(const std::string& extension, const std::uint8_t* data, std::size_t size,
                                 const vrex::testing::ReferenceImage& pil)
{
  const auto little = [&](std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
      value = (value << 8) | (at + i < size ? data[at + i] : 0u);
    return value;
  };
  // A BMP of 8 bits or fewer with pixels beyond its colour count
  // (biClrUsed): PIL shows such an index as a grey, the reader as black.
  if (extension == ".bmp" && pil.read && size >= 50 && little(28, 2) <= 8 && little(46, 4) != 0 &&
      little(46, 4) < (1u << little(28, 2)))
    return "a BMP pixel beyond its colour count loads as black";
  return nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  // The platform's reads are answered in this process, by the reader
  // process's own request handler; ITK's plain read runs here too
  // (vrexPlainItkReadHere.h).
  static const bool inThisProcess = (vrex::detail::AnswerImageReadsInThisProcess(), true);
  (void)inThisProcess;
  const std::string extension = ExtensionOf(data, size);
  if (extension.empty())
    return 0;
  const std::string path = "raster-input" + extension;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  vrex::Image::Pointer image;
  try
  {
    image = vrex::ItkImageIO::ReadImageFile(path);
  }
  catch (const vrex::Exception&)
  {
    return 0; // refused: nothing to compare
  }
  vrex::testing::ReferenceImage itk;
  if (extension == ".tif" && HasShortDateTime(data, size))
    itk.error = "ITK 5.2 reads 20 bytes of a shorter DateTime tag: the format's own reader is the reference";
  else
    itk = vrex::fuzz::ReadWithPlainItkHere(path);
  const vrex::testing::ReferenceImage ours = vrex::testing::ImageAsReference(image, 3);
  std::string problem;
  if (!itk.read)
    problem = "accepted, but ITK's plain read fails: " + itk.error;
  else if (!itk.warnings.empty() && itk.warnings.find("Unknown field with tag") == std::string::npos)
    problem = "accepted, but ITK's plain read warns: " + itk.warnings;
  else
    problem = vrex::testing::FirstDifference(ours, extension == ".bmp" ? InFormatOrder(itk, ours.components) : itk);
  if (!problem.empty())
  {
    // Where ITK 5.2 does not read a sound file as the format defines it (BMP
    // files of the V4 and V5 headers and OS/2 palettes, PNG values under an
    // sBIT chunk, 32-bit integer TIFF samples, TIFF samples in separate
    // planes, grey with alpha, a JFIF version ITK's libjpeg notes), the
    // platform's reader follows the format's own reader: PIL, and tifffile
    // for TIFF (PIL for TIFF palettes and grey below a byte, which tifffile
    // gives as indices or not at all), teem's for 16-bit PNG colour (which
    // PIL reduces to 8 bits).
    std::vector<vrex::testing::ReferenceImage> own;
    if (extension == ".tif")
      own.push_back(vrex::testing::ReadWithTifffile(path));
    own.push_back(AsUnsigned32Where(vrex::testing::ReadWithPil(path), image));
    if (extension == ".png")
      own.push_back(vrex::testing::SharedReferenceProcess().Read("unu", path));
    for (const vrex::testing::ReferenceImage& reference : own)
      if (reference.read &&
          vrex::testing::FirstDifference(vrex::testing::GreyWhereChannelsAgree(ours, reference), reference).empty())
        problem.clear();
  }
  else
  {
    // What ITK and the platform agree on, PIL must read alike.
    const vrex::testing::ReferenceImage pil =
      AsUnsigned32Where(vrex::testing::SharedReferenceProcess().Read("pil", path), image);
    if (const char* known = KnownPilDisagreement(extension, data, size, pil))
      std::fprintf(stderr, "%s: known disagreement with PIL: %s\n", path.c_str(), known);
    else if (!pil.read && !vrex::testing::LacksFeature(pil))
      problem = "accepted, but PIL refuses it: " + pil.error;
    else if (pil.read)
    {
      const std::string difference =
        vrex::testing::ValueDifference(vrex::testing::GreyWhereChannelsAgree(ours, pil), pil, 0.0);
      if (!difference.empty())
        problem = "PIL reads other values: " + difference;
    }
  }
  if (!problem.empty())
  {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), problem.c_str());
    std::abort();
  }
  return 0;
}
