// BMP: the pixel rows the header claims against the file (ITK's reader
// allocates them, expanded to RGB, and reads a short file without a word).

#include "crgImageFileCheckRules.h"

#include <array>
#include <cstring>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace crg
{
  namespace imagefile
  {
    namespace rules
    {
      namespace
      {
        template <typename T>
        T littleEndian(const std::array<unsigned char, 34>& bytes, std::size_t at)
        {
          std::uint64_t value = 0;
          for (std::size_t i = sizeof(T); i-- > 0;)
            value = (value << 8) | bytes[at + i];
          T result;
          std::memcpy(&result, &value, sizeof(T)); // the low bytes on this (little-endian) machine
          return result;
        }

        // Walks run-length encoded pixels (BI_RLE8 or BI_RLE4, two pixels a
        // byte) to their end and refuses data that ends before the last
        // pixel: ITK's reader invents the rest.
        void checkRunLengthCovers(std::istream& file, std::uint64_t width, std::uint64_t height, bool nibbles)
        {
          std::uint64_t x = 0;
          std::uint64_t y = 0;
          const auto next = [&file]() { return file.get(); };
          bool ended = false;
          while (!ended && y < height)
          {
            const int count = next();
            const int code = next();
            if (count == EOF || code == EOF)
              break;
            if (count > 0)
            {
              x += static_cast<std::uint64_t>(count);
            }
            else if (code == 0) // end of line
            {
              x = 0;
              ++y;
            }
            else if (code == 1) // end of bitmap
            {
              ended = true;
            }
            else if (code == 2) // delta
            {
              const int dx = next();
              const int dy = next();
              if (dx == EOF || dy == EOF)
                break;
              x += static_cast<std::uint64_t>(dx);
              y += static_cast<std::uint64_t>(dy);
            }
            else // code pixels as they are, padded to 16 bits
            {
              const std::uint64_t bytes = nibbles ? (static_cast<std::uint64_t>(code) + 1) / 2 : code;
              file.ignore(static_cast<std::streamsize>(bytes + (bytes & 1)));
              x += static_cast<std::uint64_t>(code);
            }
            while (x > width && width != 0 && y < height && !ended)
            {
              // A run past the row's end goes on in the next one.
              x -= width;
              ++y;
            }
          }
          const std::uint64_t covered = std::min(y * width + x, width * height);
          if (covered < width * height)
          {
            std::ostringstream problem;
            problem << "The run-length encoded BMP data covers " << covered << " of its " << width * height
                    << " pixels.";
            refuse(problem.str());
          }
        }
      } // namespace

      bool checkBMPData(const itk::ImageIOBase& imageIO, const std::string& filePath)
      {
        if (std::string(imageIO.GetNameOfClass()) != "BMPImageIO")
          return false;
        std::ifstream file(filePath, std::ios::in | std::ios::binary);
        std::array<unsigned char, 34> header{};
        file.read(reinterpret_cast<char*>(header.data()), header.size());
        if (file.gcount() != static_cast<std::streamsize>(header.size()) || header[0] != 'B' || header[1] != 'M')
          return true; // the reader refuses it
        const auto dataOffset = littleEndian<std::uint32_t>(header, 10);
        const auto infoSize = littleEndian<std::uint32_t>(header, 14);
        std::uint64_t width = 0;
        std::uint64_t height = 0;
        std::uint64_t bitsPerPixel = 0;
        std::uint32_t compression = 0;
        if (infoSize == 12)
        {
          // OS/2 core header: 16-bit sizes.
          width = littleEndian<std::uint16_t>(header, 18);
          height = littleEndian<std::uint16_t>(header, 20);
          bitsPerPixel = littleEndian<std::uint16_t>(header, 24);
        }
        else
        {
          const auto signedWidth = littleEndian<std::int32_t>(header, 18);
          const auto signedHeight = littleEndian<std::int32_t>(header, 22);
          width = static_cast<std::uint64_t>(signedWidth < 0 ? -static_cast<std::int64_t>(signedWidth) : signedWidth);
          height = static_cast<std::uint64_t>(signedHeight < 0 ? -static_cast<std::int64_t>(signedHeight) : signedHeight);
          bitsPerPixel = littleEndian<std::uint16_t>(header, 28);
          compression = littleEndian<std::uint32_t>(header, 30);
        }
        constexpr std::uint32_t uncompressed = 0;
        constexpr std::uint32_t runLength8 = 1;
        constexpr std::uint32_t runLength4 = 2;
        constexpr std::uint32_t bitFields = 3;
        if (compression == runLength8 || compression == runLength4)
        {
          file.clear();
          file.seekg(dataOffset);
          checkRunLengthCovers(file, width, height, compression == runLength4);
          return true;
        }
        if (compression != uncompressed && compression != bitFields)
          return true;
        // Each row is padded to whole 32-bit words.
        const std::uint64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
        checkRawBytesPresent(filePath, filePath, dataOffset, rowBytes * height);
        return true;
      }
    } // namespace rules
  }   // namespace imagefile
} // namespace crg
