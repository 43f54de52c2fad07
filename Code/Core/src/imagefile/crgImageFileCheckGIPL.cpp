// GIPL (".gipl", ".gipl.gz"): the data after the 256-byte header, raw or in
// one gzip stream, against the file. ITK's reader reads a short file
// without a word.

#include "crgImageFileCheckRules.h"

#include <zlib.h>

#include <array>
#include <fstream>

namespace crg
{
  namespace imagefile
  {
    namespace rules
    {
      namespace
      {
        constexpr std::uint64_t giplHeaderBytes = 256;

        // Refuses sizes of 0 in the header's four big-endian 16-bit sizes:
        // ITK's reader leaves such an axis out and reads part of the data.
        void checkGiplSizes(const std::string& filePath)
        {
          std::array<unsigned char, 8> bytes{};
          int count = 0;
          if (isGzip(filePath))
          {
            gzFile stream = gzopen(filePath.c_str(), "rb");
            if (stream != nullptr)
            {
              count = gzread(stream, bytes.data(), static_cast<unsigned int>(bytes.size()));
              gzclose(stream);
            }
          }
          else
          {
            std::ifstream file(filePath, std::ios::in | std::ios::binary);
            file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            count = static_cast<int>(file.gcount());
          }
          if (count < static_cast<int>(bytes.size()))
            refuse("The GIPL header is cut short before its sizes.");
          std::string sizes;
          bool zero = false;
          for (std::size_t i = 0; i < 4; ++i)
          {
            const unsigned size = static_cast<unsigned>(bytes[2 * i]) << 8 | bytes[2 * i + 1];
            sizes += (i == 0 ? "" : "x") + std::to_string(size);
            zero = zero || size == 0;
          }
          if (zero)
            refuse("The GIPL sizes " + sizes + " hold a 0: an axis holds at least one voxel.");
        }
      }

      bool giplDirectData(const itk::ImageIOBase& imageIO, const std::string& filePath, DirectData& data)
      {
        // ITK's reader decodes a ".gz" file as gzip, any other as raw. It
        // reads the header of 32-bit integer data but refuses its values
        // ("Pixel Type Unknown"): such data is left to it, so that it is
        // refused as from ITK's own reader.
        using C = itk::IOComponentEnum;
        const C type = imageIO.GetComponentType();
        if (std::string(imageIO.GetNameOfClass()) != "GiplImageIO" || imageIO.GetNumberOfComponents() != 1 ||
            lowerExtension(filePath) != ".gz" || !isGzip(filePath) ||
            (type != C::UCHAR && type != C::CHAR && type != C::USHORT && type != C::SHORT && type != C::FLOAT &&
             type != C::DOUBLE))
          return false;
        data.path = filePath;
        data.offset = 0;
        data.compressed = true;
        data.skip = giplHeaderBytes;
        data.swapBytes =
          swapsBytes(imageIO.GetByteOrder() == itk::IOByteOrderEnum::BigEndian, imageIO.GetComponentSize());
        data.storedType = imageIO.GetComponentType();
        data.storedSize = imageIO.GetComponentSize();
        return true;
      }

      bool checkGiplData(const itk::ImageIOBase& imageIO, const std::string& filePath, bool decodedByCaller)
      {
        if (std::string(imageIO.GetNameOfClass()) != "GiplImageIO")
          return false;
        checkGiplSizes(filePath);
        const auto bytes = static_cast<std::uint64_t>(imageIO.GetImageSizeInBytes());
        if (isGzip(filePath))
        {
          checkDecodedSizeBound(static_cast<double>(giplHeaderBytes + bytes), 0.0, fileLength(filePath),
                                Encoding::Zlib);
          DirectData direct;
          if (!(decodedByCaller && giplDirectData(imageIO, filePath, direct)))
            checkCompressedStream(filePath, filePath, 0, giplHeaderBytes + bytes);
        }
        else
        {
          checkRawBytesPresent(filePath, filePath, giplHeaderBytes, bytes);
        }
        return true;
      }
    } // namespace rules
  }   // namespace imagefile
} // namespace crg
