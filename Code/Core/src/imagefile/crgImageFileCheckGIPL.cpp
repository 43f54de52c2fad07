// GIPL (".gipl", ".gipl.gz"): the data after the 256-byte header, raw or in
// one gzip stream, against the file. ITK's reader reads a short file
// without a word.

#include "crgImageFileCheckRules.h"

namespace crg
{
  namespace imagefile
  {
    namespace rules
    {
      bool checkGiplData(const itk::ImageIOBase& imageIO, const std::string& filePath)
      {
        if (std::string(imageIO.GetNameOfClass()) != "GiplImageIO")
          return false;
        constexpr std::uint64_t headerBytes = 256;
        const auto bytes = static_cast<std::uint64_t>(imageIO.GetImageSizeInBytes());
        if (isGzip(filePath))
        {
          checkDecodedSizeBound(static_cast<double>(headerBytes + bytes), 0.0, fileLength(filePath), Encoding::Zlib);
          checkCompressedStream(filePath, filePath, 0, headerBytes + bytes);
        }
        else
        {
          checkRawBytesPresent(filePath, filePath, headerBytes, bytes);
        }
        return true;
      }
    } // namespace rules
  }   // namespace imagefile
} // namespace crg
