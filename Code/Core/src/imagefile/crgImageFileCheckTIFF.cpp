// TIFF: before ITK's reader sees the file (it allocates the pages' size
// before it reads a strip), every page's codec must be one with a rule here,
// its directory read without a note of damage, with its layout in the
// integer types the format allows, and every strip must lie within the
// file, uncompressed ones of their full size, compressed ones within their
// codec's largest ratio; then every strip is decoded once.

#include "crgImageFileCheckRules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include <tiffio.h>

namespace crg
{
  namespace imagefile
  {
    namespace rules
    {
      namespace
      {
        // Decoded bytes a stored byte can become at most, by the codec's
        // definition; 0 for codecs without a rule here, which are refused.
        // Measured with libtiff (Pillow) on blank 512² and 4096² images, grey
        // and RGB, and on real images (in the report of the change):
        // LZW 142-152, Deflate 535-709, PackBits 62-64, JPEG 72-82.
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
              return 1032.0; // deflate's longest match of 258 bytes in under 2 bits
            case COMPRESSION_LZW:
              // A code of at least 9 bits stands for one table entry; an
              // entry of the 4096 grows by one byte over an earlier one, so it
              // holds at most 3840 bytes, 2560 a stored byte at 12 bits.
              return 2600.0;
            case COMPRESSION_JPEG:
              // At least a 1-bit DC code per 8 x 8 block, at most 4 x 4
              // sampling: 1366 samples a byte (as for JPEG files).
              return 1400.0;
            default:
              return 0.0;
          }
        }

        // The first message libtiff gives while the check reads, but its
        // notes of private tags it does not know (common in sound files).
        thread_local std::string firstTIFFMessage;

        void keepTIFFMessage(const char* module, const char* format, va_list arguments)
        {
          char text[512];
          std::vsnprintf(text, sizeof(text), format, arguments);
          if (firstTIFFMessage.empty() && std::strstr(text, "Unknown field with tag") == nullptr)
            firstTIFFMessage = std::string(module != nullptr ? module : "libtiff") + ": " + text;
        }

        std::string codecName(std::uint16_t compression)
        {
          const TIFFCodec* codec = TIFFFindCODEC(compression);
          return codec != nullptr && codec->name != nullptr ? codec->name : "unknown";
        }

        // libtiff's messages kept (firstTIFFMessage) instead of printed while
        // it is in scope.
        struct QuietTIFF
        {
          TIFFErrorHandler error = TIFFSetErrorHandler(&keepTIFFMessage);
          TIFFErrorHandler warning = TIFFSetWarningHandler(&keepTIFFMessage);
          QuietTIFF() { firstTIFFMessage.clear(); }
          QuietTIFF(const QuietTIFF&) = delete;
          QuietTIFF& operator=(const QuietTIFF&) = delete;
          ~QuietTIFF()
          {
            TIFFSetErrorHandler(error);
            TIFFSetWarningHandler(warning);
          }
        };

        // The samples of a page as stored.
        struct TiffSamples
        {
          std::uint32_t width = 0;
          std::uint32_t height = 0;
          std::uint16_t samples = 1;
          std::uint16_t bits = 1;
          std::uint16_t format = SAMPLEFORMAT_UINT;
          std::uint16_t planar = PLANARCONFIG_CONTIG;
          std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
          std::uint16_t compression = COMPRESSION_NONE;
          std::uint32_t rowsPerStrip = 0;
          /** JPEG data in YCbCr, which libjpeg gives as RGB (JPEGCOLORMODE_RGB). */
          bool jpegYCbCr() const { return compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR; }
          bool operator==(const TiffSamples& other) const
          {
            return width == other.width && height == other.height && samples == other.samples &&
                   bits == other.bits && format == other.format && planar == other.planar &&
                   photometric == other.photometric;
          }
        };

