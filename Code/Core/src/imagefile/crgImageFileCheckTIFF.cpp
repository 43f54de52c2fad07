// TIFF: every strip or tile of every page within the file, uncompressed ones
// of their full size, compressed ones within their codec's largest ratio
// (ITK's reader allocates the pages' size before it reads a strip).

#include "crgImageFileCheckRules.h"

#include <sstream>

#include <tiffio.h>

namespace crg
{
  namespace imagefile
  {
    namespace rules
    {
      namespace
      {
        // Decoded bytes a stored byte can become at most; 0 where not known.
        double largestRatio(std::uint16_t compression)
        {
          switch (compression)
          {
            case COMPRESSION_NONE:
              return 1.0;
            case COMPRESSION_PACKBITS:
              return 64.0; // a two-byte run of 128
            case COMPRESSION_ADOBE_DEFLATE:
            case COMPRESSION_DEFLATE:
              return 1032.0;
            case COMPRESSION_LZW:
              // 12-bit codes, strings growing by one byte a code until the
              // table of 4094 entries is reset.
              return 1366.0;
            default:
              return 0.0;
          }
        }

        void ignoreTIFFMessage(const char*, const char*, va_list)
        {
        }
      } // namespace

      bool checkTIFFData(const itk::ImageIOBase& imageIO, const std::string& filePath)
      {
        if (std::string(imageIO.GetNameOfClass()) != "TIFFImageIO")
          return false;
        const TIFFErrorHandler previousError = TIFFSetErrorHandler(&ignoreTIFFMessage);
        const TIFFErrorHandler previousWarning = TIFFSetWarningHandler(&ignoreTIFFMessage);
        TIFF* tiff = TIFFOpen(filePath.c_str(), "r");
        TIFFSetErrorHandler(previousError);
        TIFFSetWarningHandler(previousWarning);
        if (tiff == nullptr)
          return true; // the reader refuses it
        const std::uint64_t length = fileLength(filePath);
        std::string problem;
        int page = 0;
        do
        {
          std::uint16_t compression = COMPRESSION_NONE;
          TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
          const bool tiled = TIFFIsTiled(tiff) != 0;
          const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
          const double decodedPiece =
            static_cast<double>(tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff));
          const double ratio = largestRatio(compression);
          for (std::uint32_t piece = 0; piece < pieces && problem.empty(); ++piece)
          {
            const std::uint64_t offset = TIFFGetStrileOffset(tiff, piece);
            const std::uint64_t bytes = TIFFGetStrileByteCount(tiff, piece);
            std::ostringstream text;
            if (offset > length || bytes > length - offset)
              text << "Strip or tile " << piece << " of page " << page << " lies beyond the end of the file ("
                   << offset + bytes - length << " bytes are missing).";
            else if (ratio != 0.0 && piece + 1 < pieces && decodedPiece > ratio * static_cast<double>(bytes))
              text << "Strip or tile " << piece << " of page " << page << " holds " << bytes << " bytes, fewer than its "
                   << decodedPiece << " bytes of image data need.";
            problem = text.str();
          }
          ++page;
        } while (problem.empty() && TIFFReadDirectory(tiff) == 1);
        TIFFClose(tiff);
        if (!problem.empty())
          refuse(problem);
        return true;
      }
    } // namespace rules
  }   // namespace imagefile
} // namespace crg
