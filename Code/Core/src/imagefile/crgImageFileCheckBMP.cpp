// BMP: the header's sizes, bit depth and compression, and the pixel data
// against them (ITK's reader allocates the rows, expanded to RGB, reads a
// short file without a word, and writes run-length data past its image).

#include "crgImageFileCheckRules.h"

#include <array>
#include <cstdio>
#include <cstring>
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
        T littleEndian(const std::array<unsigned char, 54>& bytes, std::size_t at)
        {
          std::uint64_t value = 0;
          for (std::size_t i = sizeof(T); i-- > 0;)
            value = (value << 8) | bytes[at + i];
          T result;
          std::memcpy(&result, &value, sizeof(T)); // the low bytes on this (little-endian) machine
          return result;
        }

        [[noreturn]] void refuseRun(const char* what, std::uint64_t x, std::uint64_t y, std::uint64_t width,
                                    std::uint64_t height)
        {
          std::ostringstream problem;
          problem << "The run-length encoded BMP data goes past its " << width << " x " << height << " image ("
                  << what << " at column " << x << " of row " << y << " from the bottom).";
          refuse(problem.str());
        }

        // Walks run-length encoded pixels (BI_RLE8, or BI_RLE4 with two
        // pixels a byte) as the format defines them: a run or an absolute
        // run stays within its row, a delta moves right and up within the
        // image, end of line goes to the start of the next row, end of
        // bitmap ends the data. Refuses data that goes past the image and
        // data that ends before its last pixel (ITK's reader invents the
        // rest).
        void checkRunLength(std::istream& file, std::uint64_t width, std::uint64_t height, bool nibbles)
        {
          std::uint64_t x = 0;
          std::uint64_t y = 0;
          bool ended = false;
          while (!ended)
          {
            const int count = file.get();
            const int code = file.get();
            if (count == EOF || code == EOF)
              break;
            if (count > 0)
            {
              if (y >= height || x + static_cast<std::uint64_t>(count) > width)
                refuseRun("a run", x, y, width, height);
              x += static_cast<std::uint64_t>(count);
            }
            else if (code == 0) // end of line
            {
              if (y >= height)
                refuseRun("an end of line", x, y, width, height);
              x = 0;
              ++y;
            }
            else if (code == 1) // end of bitmap
            {
              ended = true;
            }
            else if (code == 2) // delta
            {
              const int dx = file.get();
              const int dy = file.get();
              if (dx == EOF || dy == EOF)
                break;
              if (x + static_cast<std::uint64_t>(dx) > width || y + static_cast<std::uint64_t>(dy) >= height)
                refuseRun("a delta", x, y, width, height);
              x += static_cast<std::uint64_t>(dx);
              y += static_cast<std::uint64_t>(dy);
            }
            else // code pixels as they are, padded to 16 bits
            {
              if (y >= height || x + static_cast<std::uint64_t>(code) > width)
                refuseRun("an absolute run", x, y, width, height);
              const std::uint64_t bytes = nibbles ? (static_cast<std::uint64_t>(code) + 1) / 2 : code;
              file.ignore(static_cast<std::streamsize>(bytes + (bytes & 1)));
              if (!file)
                break;
              x += static_cast<std::uint64_t>(code);
            }
          }
          // Pixels reached: rows below y in full, and x of row y.
          const std::uint64_t covered = y >= height ? width * height : y * width + x;
          if (covered < width * height)
          {
            std::ostringstream problem;
            problem << "The run-length encoded BMP data " << (ended ? "ends" : "is cut short") << " after " << covered
                    << " of its " << width * height << " pixels.";
            refuse(problem.str());
          }
        }
      } // namespace

      void checkBMP(const std::string& filePath)
      {
        std::ifstream file(filePath, std::ios::in | std::ios::binary);
        std::array<unsigned char, 54> header{};
        file.read(reinterpret_cast<char*>(header.data()), header.size());
        const auto count = static_cast<std::size_t>(file.gcount());
        if (count < 26)
          refuse("The BMP file ends inside its header.");
        const auto dataOffset = littleEndian<std::uint32_t>(header, 10);
        const auto infoSize = littleEndian<std::uint32_t>(header, 14);
        std::uint64_t width = 0;
        std::uint64_t height = 0;
        bool topDown = false;
        std::uint64_t bitsPerPixel = 0;
        std::uint32_t compression = 0;
        if (infoSize == 12)
        {
          // OS/2 core header: 16-bit sizes, no compression.
          width = littleEndian<std::uint16_t>(header, 18);
          height = littleEndian<std::uint16_t>(header, 20);
          bitsPerPixel = littleEndian<std::uint16_t>(header, 24);
        }
        else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 || infoSize == 124)
        {
          if (count < 54)
            refuse("The BMP file ends inside its header.");
          const auto signedWidth = littleEndian<std::int32_t>(header, 18);
          const auto signedHeight = littleEndian<std::int32_t>(header, 22);
          if (signedWidth <= 0 || signedHeight == 0 || signedHeight == INT32_MIN)
          {
            std::ostringstream problem;
            problem << "The BMP header gives the size " << signedWidth << " x " << signedHeight << ".";
            refuse(problem.str());
          }
          width = static_cast<std::uint64_t>(signedWidth);
          topDown = signedHeight < 0;
          height = static_cast<std::uint64_t>(topDown ? -static_cast<std::int64_t>(signedHeight) : signedHeight);
          bitsPerPixel = littleEndian<std::uint16_t>(header, 28);
          compression = littleEndian<std::uint32_t>(header, 30);
        }
        else
        {
          std::ostringstream problem;
          problem << "The BMP information header of " << infoSize
                  << " bytes is of no kind this reader knows (12, 40, 52, 56, 108 or 124 bytes).";
          refuse(problem.str());
        }
        if (width == 0 || height == 0)
          refuse("The BMP header gives an empty image.");
        // The depths ITK 5.2's reader decodes.
        if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32)
        {
          std::ostringstream problem;
          problem << "The BMP bit depth " << bitsPerPixel << " is not one this reader takes (8, 24, 32).";
          refuse(problem.str());
        }
        constexpr std::uint32_t uncompressed = 0;
        constexpr std::uint32_t runLength8 = 1;
        constexpr std::uint32_t runLength4 = 2;
        constexpr std::uint32_t bitFields = 3;
        const bool runLength = compression == runLength8 || compression == runLength4;
        // RLE4 comes with depth 4 only, which ITK's reader does not decode.
        if (compression != uncompressed && compression != runLength8 && compression != bitFields)
        {
          static const char* const known[] = { "", "", " (RLE4)", "", " (JPEG)", " (PNG)", " (alpha bit fields)" };
          std::ostringstream problem;
          problem << "The BMP compression " << compression << (compression < 7 ? known[compression] : "")
                  << " is not one this reader takes (none, RLE8, bit fields).";
          refuse(problem.str());
        }
        if ((compression == runLength8 && bitsPerPixel != 8) || (compression == runLength4 && bitsPerPixel != 4) ||
            (compression == bitFields && bitsPerPixel != 16 && bitsPerPixel != 32))
        {
          std::ostringstream problem;
          problem << "The BMP compression " << compression << " does not go with its bit depth " << bitsPerPixel
                  << ".";
          refuse(problem.str());
        }
        if (runLength && topDown)
          refuse("The BMP file is run-length encoded and top-down, which the format does not allow.");
        CheckDataFitsMemory(static_cast<double>(width) * static_cast<double>(height) * 3.0, filePath, "The image");
        if (runLength)
        {
          file.clear();
          file.seekg(dataOffset);
          checkRunLength(file, width, height, compression == runLength4);
          return;
        }
        // Each row is padded to whole 32-bit words.
        const std::uint64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
        checkRawBytesPresent(filePath, filePath, dataOffset, rowBytes * height);
      }
    } // namespace rules

    bool BmpFourthByteIsUnused(const std::string& filePath)
    {
      // A 32-bit pixel of a BITMAPINFOHEADER (40 bytes, no alpha mask) is
      // blue, green, red and a byte the format leaves unused; ITK's reader
      // gives that byte as a fourth component, PIL reads RGB.
      std::ifstream file(filePath, std::ios::in | std::ios::binary);
      std::array<unsigned char, 54> header{};
      file.read(reinterpret_cast<char*>(header.data()), header.size());
      if (file.gcount() != static_cast<std::streamsize>(header.size()) || header[0] != 'B' || header[1] != 'M')
        return false;
      return rules::littleEndian<std::uint32_t>(header, 14) == 40 && rules::littleEndian<std::uint16_t>(header, 28) == 32;
    }
  }   // namespace imagefile
} // namespace crg
