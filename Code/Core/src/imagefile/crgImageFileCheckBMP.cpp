// BMP: the header's sizes, bit depth and compression, and the pixel data
// against them (ITK's reader allocates the rows, expanded to RGB, reads a
// short file without a word, and writes run-length data past its image);
// and our own decoding of the later Windows headers, which ITK's reader
// does not take, and of run-length data.

#include "crgImageFileCheckRules.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace crg
{
  namespace imagefile
  {
    namespace rules
    {
      namespace
      {
        // The file header (14 bytes) and the largest information header
        // (BITMAPV5HEADER, 124 bytes).
        using BmpHeader = std::array<unsigned char, 14 + 124>;

        template <typename T>
        T littleEndian(const BmpHeader& bytes, std::size_t at)
        {
          std::uint64_t value = 0;
          for (std::size_t i = sizeof(T); i-- > 0;)
            value = (value << 8) | bytes[at + i];
          T result;
          std::memcpy(&result, &value, sizeof(T)); // the low bytes on this (little-endian) machine
          return result;
        }

        constexpr std::uint32_t uncompressed = 0;
        constexpr std::uint32_t runLength8 = 1;
        constexpr std::uint32_t bitFields = 3;

        // ITK 5.2's BMPImageIO takes the OS/2 core header and the 40-byte
        // BITMAPINFOHEADER only; the later Windows headers (V4, 108 bytes;
        // V5, 124 bytes: ImageMagick's default) are decoded by decodeBMP.
        bool decodedHere(std::uint32_t infoSize)
        {
          return infoSize == 108 || infoSize == 124;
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
        // pixels a byte) as the format defines them: an absolute run stays
        // within its row, a delta moves right and up within the image, end
        // of line goes to the start of the next row, end of bitmap ends the
        // data. A run stays within its row as stored, padded to whole 32-bit
        // words: ImageMagick encodes the padded row, so a row of an odd
        // width ends in a run into the padding; its pixels there are
        // dropped, as PIL drops them. Refuses data that goes past that and
        // data that ends before its last pixel (ITK's reader invents the
        // rest). Returns the bytes of the data up to its end of bitmap (or
        // to the end of the file). With indices (RLE8 only: width x height,
        // the bottom row first), the pixels' palette indices go there;
        // pixels that a delta or an end of line skips keep theirs.
        std::uint64_t checkRunLength(std::istream& file, std::uint64_t width, std::uint64_t height, bool nibbles,
                                     unsigned char* indices = nullptr)
        {
          const std::uint64_t pixelsPerWord = nibbles ? 8 : 4;
          const std::uint64_t paddedWidth = (width + pixelsPerWord - 1) / pixelsPerWord * pixelsPerWord;
          std::uint64_t x = 0;
          std::uint64_t y = 0;
          std::uint64_t bytesRead = 0;
          bool ended = false;
          while (!ended)
          {
            const int count = file.get();
            const int code = file.get();
            if (count == EOF || code == EOF)
              break;
            bytesRead += 2;
            if (count > 0)
            {
              if (y >= height || x + static_cast<std::uint64_t>(count) > paddedWidth)
                refuseRun("a run", x, y, width, height);
              const std::uint64_t inRow = std::min(static_cast<std::uint64_t>(count), width - std::min(x, width));
              if (indices != nullptr && inRow > 0)
                std::fill_n(indices + y * width + x, inRow, static_cast<unsigned char>(code));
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
              bytesRead += 2;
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
              if (indices != nullptr)
                file.read(reinterpret_cast<char*>(indices + y * width + x), static_cast<std::streamsize>(bytes));
              file.ignore(static_cast<std::streamsize>(indices != nullptr ? bytes & 1 : bytes + (bytes & 1)));
              if (!file)
                break;
              bytesRead += bytes + (bytes & 1);
              x += static_cast<std::uint64_t>(code);
            }
          }
          // Pixels reached: rows below y in full, and x of row y (a run into
          // the padding reaches its end).
          const std::uint64_t covered = y >= height ? width * height : y * width + std::min(x, width);
          if (covered < width * height)
          {
            std::ostringstream problem;
            problem << "The run-length encoded BMP data " << (ended ? "ends" : "is cut short") << " after " << covered
                    << " of its " << width * height << " pixels.";
            refuse(problem.str());
          }
          return bytesRead;
        }

        // The header of a BMP file as the rules and decodeBMP take it.
        struct BmpLayout
        {
          std::uint32_t dataOffset = 0;
          std::uint32_t infoSize = 0;
          std::uint64_t width = 0;
          std::uint64_t height = 0;
          bool topDown = false;
          std::uint64_t bitsPerPixel = 0;
          std::uint32_t compression = uncompressed;
          std::uint32_t imageSize = 0;
          /** The bit fields of red, green, blue and alpha (BI_BITFIELDS). */
          std::array<std::uint32_t, 4> masks{};
          /** Where the colour palette begins, and its entries (depths up to 8). */
          std::uint64_t paletteOffset = 0;
          std::uint64_t paletteEntries = 0;
          std::uint64_t paletteEntryBytes = 4;
          std::uint64_t rowBytes() const { return (width * bitsPerPixel + 31) / 32 * 4; }
        };

        // Reads the header and refuses what no rule here covers (the sizes,
        // depths and compressions ITK 5.2's reader decodes, and their
        // combinations the format allows).
        BmpLayout readLayout(std::istream& file)
        {
          BmpHeader header{};
          file.read(reinterpret_cast<char*>(header.data()), header.size());
          const auto count = static_cast<std::size_t>(file.gcount());
          if (count < 26)
            refuse("The BMP file ends inside its header.");
          BmpLayout layout;
          layout.dataOffset = littleEndian<std::uint32_t>(header, 10);
          layout.infoSize = littleEndian<std::uint32_t>(header, 14);
          const std::uint32_t infoSize = layout.infoSize;
          std::uint64_t colours = 0;
          if (infoSize == 12)
          {
            // OS/2 core header: 16-bit sizes, no compression, 3-byte palette entries.
            layout.width = littleEndian<std::uint16_t>(header, 18);
            layout.height = littleEndian<std::uint16_t>(header, 20);
            layout.bitsPerPixel = littleEndian<std::uint16_t>(header, 24);
            layout.paletteEntryBytes = 3;
          }
          else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 || infoSize == 124)
          {
            if (count < 14 + std::min<std::size_t>(infoSize, 56))
              refuse("The BMP file ends inside its header.");
            const auto signedWidth = littleEndian<std::int32_t>(header, 18);
            const auto signedHeight = littleEndian<std::int32_t>(header, 22);
            if (signedWidth <= 0 || signedHeight == 0 || signedHeight == INT32_MIN)
            {
              std::ostringstream problem;
              problem << "The BMP header gives the size " << signedWidth << " x " << signedHeight << ".";
              refuse(problem.str());
            }
            layout.width = static_cast<std::uint64_t>(signedWidth);
            layout.topDown = signedHeight < 0;
            layout.height =
              static_cast<std::uint64_t>(layout.topDown ? -static_cast<std::int64_t>(signedHeight) : signedHeight);
            layout.bitsPerPixel = littleEndian<std::uint16_t>(header, 28);
            layout.compression = littleEndian<std::uint32_t>(header, 30);
            layout.imageSize = littleEndian<std::uint32_t>(header, 34);
            colours = littleEndian<std::uint32_t>(header, 46);
            // The bit fields: inside the later headers, after the 40-byte one.
            if (infoSize > 40)
              for (std::size_t i = 0; i < 4; ++i)
                layout.masks[i] = 14 + 40 + 4 * i + 4 <= 14 + infoSize ? littleEndian<std::uint32_t>(header, 54 + 4 * i) : 0;
            else if (layout.compression == bitFields && count >= 14 + 40 + 12)
              for (std::size_t i = 0; i < 3; ++i)
                layout.masks[i] = littleEndian<std::uint32_t>(header, 54 + 4 * i);
          }
          else
          {
            std::ostringstream problem;
            problem << "The BMP information header of " << infoSize
                    << " bytes is of no kind this reader knows (12, 40, 52, 56, 108 or 124 bytes).";
            refuse(problem.str());
          }
          if (layout.width == 0 || layout.height == 0)
            refuse("The BMP header gives an empty image.");
          const std::uint64_t bitsPerPixel = layout.bitsPerPixel;
          const std::uint32_t compression = layout.compression;
          // The depths ITK 5.2's reader decodes.
          if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32)
          {
            std::ostringstream problem;
            problem << "The BMP bit depth " << bitsPerPixel << " is not one this reader takes (8, 24, 32).";
            refuse(problem.str());
          }
          // RLE4 comes with depth 4 only, which ITK's reader does not decode.
          if (compression != uncompressed && compression != runLength8 && compression != bitFields)
          {
            static const char* const known[] = { "", "", " (RLE4)", "", " (JPEG)", " (PNG)", " (alpha bit fields)" };
            std::ostringstream problem;
            problem << "The BMP compression " << compression << (compression < 7 ? known[compression] : "")
                    << " is not one this reader takes (none, RLE8, bit fields).";
            refuse(problem.str());
          }
          if ((compression == runLength8 && bitsPerPixel != 8) ||
              (compression == bitFields && bitsPerPixel != 16 && bitsPerPixel != 32))
          {
            std::ostringstream problem;
            problem << "The BMP compression " << compression << " does not go with its bit depth " << bitsPerPixel
                    << ".";
            refuse(problem.str());
          }
          if (compression == runLength8 && layout.topDown)
            refuse("The BMP file is run-length encoded and top-down, which the format does not allow.");
          // Bit fields are read as whole bytes: blue, green, red and a fourth
          // byte (alpha where its mask says so, as PIL reads them); ITK's
          // reader takes any masks for these.
          if (compression == bitFields && (layout.masks[0] != 0x00ff0000u || layout.masks[1] != 0x0000ff00u ||
                                          layout.masks[2] != 0x000000ffu ||
                                          (layout.masks[3] != 0 && layout.masks[3] != 0xff000000u)))
          {
            std::ostringstream problem;
            problem << std::hex << std::showbase << "The BMP bit fields (red " << layout.masks[0] << ", green "
                    << layout.masks[1] << ", blue " << layout.masks[2] << ", alpha " << layout.masks[3]
                    << ") are not the byte layout this reader takes (0xff0000, 0xff00, 0xff; alpha 0 or 0xff000000).";
            refuse(problem.str());
          }
          // The headers end with the information header, and after the
          // 40-byte one with its three bit fields; the palette follows.
          layout.paletteOffset = 14 + static_cast<std::uint64_t>(infoSize) + (infoSize == 40 && compression == bitFields ? 12 : 0);
          if (bitsPerPixel <= 8)
          {
            // More colours than the depth can index is a damaged count (and
            // a palette that would run over the pixels).
            if (colours > (std::uint64_t{ 1 } << bitsPerPixel))
            {
              std::ostringstream problem;
              problem << "The BMP colour count (biClrUsed) of " << colours << " is more than its " << bitsPerPixel
                      << "-bit pixels can index (" << (std::uint64_t{ 1 } << bitsPerPixel) << ").";
              refuse(problem.str());
            }
            layout.paletteEntries = colours != 0 ? colours : std::uint64_t{ 1 } << bitsPerPixel;
          }
          return layout;
        }
      } // namespace

      void checkBMP(const std::string& filePath)
      {
        std::ifstream file(filePath, std::ios::in | std::ios::binary);
        const BmpLayout layout = readLayout(file);
        const std::uint64_t width = layout.width;
        const std::uint64_t height = layout.height;
        // Pixel data inside the headers or the palette would read their bytes
        // as pixels.
        const std::uint64_t paletteEnd = layout.paletteOffset + layout.paletteEntries * layout.paletteEntryBytes;
        if (layout.dataOffset < layout.paletteOffset)
        {
          std::ostringstream problem;
          problem << "The BMP pixel data offset of " << layout.dataOffset
                  << " bytes lies inside the file's headers, which end at byte " << layout.paletteOffset << ".";
          refuse(problem.str());
        }
        if (layout.dataOffset < paletteEnd)
        {
          std::ostringstream problem;
          problem << "The BMP pixel data offset of " << layout.dataOffset << " bytes lies inside its colour palette of "
                  << layout.paletteEntries << " entries (bytes " << layout.paletteOffset << " to " << paletteEnd
                  << ").";
          refuse(problem.str());
        }
        CheckDataFitsMemory(static_cast<double>(width) * static_cast<double>(height) * 3.0, filePath, "The image");
        if (layout.compression == runLength8)
        {
          file.clear();
          file.seekg(layout.dataOffset);
          const std::uint64_t dataBytes = checkRunLength(file, width, height, false);
          // ITK's reader reads the run-length data as the header's image
          // size (biSizeImage) gives it: data beyond it reads as zeros, and
          // a size beyond the file ends the reader.
          const std::uint64_t length = fileLength(filePath);
          const std::uint64_t present = length > layout.dataOffset ? length - layout.dataOffset : 0;
          std::ostringstream problem;
          if (layout.imageSize < dataBytes)
            problem << "The BMP header's image size (biSizeImage) of " << layout.imageSize
                    << " bytes is less than the " << dataBytes << " bytes of its run-length encoded data.";
          else if (layout.imageSize > present)
            problem << "The BMP header's image size (biSizeImage) of " << layout.imageSize
                    << " bytes reaches beyond the end of the file, which holds " << present
                    << " bytes after the data offset.";
          if (!problem.str().empty())
            refuse(problem.str());
          return;
        }
        // Each row is padded to whole 32-bit words.
        checkRawBytesPresent(filePath, filePath, layout.dataOffset, layout.rowBytes() * height);
      }

      bool bmpDecodedHere(const std::string& filePath)
      {
        std::ifstream file(filePath, std::ios::in | std::ios::binary);
        BmpHeader header{};
        file.read(reinterpret_cast<char*>(header.data()), 34);
        if (file.gcount() < 18 || header[0] != 'B' || header[1] != 'M')
          return false;
        const auto infoSize = littleEndian<std::uint32_t>(header, 14);
        // ITK 5.2's reader writes runs past their row: run-length data is
        // decoded here, whatever its header.
        const bool runLength = infoSize >= 40 && file.gcount() == 34 &&
                               littleEndian<std::uint32_t>(header, 30) == runLength8;
        // ITK's reader reads the palette of the OS/2 core header in 4-byte
        // steps, where its entries are of 3 bytes (ppmtobmp -os2 writes it).
        const bool os2Palette = infoSize == 12 && file.gcount() >= 26 && littleEndian<std::uint16_t>(header, 24) <= 8;
        return decodedHere(infoSize) || runLength || os2Palette;
      }

      void readBMPInformation(const std::string& filePath, itk::ImageIOBase& imageIO)
      {
        std::ifstream file(filePath, std::ios::in | std::ios::binary);
        const BmpLayout layout = readLayout(file);
        // As ITK's reader gives a BMP file: 8-bit pixels through their
        // palette, as RGB; 32-bit ones as four components.
        imageIO.SetNumberOfDimensions(2);
        imageIO.SetDimensions(0, layout.width);
        imageIO.SetDimensions(1, layout.height);
        for (unsigned int i = 0; i < 2; ++i)
        {
          imageIO.SetSpacing(i, 1.0);
          imageIO.SetOrigin(i, 0.0);
          std::vector<double> axis(2, 0.0);
          axis[i] = 1.0;
          imageIO.SetDirection(i, axis);
        }
        imageIO.SetComponentType(itk::IOComponentEnum::UCHAR);
        const bool four = layout.bitsPerPixel == 32;
        imageIO.SetNumberOfComponents(four ? 4 : 3);
        imageIO.SetPixelType(four ? itk::IOPixelEnum::RGBA : itk::IOPixelEnum::RGB);
      }

      void decodeBMP(const std::string& filePath, void* buffer, std::uint64_t bytes)
      {
        std::ifstream file(filePath, std::ios::in | std::ios::binary);
        const BmpLayout layout = readLayout(file);
        const std::uint64_t components = layout.bitsPerPixel == 32 ? 4 : 3;
        if (bytes != layout.width * layout.height * components)
          refuse("The buffer for the BMP image is not of its size.");
        std::vector<unsigned char> palette(layout.paletteEntries * layout.paletteEntryBytes);
        file.clear();
        file.seekg(static_cast<std::streamoff>(layout.paletteOffset));
        file.read(reinterpret_cast<char*>(palette.data()), static_cast<std::streamsize>(palette.size()));
        // Run-length data: its palette indices, the bottom row first, as
        // stored rows of one byte a pixel (PIL gives pixels that the data
        // skips index 0).
        const bool runLength = layout.compression == runLength8;
        std::vector<unsigned char> indices(runLength ? layout.width * layout.height : 0, 0);
        if (runLength)
        {
          file.clear();
          file.seekg(static_cast<std::streamoff>(layout.dataOffset));
          checkRunLength(file, layout.width, layout.height, false, indices.data());
        }
        std::vector<unsigned char> row(runLength ? layout.width : layout.rowBytes());
        auto* out = static_cast<unsigned char*>(buffer);
        for (std::uint64_t stored = 0; stored < layout.height; ++stored)
        {
          if (runLength)
            std::copy_n(indices.begin() + static_cast<std::ptrdiff_t>(stored * layout.width), layout.width, row.begin());
          else
          {
            file.clear();
            file.seekg(static_cast<std::streamoff>(layout.dataOffset + stored * row.size()));
            file.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(row.size()));
            if (static_cast<std::uint64_t>(file.gcount()) != row.size())
              refuse("The BMP pixel data is cut short.");
          }
          // The first row of the image is the top one: the last stored one
          // of a bottom-up file.
          const std::uint64_t y = layout.topDown ? stored : layout.height - 1 - stored;
          unsigned char* pixel = out + y * layout.width * components;
          for (std::uint64_t x = 0; x < layout.width; ++x, pixel += components)
          {
            if (layout.bitsPerPixel == 8)
            {
              // Palette entries are blue, green, red (and a reserved byte);
              // an index past the palette is black.
              const std::uint64_t at = row[x] * layout.paletteEntryBytes;
              for (std::size_t c = 0; c < 3; ++c)
                pixel[c] = row[x] < layout.paletteEntries ? palette[at + 2 - c] : 0;
            }
            else if (layout.bitsPerPixel == 24)
            {
              for (std::size_t c = 0; c < 3; ++c)
                pixel[c] = row[3 * x + 2 - c];
            }
            else
            {
              // Blue, green, red, fourth byte; given with the fourth byte
              // first, then red, green, blue, as ITK's reader gives it.
              pixel[0] = row[4 * x + 3];
              for (std::size_t c = 0; c < 3; ++c)
                pixel[1 + c] = row[4 * x + 2 - c];
            }
          }
        }
      }
    } // namespace rules

    bool BmpFourthByteIsUnused(const std::string& filePath)
    {
      // A 32-bit pixel is blue, green, red and a byte that the format leaves
      // unused unless an alpha bit field names it (the later headers); ITK's
      // reader gives that byte as a fourth component, PIL reads RGB.
      std::ifstream file(filePath, std::ios::in | std::ios::binary);
      rules::BmpHeader header{};
      file.read(reinterpret_cast<char*>(header.data()), header.size());
      if (file.gcount() < 54 || header[0] != 'B' || header[1] != 'M')
        return false;
      const auto infoSize = rules::littleEndian<std::uint32_t>(header, 14);
      if (rules::littleEndian<std::uint16_t>(header, 28) != 32)
        return false;
      if (infoSize == 40)
        return true;
      const bool alphaField = rules::littleEndian<std::uint32_t>(header, 30) == rules::bitFields &&
                              file.gcount() >= 14 + 56 && rules::littleEndian<std::uint32_t>(header, 66) != 0;
      return rules::decodedHere(infoSize) && !alphaField;
    }
  }   // namespace imagefile
} // namespace crg