        TiffSamples samplesOf(TIFF* tiff)
        {
          TiffSamples page;
          TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
          TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height);
          TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
          TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &page.bits);
          TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &page.format);
          TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &page.planar);
          TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &page.photometric);
          TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &page.compression);
          TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &page.rowsPerStrip);
          if (page.rowsPerStrip == 0 || page.rowsPerStrip > page.height)
            page.rowsPerStrip = page.height;
          return page;
        }

        bool minIsWhite(const TiffSamples& page)
        {
          return page.photometric == PHOTOMETRIC_MINISWHITE;
        }

        // Grey and grey with alpha (one extra sample), in whole bytes.
        bool greyOfBytes(const TiffSamples& page)
        {
          return (page.samples == 1 || page.samples == 2) && page.bits % 8 == 0 &&
                 (page.photometric == PHOTOMETRIC_MINISBLACK || minIsWhite(page));
        }

        // One grey sample of 1, 2 or 4 bits a pixel, or one palette index
        // of up to 8 bits (or of 8 bits with an extra sample beside it,
        // GraphicsMagick's grey with alpha).
        bool greyBelowByte(const TiffSamples& page)
        {
          return page.samples == 1 && (page.bits == 1 || page.bits == 2 || page.bits == 4) &&
                 (page.photometric == PHOTOMETRIC_MINISBLACK || page.photometric == PHOTOMETRIC_MINISWHITE);
        }
        bool paletteIndices(const TiffSamples& page)
        {
          return page.photometric == PHOTOMETRIC_PALETTE &&
                 ((page.samples == 1 && (page.bits == 1 || page.bits == 2 || page.bits == 4 || page.bits == 8)) ||
                  (page.samples == 2 && page.bits == 8 && page.planar == PLANARCONFIG_CONTIG));
        }

        // ITK 5.2's reader gives 32-bit integer samples as zeros (or memory
        // it never wrote); pixels whose samples lie in separate planes, JPEG
        // data in YCbCr (tiffcp's default for JPEG), grey of fewer than 8
        // bits and grey with alpha (ImageMagick, vips and GraphicsMagick
        // write it) through libtiff's RGBA interface, with an alpha channel
        // the file does not have or the grey and alpha bytes taken in turn
        // as pixels; palette indices through the colour map's 16-bit
        // values; and min-is-white grey as stored. Such pages are decoded
        // here: as stored (YCbCr as RGB, grey and alpha as two components),
        // grey of fewer bits scaled to 8 bits and palettes as their colours'
        // 8 bits, as PIL reads them; min-is-white grey of any depth inverted
        // (white the largest value), its alpha as stored.
        bool decodedHere(const TiffSamples& page)
        {
          const bool integer32 =
            page.bits == 32 && (page.format == SAMPLEFORMAT_UINT || page.format == SAMPLEFORMAT_INT);
          const bool planes = page.planar == PLANARCONFIG_SEPARATE && page.samples > 1;
          const bool greyAlpha = page.samples == 2 && greyOfBytes(page);
          // ITK's reader gives min-is-white grey as stored (a negative).
          const bool whiteGrey = minIsWhite(page) && greyOfBytes(page) && page.bits <= 16;
          return integer32 || planes || greyAlpha || whiteGrey || greyBelowByte(page) || paletteIndices(page) ||
                 (page.jpegYCbCr() && page.samples == 3 && page.bits == 8);
        }

        // The image a page decoded here gives: bytes of a component, and
        // components of a pixel.
        std::uint64_t outputSampleBytes(const TiffSamples& page)
        {
          return greyBelowByte(page) || paletteIndices(page) ? 1 : page.bits / 8;
        }
        std::uint64_t outputComponents(const TiffSamples& page)
        {
          return paletteIndices(page) ? (page.samples == 2 ? 4 : 3) : page.samples;
        }

        // The palette of a page, each colour in PIL's 8 bits (the high byte
        // of the colour map's 16-bit value), red, green, blue.
        std::vector<unsigned char> paletteColours(TIFF* tiff, const TiffSamples& page)
        {
          std::uint16_t* red = nullptr;
          std::uint16_t* green = nullptr;
          std::uint16_t* blue = nullptr;
          if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || !red || !green || !blue)
            refuse("The TIFF file's palette page has no colour map.");
          const std::size_t entries = std::size_t{ 1 } << page.bits;
          std::vector<unsigned char> colours(3 * entries);
          for (std::size_t i = 0; i < entries; ++i)
          {
            colours[3 * i] = static_cast<unsigned char>(red[i] >> 8);
            colours[3 * i + 1] = static_cast<unsigned char>(green[i] >> 8);
            colours[3 * i + 2] = static_cast<unsigned char>(blue[i] >> 8);
          }
          return colours;
        }

        // One stored row of grey below a byte or palette indices (the
        // first pixel in the high bits of the first byte) as the image's
        // bytes: grey scaled to 0..255 (white 255, a min-is-white page
        // inverted), indices as their colours (an extra sample beside an
        // index as the colour's alpha).
        void expandRow(const unsigned char* stored, unsigned char* out, const TiffSamples& page,
                       const std::vector<unsigned char>& colours)
        {
          const unsigned bits = page.bits;
          const unsigned largest = (1u << bits) - 1u;
          for (std::uint32_t x = 0; x < page.width; ++x)
          {
            const std::uint64_t bit = static_cast<std::uint64_t>(x) * bits * page.samples;
            const unsigned value = (stored[bit / 8] >> (8 - bits - bit % 8)) & largest;
            if (!colours.empty() && page.samples == 2)
            {
              std::memcpy(out + 4 * x, colours.data() + 3 * value, 3);
              out[4 * x + 3] = stored[bit / 8 + 1];
            }
            else if (!colours.empty())
              std::memcpy(out + 3 * x, colours.data() + 3 * value, 3);
            else
              out[x] = static_cast<unsigned char>(
                (page.photometric == PHOTOMETRIC_MINISWHITE ? largest - value : value) * 255u / largest);
          }
        }

        // libjpeg converts a page's JPEG data in YCbCr to RGB, upsampled:
        // the strips then hold the page's pixels as RGB.
        void decodeYCbCrAsRGB(TIFF* tiff, const TiffSamples& page)
        {
          if (page.jpegYCbCr() && TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1)
            refuse("The TIFF file's JPEG data in YCbCr cannot be converted to RGB.");
        }

        // The directory entries that give a page's layout must be of the
        // integer types the format allows them (SHORT or LONG; LONG8 in
        // BigTIFF); libtiff takes any integer type for them without a note,
        // where PIL and tifffile refuse the file. StripOffsets and
        // StripByteCounts hold one number for each of the page's strips
        // (libtiff reads a list of another length without a note, and the
        // strips from where it then points). A page is in strips or in
        // tiles: libtiff takes TileOffsets for StripOffsets (and the other
        // way round), reading the pixels from where the tag it read last
        // points. Empty where the directory at offset keeps to that;
        // otherwise what is wrong.
        std::string layoutTagProblem(const std::string& filePath, std::uint64_t offset, int page, std::uint64_t strips)
        {
          std::ifstream file(filePath, std::ios::in | std::ios::binary);
          unsigned char header[4] = {};
          file.read(reinterpret_cast<char*>(header), 4);
          const bool big = header[0] == 'M';
          const bool bigTIFF = header[2 + (big ? 1 : 0)] == 43;
          const auto number = [&](std::size_t bytes) {
            unsigned char raw[8] = {};
            file.read(reinterpret_cast<char*>(raw), static_cast<std::streamsize>(bytes));
            std::uint64_t value = 0;
            for (std::size_t i = 0; i < bytes; ++i)
              value |= static_cast<std::uint64_t>(raw[big ? bytes - 1 - i : i]) << (8 * i);
            return value;
          };
          file.seekg(static_cast<std::streamoff>(offset));
          const std::uint64_t entries = number(bigTIFF ? 8 : 2);
          const std::size_t entryBytes = bigTIFF ? 20 : 12;
          static const struct
          {
            std::uint16_t tag;
            const char* name;
          } layoutTags[] = { { 256, "ImageWidth" },      { 257, "ImageLength" },    { 258, "BitsPerSample" },
                             { 259, "Compression" },     { 262, "PhotometricInterpretation" },
                             { 273, "StripOffsets" },    { 277, "SamplesPerPixel" }, { 278, "RowsPerStrip" },
                             { 279, "StripByteCounts" }, { 284, "PlanarConfiguration" },
                             { 339, "SampleFormat" } };
          // libtiff has read this directory: its entries are in the file.
          constexpr std::uint16_t stripOffsetsTag = 273, stripByteCountsTag = 279;
          constexpr std::uint16_t tileWidthTag = 322, tileLengthTag = 323, tileOffsetsTag = 324,
                                  tileByteCountsTag = 325;
          std::uint64_t offsetsCount = strips, byteCountsCount = strips;
          bool stripTags = false;
          bool tileTags = false;
          for (std::uint64_t entry = 0; entry < entries && entry < 65536 && file; ++entry)
          {
            file.seekg(static_cast<std::streamoff>(offset + (bigTIFF ? 8 : 2) + entry * entryBytes));
            const auto tag = static_cast<std::uint16_t>(number(2));
            const auto type = static_cast<std::uint16_t>(number(2));
            const std::uint64_t count = number(bigTIFF ? 8 : 4);
            if (tag == stripOffsetsTag)
              offsetsCount = count;
            else if (tag == stripByteCountsTag)
              byteCountsCount = count;
            stripTags = stripTags || tag == stripOffsetsTag || tag == stripByteCountsTag;
            tileTags = tileTags || tag == tileWidthTag || tag == tileLengthTag || tag == tileOffsetsTag ||
                       tag == tileByteCountsTag;
            constexpr std::uint16_t typeShort = 3, typeLong = 4, typeLong8 = 16;
            if (type == typeShort || type == typeLong || (bigTIFF && type == typeLong8))
              continue;
            for (const auto& layout : layoutTags)
              if (layout.tag == tag)
              {
                std::ostringstream text;
                text << "Page " << page << " of the TIFF file gives its " << layout.name << " (tag " << tag
                     << ") as a value of type " << type << ", which the format does not allow (SHORT or LONG"
                     << (bigTIFF ? ", LONG8" : "") << ").";
                return text.str();
              }
          }
          if (stripTags && tileTags)
            return "Page " + std::to_string(page) +
                   " of the TIFF file gives both strips (StripOffsets, StripByteCounts) and tiles (TileWidth, "
                   "TileLength, TileOffsets, TileByteCounts): it is stored in one of them, but the file does not say "
                   "which.";
          if (offsetsCount != strips || byteCountsCount != strips)
          {
            std::ostringstream text;
            text << "Page " << page << " of the TIFF file gives " << offsetsCount << " StripOffsets and "
                 << byteCountsCount << " StripByteCounts, where its rows take " << strips
                 << (strips == 1 ? " strip." : " strips.");
            return text.str();
          }
          return {};
        }

        // libtiff's mode of reading a file as stored: without strip
        // chopping ("c"), which otherwise cuts one large uncompressed strip
        // into strips of about 8 KB, whose count is then not the file's.
        constexpr const char* readAsStored = "rc";

        struct TIFFCloser
        {
          void operator()(TIFF* tiff) const { TIFFClose(tiff); }
        };
        using TIFFFile = std::unique_ptr<TIFF, TIFFCloser>;
      } // namespace

      void checkTIFF(const std::string& filePath)
      {
        // libtiff's messages stay quiet while the check reads; one of them
        // (a damaged tag that libtiff ignores, a directory it cannot read)
        // refuses the file, naming it.
        const QuietTIFF quiet;
        TIFF* tiff = TIFFOpen(filePath.c_str(), readAsStored);
        if (tiff == nullptr)
          refuse("The TIFF file's header or first directory cannot be read (" +
                 (firstTIFFMessage.empty() ? std::string("libtiff") : firstTIFFMessage) + ").");
        const std::uint64_t length = fileLength(filePath);
        std::string problem;
        int page = 0;
        do
        {
          std::uint16_t compression = COMPRESSION_NONE;
          TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
          const double ratio = largestRatio(compression);
          if (ratio == 0.0)
          {
            std::ostringstream text;
            text << "Page " << page << " of the TIFF file is compressed with " << codecName(compression) << " (code "
                 << compression << "), which this reader does not take (none, LZW, Deflate, PackBits, JPEG).";
            problem = text.str();
            break;
          }
          problem = layoutTagProblem(filePath, TIFFCurrentDirOffset(tiff), page,
                                     TIFFIsTiled(tiff) != 0 ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff));
          if (!problem.empty())
            break;
          if (TIFFIsTiled(tiff) != 0)
          {
            // ITK 5.2's reader gives tiled pages as 8-bit RGBA, not as stored
            // (a 16-bit grey page comes out as four 8-bit components).
            std::ostringstream text;
            text << "Page " << page << " of the TIFF file is stored in tiles, which ITK's reader does not read as "
                 << "stored (it gives 8-bit RGBA); this reader takes TIFF files in strips.";
            problem = text.str();
            break;
          }
          const TiffSamples samples = samplesOf(tiff);
          // Sample format 4 says the samples are of no known kind ("void");
          // 5 and 6 are complex numbers: none is a number of an image.
          if (samples.format != SAMPLEFORMAT_UINT && samples.format != SAMPLEFORMAT_INT &&
              samples.format != SAMPLEFORMAT_IEEEFP)
          {
            std::ostringstream text;
            text << "Page " << page << " of the TIFF file gives its samples the sample format " << samples.format
                 << (samples.format == SAMPLEFORMAT_VOID                                          ? " (void, of no known kind)"
                     : samples.format == SAMPLEFORMAT_COMPLEXINT || samples.format == SAMPLEFORMAT_COMPLEXIEEEFP ? " (complex numbers)"
                                                                                                 : "")
                 << ", which this reader does not take (unsigned or signed integers, floating point).";
            problem = text.str();
            break;
          }
          // One min-is-white rule (white the largest value): for unsigned
          // grey samples, with alpha or without, of 1, 2, 4, 8 or 16 bits.
          if (minIsWhite(samples) &&
              !(samples.format == SAMPLEFORMAT_UINT && samples.bits <= 16 &&
                (greyBelowByte(samples) || greyOfBytes(samples))))
          {
            std::ostringstream text;
            text << "Page " << page << " of the TIFF file stores min-is-white grey in " << samples.samples
                 << " samples of " << samples.bits << " bits (sample format " << samples.format
                 << "), which this reader does not take (min-is-white grey: unsigned samples of 1, 2, 4, 8 or 16 "
                 << "bits, with one alpha sample or none).";
            problem = text.str();
            break;
          }
          if (samples.photometric == PHOTOMETRIC_PALETTE && samples.samples != 1 && !paletteIndices(samples))
          {
            std::ostringstream text;
            text << "Page " << page << " of the TIFF file stores palette indices of " << samples.bits
                 << " bits with " << samples.samples - 1 << (samples.samples == 2 ? " extra sample" : " extra samples")
                 << (samples.planar == PLANARCONFIG_SEPARATE ? " in separate planes" : "")
                 << ", which this reader does not take (palette indices alone, or 8-bit ones with one extra sample "
                 << "beside them).";
            problem = text.str();
            break;
          }
          if (decodedHere(samples) && !greyBelowByte(samples) && !paletteIndices(samples) &&
              (samples.bits % 8 != 0 || (samples.planar == PLANARCONFIG_SEPARATE &&
                                         samples.photometric != PHOTOMETRIC_RGB &&
                                         samples.photometric != PHOTOMETRIC_MINISBLACK && !minIsWhite(samples))))
          {
            std::ostringstream text;
            text << "Page " << page << " of the TIFF file stores its " << samples.samples << " samples of "
                 << samples.bits << " bits"
                 << (samples.planar == PLANARCONFIG_SEPARATE ? " in separate planes" : "")
                 << " with photometric interpretation " << samples.photometric
                 << ", which this reader does not take (RGB or grey, whole bytes).";
            problem = text.str();
            break;
          }
          std::uint32_t width = 0;
          std::uint32_t height = 0;
          std::uint32_t rowsPerStrip = 0;
          TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
          TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
          TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
          const std::uint32_t pieces = TIFFNumberOfStrips(tiff);
          const std::uint32_t stripsPerPlane =
            rowsPerStrip == 0 || rowsPerStrip >= height ? 1 : (height + rowsPerStrip - 1) / rowsPerStrip;
          double pageBytes = 0.0;
          for (std::uint32_t piece = 0; piece < pieces && problem.empty(); ++piece)
          {
            // A plane's last strip holds the rows that are left.
            const std::uint32_t stripRows = rowsPerStrip == 0 ? height : rowsPerStrip;
            const std::uint32_t first = (piece % stripsPerPlane) * stripRows;
            const std::uint64_t decodedPiece =
              first >= height ? 0 : TIFFVStripSize64(tiff, std::min(height - first, stripRows));
            pageBytes += static_cast<double>(decodedPiece);
            const std::uint64_t offset = TIFFGetStrileOffset(tiff, piece);
            const std::uint64_t bytes = TIFFGetStrileByteCount(tiff, piece);
            std::ostringstream text;
            if (offset > length || bytes > length - offset)
              text << "Strip or tile " << piece << " of page " << page << " lies beyond the end of the file ("
                   << offset + bytes - length << " bytes are missing).";
            else if (static_cast<double>(decodedPiece) > ratio * static_cast<double>(bytes))
              text << "Strip or tile " << piece << " of page " << page << " holds " << bytes << " bytes of "
                   << codecName(compression) << " data, fewer than its " << decodedPiece
                   << " bytes of image data need (at most " << ratio << " a byte).";
            problem = text.str();
          }
          // Strips beyond the file are named as such; any other damage that
          // libtiff noted (and ignored) as it is.
          if (problem.empty() && !firstTIFFMessage.empty())
            problem = "Page " + std::to_string(page) + " of the TIFF file is damaged (" + firstTIFFMessage + ").";
          if (problem.empty())
          {
            try
            {
              CheckDataFitsMemory(pageBytes, filePath, "A page of the image");
            }
            catch (...)
            {
              TIFFClose(tiff);
              throw;
            }
          }
          // Every strip decoded once, as ITK's reader will decode it: libtiff
          // (and its codecs, libjpeg's among them) reports damaged data as a
          // warning and reads on, with what it invents.
          std::vector<unsigned char> decoded;
          for (std::uint32_t piece = 0; piece < pieces && problem.empty() && firstTIFFMessage.empty(); ++piece)
          {
            decoded.resize(static_cast<std::size_t>(TIFFStripSize64(tiff)));
            if (TIFFReadEncodedStrip(tiff, piece, decoded.data(), static_cast<tmsize_t>(decoded.size())) < 0 ||
                !firstTIFFMessage.empty())
            {
              std::ostringstream text;
              text << "Strip " << piece << " of page " << page << " cannot be decoded ("
                   << (firstTIFFMessage.empty() ? std::string("libtiff") : firstTIFFMessage) << ").";
              problem = text.str();
            }
          }
          ++page;
        } while (problem.empty() && TIFFReadDirectory(tiff) == 1);
        // A directory after the last page that libtiff cannot read (it ends
        // the pages with a message; a sound file ends them with none).
        if (problem.empty() && !firstTIFFMessage.empty())
          problem = "The TIFF directory after page " + std::to_string(page - 1) + " is damaged (" + firstTIFFMessage +
                    ").";
        TIFFClose(tiff);
        if (!problem.empty())
          refuse(problem);
      }

      bool tiffDecodedHere(const std::string& filePath)
      {
        const QuietTIFF quiet;
        const TIFFFile tiff(TIFFOpen(filePath.c_str(), readAsStored));
        if (!tiff)
          return false;
        do
        {
          if (decodedHere(samplesOf(tiff.get())))
            return true;
        } while (TIFFReadDirectory(tiff.get()) == 1);
        return false;
      }

      void readTIFFInformation(const std::string& filePath, itk::ImageIOBase& imageIO)
      {
        const QuietTIFF quiet;
        const TIFFFile tiff(TIFFOpen(filePath.c_str(), readAsStored));
        if (!tiff)
          refuse("The TIFF file cannot be opened.");
        const TiffSamples page = samplesOf(tiff.get());
        // The samples as stored, one component each; grey of fewer bits and
        // palette colours in bytes.
        using C = itk::IOComponentEnum;
        C type = C::UNKNOWNCOMPONENTTYPE;
        const bool isSigned = page.format == SAMPLEFORMAT_INT;
        if (outputSampleBytes(page) == 1 && page.bits < 8)
          type = C::UCHAR;
        else if (page.format == SAMPLEFORMAT_IEEEFP)
          type = page.bits == 32 ? C::FLOAT : page.bits == 64 ? C::DOUBLE : C::UNKNOWNCOMPONENTTYPE;
        else if (page.bits == 8)
          type = isSigned ? C::CHAR : C::UCHAR;
        else if (page.bits == 16)
          type = isSigned ? C::SHORT : C::USHORT;
        else if (page.bits == 32)
          type = isSigned ? C::INT : C::UINT;
        else if (page.bits == 64)
          type = isSigned ? C::LONGLONG : C::ULONGLONG;
        if (type == C::UNKNOWNCOMPONENTTYPE)
        {
          std::ostringstream text;
          text << "The TIFF samples of " << page.bits << " bits (sample format " << page.format
               << ") are of no type this reader takes.";
          refuse(text.str());
        }
        const auto components = static_cast<unsigned int>(outputComponents(page));
        imageIO.SetComponentType(type);
        imageIO.SetNumberOfComponents(components);
        imageIO.SetPixelType(components == 1   ? itk::IOPixelEnum::SCALAR
                             : components == 3 ? itk::IOPixelEnum::RGB
                             : components == 4 ? itk::IOPixelEnum::RGBA
                                               : itk::IOPixelEnum::VECTOR);
      }

      void decodeTIFF(const std::string& filePath, void* buffer, std::uint64_t bytes)
      {
        const QuietTIFF quiet;
        const TIFFFile tiff(TIFFOpen(filePath.c_str(), readAsStored));
        if (!tiff)
          refuse("The TIFF file cannot be opened.");
        const TiffSamples first = samplesOf(tiff.get());
        // Stored rows of grey below a byte and of palette indices are
        // expanded into the image's bytes; other samples go as they are.
        const bool expanded = greyBelowByte(first) || paletteIndices(first);
        const std::uint64_t sampleBytes = first.bits / 8;
        const std::uint64_t pixelBytes = outputSampleBytes(first) * outputComponents(first);
        const std::uint64_t pageBytes = static_cast<std::uint64_t>(first.width) * first.height * pixelBytes;
        if (pageBytes == 0 || bytes % pageBytes != 0)
          refuse("The buffer for the TIFF image is not of its size.");
        const std::uint64_t pages = bytes / pageBytes;
        auto* out = static_cast<unsigned char*>(buffer);
        std::vector<unsigned char> strip;
        for (std::uint64_t page = 0; page < pages; ++page)
        {
          if (page > 0 && TIFFReadDirectory(tiff.get()) != 1)
            refuse("The TIFF file ends before page " + std::to_string(page) + ".");
          const TiffSamples samples = samplesOf(tiff.get());
          if (!(samples == first))
            refuse("Page " + std::to_string(page) + " of the TIFF file is not of the first page's size and samples.");
          decodeYCbCrAsRGB(tiff.get(), samples);
          const std::vector<unsigned char> colours =
            paletteIndices(samples) ? paletteColours(tiff.get(), samples) : std::vector<unsigned char>();
          const bool planes = samples.planar == PLANARCONFIG_SEPARATE && samples.samples > 1;
          // Strips of all samples of a row, or of one sample (one plane).
          const std::uint64_t stripsPerPlane = (samples.height + samples.rowsPerStrip - 1) / samples.rowsPerStrip;
          const std::uint64_t strips = planes ? stripsPerPlane * samples.samples : stripsPerPlane;
          if (strips != TIFFNumberOfStrips(tiff.get()))
            refuse("Page " + std::to_string(page) + " of the TIFF file has not the strips its rows need.");
          const std::uint64_t storedPixel = planes ? sampleBytes : pixelBytes;
          unsigned char* pageOut = out + page * pageBytes;
          for (std::uint64_t piece = 0; piece < strips; ++piece)
          {
            const std::uint64_t plane = planes ? piece / stripsPerPlane : 0;
            const std::uint64_t firstRow = (piece % stripsPerPlane) * samples.rowsPerStrip;
            const std::uint64_t rows = std::min<std::uint64_t>(samples.rowsPerStrip, samples.height - firstRow);
            // A stored row of expanded pixels is padded to a whole byte.
            const std::uint64_t storedRow =
              expanded ? (static_cast<std::uint64_t>(samples.width) * samples.bits * samples.samples + 7) / 8
                       : samples.width * storedPixel;
            const std::uint64_t wanted = rows * storedRow;
            strip.resize(static_cast<std::size_t>(std::max<std::uint64_t>(wanted, TIFFStripSize64(tiff.get()))));
            const tmsize_t got = TIFFReadEncodedStrip(tiff.get(), static_cast<std::uint32_t>(piece), strip.data(),
                                                      static_cast<tmsize_t>(strip.size()));
            if (got < 0 || static_cast<std::uint64_t>(got) < wanted || !firstTIFFMessage.empty())
            {
              std::ostringstream text;
              text << "Strip " << piece << " of page " << page << " cannot be decoded ("
                   << (firstTIFFMessage.empty() ? std::string("libtiff") : firstTIFFMessage) << ").";
              refuse(text.str());
            }
            unsigned char* rowsOut = pageOut + firstRow * samples.width * pixelBytes;
            if (expanded)
            {
              for (std::uint64_t row = 0; row < rows; ++row)
                expandRow(strip.data() + row * storedRow, rowsOut + row * samples.width * pixelBytes, samples, colours);
              continue;
            }
            if (!planes)
            {
              std::memcpy(rowsOut, strip.data(), static_cast<std::size_t>(wanted));
              continue;
            }
            // One sample of every pixel: into its place among the pixel's.
            const std::uint64_t pixels = rows * samples.width;
            for (std::uint64_t i = 0; i < pixels; ++i)
              std::memcpy(rowsOut + i * pixelBytes + plane * sampleBytes, strip.data() + i * sampleBytes,
                          static_cast<std::size_t>(sampleBytes));
          }
          // Min-is-white grey of whole bytes: the grey sample (the first)
          // inverted, in the byte order libtiff gave it (this machine's).
          if (!expanded && minIsWhite(samples) && sampleBytes <= 2)
          {
            const std::uint64_t pixels = static_cast<std::uint64_t>(samples.width) * samples.height;
            for (std::uint64_t i = 0; i < pixels; ++i)
            {
              unsigned char* grey = pageOut + i * pixelBytes;
              if (sampleBytes == 1)
                *grey = static_cast<unsigned char>(255u - *grey);
              else
              {
                std::uint16_t value = 0;
                std::memcpy(&value, grey, 2);
                value = static_cast<std::uint16_t>(65535u - value);
                std::memcpy(grey, &value, 2);
              }
            }
          }
        }
      }
    } // namespace rules
  }   // namespace imagefile
} // namespace crg
