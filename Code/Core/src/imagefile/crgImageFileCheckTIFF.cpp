// TIFF: before the decoder allocates the pages' size, every page's codec
// must be one with a rule here, its directory read without a note of damage,
// with its layout in the integer types the format allows and one the decoder
// reads, and every strip or tile must lie within the file, uncompressed ones
// of their full size, compressed ones within their codec's largest ratio;
// then every strip or tile is decoded once. The decoder (readTIFFInformation,
// decodeTIFF) reads every page from its own tags with libtiff's strip and
// tile reads.

#include "crgImageFileCheckRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include <tiffio.h>
#include <zlib.h>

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

        // The layout of a page as its tags store it.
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
          std::uint16_t orientation = ORIENTATION_TOPLEFT;
          std::uint32_t rowsPerStrip = 0;
          bool tiled = false;
          std::uint32_t tileWidth = 0;
          std::uint32_t tileLength = 0;
          std::uint16_t subsamplingX = 1;
          std::uint16_t subsamplingY = 1;
          /** JPEG data in YCbCr, which libjpeg gives as RGB (JPEGCOLORMODE_RGB). */
          bool jpegYCbCr() const { return compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR; }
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
          TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &page.orientation);
          TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &page.rowsPerStrip);
          if (page.rowsPerStrip == 0 || page.rowsPerStrip > page.height)
            page.rowsPerStrip = page.height;
          page.tiled = TIFFIsTiled(tiff) != 0;
          if (page.tiled)
          {
            TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &page.tileWidth);
            TIFFGetField(tiff, TIFFTAG_TILELENGTH, &page.tileLength);
          }
          if (page.photometric == PHOTOMETRIC_YCBCR)
            TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &page.subsamplingX, &page.subsamplingY);
          return page;
        }

        bool minIsWhite(const TiffSamples& page)
        {
          return page.photometric == PHOTOMETRIC_MINISWHITE;
        }

        bool grey(const TiffSamples& page)
        {
          return page.photometric == PHOTOMETRIC_MINISBLACK || minIsWhite(page);
        }

        // One grey sample of 1, 2 or 4 bits a pixel, or one palette index
        // of up to 8 bits (or of 8 bits with an extra sample beside it,
        // GraphicsMagick's grey with alpha).
        bool greyBelowByte(const TiffSamples& page)
        {
          return page.samples == 1 && (page.bits == 1 || page.bits == 2 || page.bits == 4) && grey(page);
        }
        bool paletteIndices(const TiffSamples& page)
        {
          return page.photometric == PHOTOMETRIC_PALETTE &&
                 ((page.samples == 1 && (page.bits == 1 || page.bits == 2 || page.bits == 4 || page.bits == 8)) ||
                  (page.samples == 2 && page.bits == 8 && page.planar == PLANARCONFIG_CONTIG));
        }
        bool halfFloat(const TiffSamples& page)
        {
          return page.format == SAMPLEFORMAT_IEEEFP && page.bits == 16;
        }

        // The image a page gives: the component type, the components of a
        // pixel and what they are.
        struct TiffOutput
        {
          itk::IOComponentEnum type = itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE;
          unsigned int components = 1;
          itk::IOPixelEnum kind = itk::IOPixelEnum::SCALAR;
          std::uint32_t width = 0;
          std::uint32_t height = 0;
          bool operator==(const TiffOutput& other) const
          {
            return type == other.type && components == other.components && kind == other.kind &&
                   width == other.width && height == other.height;
          }
          std::string text() const
          {
            std::string name = itk::ImageIOBase::GetComponentTypeAsString(type);
            std::replace(name.begin(), name.end(), '_', ' ');
            std::ostringstream out;
            out << width << " x " << height << " pixels of " << components
                << (components == 1 ? " component" : " components") << " of " << name;
            return out.str();
          }
        };

        std::string photometricName(std::uint16_t photometric)
        {
          switch (photometric)
          {
            case PHOTOMETRIC_MINISWHITE: return "min-is-white grey";
            case PHOTOMETRIC_MINISBLACK: return "grey";
            case PHOTOMETRIC_RGB: return "RGB";
            case PHOTOMETRIC_PALETTE: return "palette";
            case PHOTOMETRIC_MASK: return "transparency mask";
            case PHOTOMETRIC_SEPARATED: return "separated inks";
            case PHOTOMETRIC_YCBCR: return "YCbCr";
            case PHOTOMETRIC_CIELAB: return "CIE L*a*b*";
            case PHOTOMETRIC_ICCLAB: return "ICC L*a*b*";
            case PHOTOMETRIC_ITULAB: return "ITU L*a*b*";
            case PHOTOMETRIC_CFA: return "colour filter array";
            case PHOTOMETRIC_LOGL: return "LogL";
            case PHOTOMETRIC_LOGLUV: return "LogLuv";
            default: return "unknown";
          }
        }

        // The image of a page the decoder reads, or what the decoder does
        // not take in it: empty output type and the refusal in problem.
        TiffOutput outputOf(const TiffSamples& page, int index, std::string& problem)
        {
          using C = itk::IOComponentEnum;
          using P = itk::IOPixelEnum;
          TiffOutput out;
          out.width = page.width;
          out.height = page.height;
          std::ostringstream text;
          text << "Page " << index << " of the TIFF file ";
          if (page.format != SAMPLEFORMAT_UINT && page.format != SAMPLEFORMAT_INT && page.format != SAMPLEFORMAT_IEEEFP)
          {
            // Sample format 4 says the samples are of no known kind ("void");
            // 5 and 6 are complex numbers: none is a number of an image.
            text << "gives its samples the sample format " << page.format
                 << (page.format == SAMPLEFORMAT_VOID ? " (void, of no known kind)"
                     : page.format == SAMPLEFORMAT_COMPLEXINT || page.format == SAMPLEFORMAT_COMPLEXIEEEFP
                       ? " (complex numbers)"
                       : "")
                 << ", which this reader does not take (unsigned or signed integers, floating point).";
            problem = text.str();
            return out;
          }
          const bool belowByte = greyBelowByte(page) || (paletteIndices(page) && page.bits < 8);
          const bool wholeBytes = page.format == SAMPLEFORMAT_IEEEFP
                                    ? (page.bits == 16 || page.bits == 32 || page.bits == 64)
                                    : (page.bits == 8 || page.bits == 16 || page.bits == 32 || page.bits == 64);
          if (!belowByte && !wholeBytes)
          {
            text << "stores " << page.samples << (page.samples == 1 ? " sample" : " samples") << " of " << page.bits
                 << " bits (sample format " << page.format << ") with photometric interpretation "
                 << page.photometric << " (" << photometricName(page.photometric)
                 << "), which this reader does not take (integers of 8, 16, 32 or 64 bits, floating point of 16, 32 "
                 << "or 64 bits; grey or palette indices of 1, 2 or 4 bits).";
            problem = text.str();
            return out;
          }
          // One min-is-white rule (white the largest value): for unsigned
          // grey samples, with alpha or without, of 1, 2, 4, 8 or 16 bits.
          if (minIsWhite(page) &&
              !(page.format == SAMPLEFORMAT_UINT && page.bits <= 16 && (page.samples == 1 || page.samples == 2)))
          {
            text << "stores min-is-white grey in " << page.samples << " samples of " << page.bits
                 << " bits (sample format " << page.format
                 << "), which this reader does not take (min-is-white grey: unsigned samples of 1, 2, 4, 8 or 16 "
                 << "bits, with one alpha sample or none).";
            problem = text.str();
            return out;
          }
          if (page.photometric == PHOTOMETRIC_PALETTE && !paletteIndices(page))
          {
            text << "stores palette indices of " << page.bits << " bits with " << page.samples - 1
                 << (page.samples == 2 ? " extra sample" : " extra samples")
                 << (page.planar == PLANARCONFIG_SEPARATE ? " in separate planes" : "")
                 << ", which this reader does not take (palette indices alone, or 8-bit ones with one extra sample "
                 << "beside them).";
            problem = text.str();
            return out;
          }
          if (page.orientation < ORIENTATION_TOPLEFT || page.orientation > ORIENTATION_BOTLEFT)
          {
            text << "gives the Orientation " << page.orientation
                 << (page.orientation >= ORIENTATION_LEFTTOP && page.orientation <= ORIENTATION_LEFTBOT
                       ? " (its stored rows are the image's columns)"
                       : " (of no meaning)")
                 << ", which this reader does not take (it reads Orientation 1 to 4 as the stored array with its rows "
                 << "or columns flipped).";
            problem = text.str();
            return out;
          }
          out.components = page.samples;
          bool components = true;
          switch (page.photometric)
          {
            case PHOTOMETRIC_MINISBLACK:
            case PHOTOMETRIC_MINISWHITE:
              // Grey with alpha stays a scalar pixel of two components, as
              // ITK reads grey with alpha (PNG).
              out.kind = page.samples <= 2 ? P::SCALAR : P::VECTOR;
              components = !belowByte || page.samples == 1;
              break;
            case PHOTOMETRIC_RGB:
              out.kind = page.samples == 3 ? P::RGB : page.samples == 4 ? P::RGBA : P::VECTOR;
              components = page.samples >= 3 && !belowByte;
              break;
            case PHOTOMETRIC_PALETTE:
              out.components = page.samples == 2 ? 4 : 3;
              out.kind = page.samples == 2 ? P::RGBA : P::RGB;
              break;
            case PHOTOMETRIC_SEPARATED:
              // The inks as stored (tifffile's values), not converted.
              out.kind = P::VECTOR;
              components = !belowByte;
              break;
            case PHOTOMETRIC_YCBCR:
              if (page.jpegYCbCr())
              {
                out.kind = P::RGB;
                components = page.samples == 3 && page.bits == 8;
              }
              else
              {
                // Y, Cb and Cr as stored (tifffile's values), of every pixel.
                out.kind = P::VECTOR;
                components = page.samples == 3 && !belowByte && page.subsamplingX == 1 && page.subsamplingY == 1;
              }
              break;
            default:
              text << "stores " << page.samples << (page.samples == 1 ? " sample" : " samples")
                   << " with photometric interpretation " << page.photometric << " ("
                   << photometricName(page.photometric)
                   << "), which this reader does not take (grey, RGB, palette indices, separated inks such as CMYK, "
                   << "YCbCr).";
              problem = text.str();
              return out;
          }
          if (!components)
          {
            text << "stores " << photometricName(page.photometric) << " in " << page.samples
                 << (page.samples == 1 ? " sample" : " samples") << " of " << page.bits << " bits";
            if (page.photometric == PHOTOMETRIC_YCBCR && (page.subsamplingX != 1 || page.subsamplingY != 1))
              text << ", subsampled " << page.subsamplingX << " x " << page.subsamplingY << " outside JPEG data";
            text << ", which this reader does not take (grey of one sample or more, RGB of three or more, separated "
                 << "inks and YCbCr of whole bytes; YCbCr outside JPEG data without subsampling; samples below a "
                 << "byte only as one grey sample or palette index).";
            problem = text.str();
            return out;
          }
          const bool isSigned = page.format == SAMPLEFORMAT_INT;
          if (belowByte || page.photometric == PHOTOMETRIC_PALETTE)
            out.type = C::UCHAR;
          else if (page.format == SAMPLEFORMAT_IEEEFP)
            out.type = page.bits == 64 ? C::DOUBLE : C::FLOAT;
          else if (page.bits == 8)
            out.type = isSigned ? C::CHAR : C::UCHAR;
          else if (page.bits == 16)
            out.type = isSigned ? C::SHORT : C::USHORT;
          else if (page.bits == 32)
            out.type = isSigned ? C::INT : C::UINT;
          else
            out.type = isSigned ? C::LONGLONG : C::ULONGLONG;
          return out;
        }

        std::uint64_t componentBytes(itk::IOComponentEnum type)
        {
          using C = itk::IOComponentEnum;
          switch (type)
          {
            case C::UCHAR:
            case C::CHAR: return 1;
            case C::USHORT:
            case C::SHORT: return 2;
            case C::UINT:
            case C::INT:
            case C::FLOAT: return 4;
            default: return 8;
          }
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

        // libjpeg converts a page's JPEG data in YCbCr to RGB, upsampled:
        // the strips then hold the page's pixels as RGB.
        void decodeYCbCrAsRGB(TIFF* tiff, const TiffSamples& page)
        {
          if (page.jpegYCbCr() && TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1)
            refuse("The TIFF file's JPEG data in YCbCr cannot be converted to RGB.");
        }

        // The pieces (strips or tiles) of a page: piece k holds the samples
        // of plane k / perPlane (all samples of a pixel in one plane, or one
        // sample a plane), of the rectangle at x, y of width by length.
        struct TiffPieces
        {
          std::uint32_t width = 0;
          std::uint32_t length = 0;
          std::uint32_t across = 1;
          std::uint32_t perPlane = 0;
          std::uint32_t planes = 1;
          std::uint16_t samplesInPiece = 1;
          std::uint64_t rowBytes = 0;
          std::uint32_t count() const { return perPlane * planes; }
          std::uint32_t plane(std::uint32_t piece) const { return piece / perPlane; }
          std::uint32_t x(std::uint32_t piece) const { return (piece % perPlane) % across * width; }
          std::uint32_t y(std::uint32_t piece) const { return (piece % perPlane) / across * length; }
        };

        TiffPieces piecesOf(const TiffSamples& page)
        {
          TiffPieces pieces;
          pieces.width = page.tiled ? page.tileWidth : page.width;
          pieces.length = page.tiled ? page.tileLength : page.rowsPerStrip;
          if (pieces.width == 0 || pieces.length == 0)
            return pieces;
          pieces.across = (page.width + pieces.width - 1) / pieces.width;
          pieces.perPlane = pieces.across * ((page.height + pieces.length - 1) / pieces.length);
          const bool separate = page.planar == PLANARCONFIG_SEPARATE && page.samples > 1;
          pieces.planes = separate ? page.samples : 1;
          pieces.samplesInPiece = separate ? 1 : page.samples;
          // A stored row is padded to a whole byte.
          pieces.rowBytes = (static_cast<std::uint64_t>(pieces.width) * pieces.samplesInPiece * page.bits + 7) / 8;
          return pieces;
        }

        std::uint32_t storedPieceCount(TIFF* tiff)
        {
          return TIFFIsTiled(tiff) != 0 ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
        }

        // The pieces of the page, which must be those the file stores.
        TiffPieces storedPiecesOf(TIFF* tiff, const TiffSamples& page, int index)
        {
          const TiffPieces pieces = piecesOf(page);
          if (pieces.count() == 0 || pieces.count() != storedPieceCount(tiff))
            refuse("Page " + std::to_string(index) + " of the TIFF file has not the " +
                   (page.tiled ? "tiles" : "strips") + " its size needs.");
          return pieces;
        }

        // Deflate data must end its zlib stream with a sound check sum:
        // libtiff stops inflating when it has a strip's bytes, before the
        // check sum, so that damaged data decodes to other values without a
        // note. Empty where the stream is sound; otherwise zlib's word.
        std::string deflateProblem(const std::vector<unsigned char>& raw)
        {
          z_stream stream{};
          if (inflateInit(&stream) != Z_OK)
            return "zlib cannot start";
          stream.next_in = const_cast<Bytef*>(raw.data());
          stream.avail_in = static_cast<uInt>(raw.size());
          unsigned char scratch[65536];
          int state = Z_OK;
          // Each turn consumes input or fills scratch: the loop ends within
          // the stream's length.
          while (state == Z_OK)
          {
            stream.next_out = scratch;
            stream.avail_out = sizeof(scratch);
            state = inflate(&stream, Z_NO_FLUSH);
            if (state == Z_OK && stream.avail_out == sizeof(scratch) && stream.avail_in == 0)
              state = Z_BUF_ERROR;
          }
          const std::string message = stream.msg != nullptr ? stream.msg : "";
          inflateEnd(&stream);
          if (state == Z_STREAM_END)
            return {};
          return state == Z_BUF_ERROR ? std::string("its Deflate data ends early")
                                      : "its Deflate data is damaged: " + (message.empty() ? "zlib" : message);
        }

        // Decodes strip or tile piece of page into data, at least wanted
        // bytes of it; refuses the file, naming the page and the piece,
        // where libtiff or its codec fails or notes damage.
        void readPiece(TIFF* tiff, const TiffSamples& page, int index, std::uint32_t piece, std::uint64_t wanted,
                       std::vector<unsigned char>& data)
        {
          const std::uint64_t size = page.tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
          data.resize(static_cast<std::size_t>(std::max<std::uint64_t>(wanted, size)));
          const tmsize_t got =
            page.tiled
              ? TIFFReadEncodedTile(tiff, piece, data.data(), static_cast<tmsize_t>(data.size()))
              : TIFFReadEncodedStrip(tiff, piece, data.data(), static_cast<tmsize_t>(data.size()));
          std::string problem;
          if (got < 0 || static_cast<std::uint64_t>(got) < wanted || !firstTIFFMessage.empty())
            problem = firstTIFFMessage.empty() ? std::string("libtiff") : firstTIFFMessage;
          else if (page.compression == COMPRESSION_ADOBE_DEFLATE || page.compression == COMPRESSION_DEFLATE)
          {
            std::vector<unsigned char> raw(static_cast<std::size_t>(TIFFGetStrileByteCount(tiff, piece)));
            const tmsize_t stored =
              page.tiled ? TIFFReadRawTile(tiff, piece, raw.data(), static_cast<tmsize_t>(raw.size()))
                         : TIFFReadRawStrip(tiff, piece, raw.data(), static_cast<tmsize_t>(raw.size()));
            problem = stored != static_cast<tmsize_t>(raw.size()) ? std::string("libtiff") : deflateProblem(raw);
          }
          if (problem.empty())
            return;
          std::ostringstream text;
          text << (page.tiled ? "Tile " : "Strip ") << piece << " of page " << index << " cannot be decoded ("
               << problem << ").";
          refuse(text.str());
        }

        float halfToFloat(std::uint16_t half)
        {
          const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
          std::uint32_t exponent = (half >> 10) & 0x1fu;
          std::uint32_t mantissa = half & 0x3ffu;
          std::uint32_t bits = 0;
          if (exponent == 0 && mantissa == 0)
            bits = sign;
          else if (exponent == 0)
          {
            // Subnormal: normalised (at most ten shifts).
            exponent = 127 - 15 + 1;
            while ((mantissa & 0x400u) == 0)
            {
              mantissa <<= 1;
              --exponent;
            }
            bits = sign | (exponent << 23) | ((mantissa & 0x3ffu) << 13);
          }
          else if (exponent == 31)
            bits = sign | 0x7f800000u | (mantissa << 13);
          else
            bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
          float value = 0.0f;
          std::memcpy(&value, &bits, sizeof(value));
          return value;
        }

        // The samples of the page as stored, each in whole bytes (samples
        // below a byte one a byte, as their value), pixel by pixel, row by
        // row, in this machine's byte order (libtiff swaps them).
        std::vector<unsigned char> storedSamples(TIFF* tiff, const TiffSamples& page, int index)
        {
          const TiffPieces pieces = storedPiecesOf(tiff, page, index);
          const std::uint64_t unit = page.bits < 8 ? 1 : page.bits / 8;
          const std::uint64_t pixelBytes = unit * page.samples;
          std::vector<unsigned char> samples(static_cast<std::size_t>(pixelBytes * page.width * page.height));
          std::vector<unsigned char> data;
          const unsigned largest = (1u << (page.bits < 8 ? page.bits : 8)) - 1u;
          for (std::uint32_t piece = 0; piece < pieces.count(); ++piece)
          {
            const std::uint32_t x0 = pieces.x(piece);
            const std::uint32_t y0 = pieces.y(piece);
            const std::uint32_t plane = pieces.plane(piece);
            const std::uint32_t rows = std::min(pieces.length, page.height - y0);
            const std::uint32_t columns = std::min(pieces.width, page.width - x0);
            // A page's last strip holds the rows that are left; tiles are whole.
            readPiece(tiff, page, index, piece, (page.tiled ? pieces.length : rows) * pieces.rowBytes, data);
            for (std::uint32_t row = 0; row < rows; ++row)
            {
              const unsigned char* in = data.data() + row * pieces.rowBytes;
              unsigned char* out =
                samples.data() + ((static_cast<std::uint64_t>(y0) + row) * page.width + x0) * pixelBytes;
              if (page.bits >= 8 && pieces.samplesInPiece == page.samples)
                std::memcpy(out, in, static_cast<std::size_t>(columns * pixelBytes));
              else if (page.bits >= 8)
                for (std::uint32_t column = 0; column < columns; ++column)
                  std::memcpy(out + column * pixelBytes + plane * unit, in + column * unit,
                              static_cast<std::size_t>(unit));
              else
                for (std::uint32_t column = 0; column < columns; ++column)
                  for (std::uint16_t sample = 0; sample < pieces.samplesInPiece; ++sample)
                  {
                    // The first sample in the high bits of the first byte.
                    const std::uint64_t bit = (static_cast<std::uint64_t>(column) * pieces.samplesInPiece + sample) *
                                              page.bits;
                    out[column * pixelBytes + plane + sample] =
                      static_cast<unsigned char>((in[bit / 8] >> (8 - page.bits - bit % 8)) & largest);
                  }
            }
          }
          return samples;
        }

        // The page's stored samples as the image's pixels (out, of the
        // output's size): grey below a byte scaled to 0..255 (white 255, a
        // min-is-white page inverted), palette indices as their colours (an
        // extra sample beside an index as the colour's alpha), half floats
        // as floats, min-is-white grey of whole bytes inverted (its alpha as
        // stored); then the Orientation's flips.
        void pageImage(TIFF* tiff, const TiffSamples& page, const TiffOutput& output,
                       const std::vector<unsigned char>& samples, unsigned char* out)
        {
          const std::uint64_t pixels = static_cast<std::uint64_t>(page.width) * page.height;
          const std::uint64_t outUnit = componentBytes(output.type);
          const std::uint64_t outPixel = outUnit * output.components;
          if (page.photometric == PHOTOMETRIC_PALETTE)
          {
            const std::vector<unsigned char> colours = paletteColours(tiff, page);
            for (std::uint64_t i = 0; i < pixels; ++i)
            {
              std::memcpy(out + i * outPixel, colours.data() + 3 * samples[i * page.samples], 3);
              if (page.samples == 2)
                out[i * outPixel + 3] = samples[i * 2 + 1];
            }
          }
          else if (page.bits < 8)
          {
            const unsigned largest = (1u << page.bits) - 1u;
            for (std::uint64_t i = 0; i < pixels; ++i)
              out[i] = static_cast<unsigned char>((minIsWhite(page) ? largest - samples[i] : samples[i]) * 255u /
                                                  largest);
          }
          else if (halfFloat(page))
          {
            for (std::uint64_t i = 0; i < pixels * page.samples; ++i)
            {
              std::uint16_t half = 0;
              std::memcpy(&half, samples.data() + 2 * i, 2);
              const float value = halfToFloat(half);
              std::memcpy(out + 4 * i, &value, 4);
            }
          }
          else
          {
            std::memcpy(out, samples.data(), samples.size());
            // Min-is-white grey of whole bytes: the grey sample (the first)
            // inverted.
            for (std::uint64_t i = 0; minIsWhite(page) && i < pixels; ++i)
            {
              unsigned char* value = out + i * outPixel;
              if (outUnit == 1)
                *value = static_cast<unsigned char>(255u - *value);
              else
              {
                std::uint16_t wide = 0;
                std::memcpy(&wide, value, 2);
                wide = static_cast<std::uint16_t>(65535u - wide);
                std::memcpy(value, &wide, 2);
              }
            }
          }
          // Orientation 2 stores the rows right to left, 4 bottom to top, 3
          // both.
          const bool columnsFlipped =
            page.orientation == ORIENTATION_TOPRIGHT || page.orientation == ORIENTATION_BOTRIGHT;
          const bool rowsFlipped = page.orientation == ORIENTATION_BOTRIGHT || page.orientation == ORIENTATION_BOTLEFT;
          const std::uint64_t rowBytes = outPixel * page.width;
          std::vector<unsigned char> swap(static_cast<std::size_t>(std::max(rowBytes, outPixel)));
          if (rowsFlipped)
            for (std::uint32_t y = 0; y < page.height / 2; ++y)
            {
              unsigned char* top = out + y * rowBytes;
              unsigned char* bottom = out + (page.height - 1 - y) * rowBytes;
              std::memcpy(swap.data(), top, rowBytes);
              std::memcpy(top, bottom, rowBytes);
              std::memcpy(bottom, swap.data(), rowBytes);
            }
          if (columnsFlipped)
            for (std::uint32_t y = 0; y < page.height; ++y)
              for (std::uint32_t x = 0; x < page.width / 2; ++x)
              {
                unsigned char* left = out + y * rowBytes + x * outPixel;
                unsigned char* right = out + y * rowBytes + (page.width - 1 - x) * outPixel;
                std::memcpy(swap.data(), left, outPixel);
                std::memcpy(left, right, outPixel);
                std::memcpy(right, swap.data(), outPixel);
              }
        }

        // ---- ImageJ's and OME's metadata (in page 0's ImageDescription).

        // Millimetres of a length unit as ImageJ and OME name it; 0 for none
        // known.
        double millimetresOf(std::string unit)
        {
          unit = trimmed(unit);
          static const struct
          {
            const char* name;
            double millimetres;
          } units[] = { { "micron", 1e-3 }, { "microns", 1e-3 }, { "um", 1e-3 }, { "\xc2\xb5m", 1e-3 },
                        { "\\u00B5m", 1e-3 }, { "\xce\xbcm", 1e-3 }, { "nm", 1e-6 }, { "mm", 1.0 },
                        { "cm", 10.0 }, { "m", 1000.0 }, { "meter", 1000.0 }, { "metre", 1000.0 },
                        { "inch", 25.4 }, { "in", 25.4 } };
          for (const auto& known : units)
            if (unit == known.name)
              return known.millimetres;
          return 0.0;
        }

        // Milliseconds of a time unit; 0 for none known.
        double millisecondsOf(std::string unit)
        {
          unit = trimmed(unit);
          static const struct
          {
            const char* name;
            double milliseconds;
          } units[] = { { "s", 1000.0 }, { "sec", 1000.0 }, { "second", 1000.0 }, { "seconds", 1000.0 },
                        { "ms", 1.0 },   { "msec", 1.0 },   { "min", 60000.0 },   { "minute", 60000.0 },
                        { "minutes", 60000.0 } };
          for (const auto& known : units)
            if (unit == known.name)
              return known.milliseconds;
          return 0.0;
        }

        bool positiveNumber(const std::string& text, double& value)
        {
          char* end = nullptr;
          const std::string number = trimmed(text);
          value = std::strtod(number.c_str(), &end);
          return !number.empty() && end == number.c_str() + number.size() && std::isfinite(value) && value > 0.0;
        }

        // The value of attribute name in the XML element that starts at
        // start (up to its '>'); empty where it has none.
        std::string attributeOf(const std::string& xml, std::size_t start, const std::string& name)
        {
          const std::size_t end = xml.find('>', start);
          const std::string element = xml.substr(start, end == std::string::npos ? std::string::npos : end - start);
          const std::string key = name + "=";
          for (std::size_t at = element.find(key); at != std::string::npos; at = element.find(key, at + 1))
          {
            if (at > 0 && !std::isspace(static_cast<unsigned char>(element[at - 1])))
              continue;
            const std::size_t open = at + name.size() + 1;
            if (open >= element.size() || (element[open] != '"' && element[open] != '\''))
              continue;
            const std::size_t close = element.find(element[open], open + 1);
            if (close != std::string::npos)
              return element.substr(open + 1, close - open - 1);
          }
          return {};
        }

        std::size_t occurrences(const std::string& text, const std::string& word)
        {
          std::size_t count = 0;
          for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
            ++count;
          return count;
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

      namespace
      {
        // What page 0 says of the stack: its description and resolution.
        struct TiffPageZero
        {
          std::string description;
          float xResolution = 0.0f;
          float yResolution = 0.0f;
          std::uint16_t resolutionUnit = RESUNIT_INCH;
        };

        TiffPageZero pageZeroOf(TIFF* tiff)
        {
          TiffPageZero zero;
          const char* description = nullptr;
          if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description) == 1 && description != nullptr)
            zero.description = description;
          TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &zero.xResolution);
          TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &zero.yResolution);
          TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &zero.resolutionUnit);
          if (!std::isfinite(zero.xResolution) || !(zero.xResolution > 0.0f))
            zero.xResolution = 0.0f;
          if (!std::isfinite(zero.yResolution) || !(zero.yResolution > 0.0f))
            zero.yResolution = 0.0f;
          return zero;
        }

        // A pixel's size by the resolution tags: in the unit (mm) that
        // ImageJ or OME names, or (unit 0) as ITK's reader takes it, in
        // inches or centimetres and 1 without a unit.
        double pixelSize(const TiffPageZero& zero, float resolution, double unit)
        {
          if (unit > 0.0)
            return resolution > 0.0f ? unit / resolution : unit;
          if (resolution > 0.0f && zero.resolutionUnit == RESUNIT_INCH)
            return 25.4 / resolution;
          if (resolution > 0.0f && zero.resolutionUnit == RESUNIT_CENTIMETER)
            return 10.0 / resolution;
          return 1.0;
        }

        // The size of the axes beyond a page's two and every axis' spacing.
        struct TiffGeometry
        {
          std::vector<std::size_t> size;
          std::vector<double> spacing;
        };

        // ImageJ's description: "key=value" lines. Stacks of slices and
        // frames (the fourth axis); channels in separate pages are refused.
        TiffGeometry imageJGeometry(const TiffPageZero& zero, std::uint64_t pages, TIFFStack& stack)
        {
          std::map<std::string, std::string> keys;
          std::istringstream lines(zero.description);
          for (std::string line; std::getline(lines, line);)
          {
            const std::size_t equals = line.find('=');
            if (equals != std::string::npos)
              keys[trimmed(line.substr(0, equals))] = trimmed(line.substr(equals + 1));
          }
          const auto count = [&](const char* key, std::uint64_t otherwise) {
            double value = 0.0;
            const auto found = keys.find(key);
            if (found == keys.end())
              return otherwise;
            if (!positiveNumber(found->second, value) || value != std::floor(value) || value > 1e12)
              refuse("The TIFF file's ImageJ description gives " + std::string(key) + "=" + found->second +
                     ", which is no count.");
            return static_cast<std::uint64_t>(value);
          };
          const std::uint64_t images = count("images", pages);
          const std::uint64_t channels = count("channels", 1);
          std::uint64_t slices = count("slices", 1);
          const std::uint64_t frames = count("frames", 1);
          // Channels alone (tifffile's ImageJ layout of a stack of pages)
          // are the stack's third axis.
          if (channels > 1 && (slices > 1 || frames > 1))
            refuse("The TIFF file is an ImageJ hyperstack of " + std::to_string(channels) +
                   " channels in separate pages beside its slices or frames, which this reader does not take "
                   "(ImageJ stacks of slices and frames, or of channels alone).");
          if (images != pages)
            refuse("The TIFF file's ImageJ description gives " + std::to_string(images) + " images, where the file "
                   "holds " + std::to_string(pages) + (pages == 1 ? " page" : " pages") +
                   " (this reader reads ImageJ images one a page).");
          if (slices == 1 && frames == 1)
            slices = images;
          if (slices * frames != images)
            refuse("The TIFF file's ImageJ description gives " + std::to_string(slices) + " slices and " +
                   std::to_string(frames) + " frames, which are not its " + std::to_string(images) + " images.");
          TiffGeometry geometry;
          if (frames > 1)
            geometry.size = { static_cast<std::size_t>(slices), static_cast<std::size_t>(frames) };
          else if (slices > 1)
            geometry.size = { static_cast<std::size_t>(slices) };
          const auto unitKey = keys.find("unit");
          const double unit = unitKey == keys.end() ? 0.0 : millimetresOf(unitKey->second);
          if (unitKey != keys.end() && unit == 0.0)
            stack.notes.push_back("its ImageJ unit \"" + unitKey->second +
                                  "\" is no length unit this reader knows: the spacing is taken from the resolution "
                                  "tags in inches or centimetres (1 without them), the slices' in millimetres");
          geometry.spacing = { pixelSize(zero, zero.xResolution, unit), pixelSize(zero, zero.yResolution, unit) };
          double slice = 1.0;
          const auto spacing = keys.find("spacing");
          if (spacing != keys.end() && !positiveNumber(spacing->second, slice))
            refuse("The TIFF file's ImageJ description gives spacing=" + spacing->second +
                   ", which is no positive number.");
          if (spacing != keys.end() && unitKey == keys.end() && !geometry.size.empty())
            stack.notes.push_back("its ImageJ spacing names no unit: it is taken as millimetres");
          if (!geometry.size.empty())
            geometry.spacing.push_back(slice * (unit > 0.0 ? unit : 1.0));
          if (frames > 1)
          {
            double interval = 1.0;
            const auto finterval = keys.find("finterval");
            if (finterval != keys.end() && !positiveNumber(finterval->second, interval))
              refuse("The TIFF file's ImageJ description gives finterval=" + finterval->second +
                     ", which is no positive number.");
            geometry.spacing.push_back(interval);
            if (finterval != keys.end())
            {
              const auto tunit = keys.find("tunit");
              stack.timeUnitMilliseconds = millisecondsOf(tunit == keys.end() ? "sec" : tunit->second);
              if (stack.timeUnitMilliseconds == 0.0)
                stack.notes.push_back("its ImageJ time unit \"" + tunit->second +
                                      "\" is none this reader knows: the frame interval is taken as milliseconds");
            }
          }
          // Keys of the display (ImageJ's mode, loop, range of values) change
          // no value or geometry; others (calibration functions, origins,
          // units of single axes, ...) are left out, and the read says so.
          static const char* const used[] = { "ImageJ", "images", "channels", "slices", "frames", "hyperstack",
                                               "spacing", "unit", "finterval", "tunit", "mode", "loop", "min",
                                               "max" };
          std::string ignored;
          for (const auto& key : keys)
            if (std::find_if(std::begin(used), std::end(used), [&](const char* name) { return key.first == name; }) ==
                std::end(used))
              ignored += (ignored.empty() ? "" : ", ") + key.first + "=" + key.second;
          if (!ignored.empty())
            stack.notes.push_back("its ImageJ description gives " + ignored + ", which this reader leaves out");
          return geometry;
        }

        // OME-XML in the description: one image of slices and time points
        // (in the order DimensionOrder gives), channels as the samples of a
        // pixel; PhysicalSizeX, Y, Z and TimeIncrement in their units.
        TiffGeometry omeGeometry(const TiffPageZero& zero, const TiffSamples& first, std::uint64_t pages,
                                 TIFFStack& stack)
        {
          const std::string& xml = zero.description;
          const std::size_t images = occurrences(xml, "<Image ") + occurrences(xml, "<Image>");
          if (images > 1)
            refuse("The TIFF file's OME metadata describes " + std::to_string(images) +
                   " images, which this reader does not take (one image a file).");
          const std::size_t pixels = xml.find("<Pixels");
          if (pixels == std::string::npos)
            refuse("The TIFF file's OME metadata has no Pixels element.");
          const auto size = [&](const char* name) {
            const std::string text = attributeOf(xml, pixels, name);
            double value = 1.0;
            if (!text.empty() && (!positiveNumber(text, value) || value != std::floor(value) || value > 1e12))
              refuse("The TIFF file's OME metadata gives " + std::string(name) + "=\"" + text +
                     "\", which is no count.");
            return static_cast<std::uint64_t>(value);
          };
          const std::uint64_t sizeZ = size("SizeZ");
          const std::uint64_t sizeC = size("SizeC");
          const std::uint64_t sizeT = size("SizeT");
          const std::uint64_t channels = sizeC % first.samples == 0 ? sizeC / first.samples : sizeC;
          if (channels > 1)
            refuse("The TIFF file's OME metadata gives " + std::to_string(sizeC) +
                   " channels, in separate pages, which this reader does not take (channels as the samples of a "
                   "pixel).");
          if (sizeZ * sizeT != pages)
            refuse("The TIFF file's OME metadata gives " + std::to_string(sizeZ) + " slices of " +
                   std::to_string(sizeT) + " time points, where the file holds " + std::to_string(pages) +
                   (pages == 1 ? " page." : " pages."));
          TiffGeometry geometry;
          if (sizeT > 1)
            geometry.size = { static_cast<std::size_t>(sizeZ), static_cast<std::size_t>(sizeT) };
          else if (sizeZ > 1)
            geometry.size = { static_cast<std::size_t>(sizeZ) };
          std::string order = attributeOf(xml, pixels, "DimensionOrder");
          if (order.empty())
            order = "XYZCT";
          if (sizeT > 1 && sizeZ > 1 && order.find('T') < order.find('Z'))
            for (std::uint64_t page = 0; page < pages; ++page)
              stack.pageSlots.push_back(page / sizeT + sizeZ * (page % sizeT));
          const auto physical = [&](const char* name, const char* unitName, double otherwise) {
            const std::string text = attributeOf(xml, pixels, name);
            if (text.empty())
              return otherwise;
            const std::string unitText = attributeOf(xml, pixels, unitName);
            const double unit = millimetresOf(unitText.empty() ? "\xc2\xb5m" : unitText);
            double value = 0.0;
            if (!positiveNumber(text, value))
              refuse("The TIFF file's OME metadata gives " + std::string(name) + "=\"" + text +
                     "\", which is no positive number.");
            if (unit == 0.0)
              refuse("The TIFF file's OME metadata gives " + std::string(unitName) + "=\"" + unitText +
                     "\", which is no length unit this reader knows.");
            return value * unit;
          };
          geometry.spacing = { physical("PhysicalSizeX", "PhysicalSizeXUnit", pixelSize(zero, zero.xResolution, 0.0)),
                               physical("PhysicalSizeY", "PhysicalSizeYUnit", pixelSize(zero, zero.yResolution, 0.0)) };
          if (!geometry.size.empty())
            geometry.spacing.push_back(physical("PhysicalSizeZ", "PhysicalSizeZUnit", 1.0));
          if (sizeT > 1)
          {
            const std::string increment = attributeOf(xml, pixels, "TimeIncrement");
            double value = 1.0;
            if (!increment.empty())
            {
              if (!positiveNumber(increment, value))
                refuse("The TIFF file's OME metadata gives TimeIncrement=\"" + increment +
                       "\", which is no positive number.");
              const std::string unit = attributeOf(xml, pixels, "TimeIncrementUnit");
              stack.timeUnitMilliseconds = millisecondsOf(unit.empty() ? "s" : unit);
              if (stack.timeUnitMilliseconds == 0.0)
                refuse("The TIFF file's OME metadata gives TimeIncrementUnit=\"" + unit +
                       "\", which is no time unit this reader knows.");
            }
            geometry.spacing.push_back(value);
          }
          return geometry;
        }

        TiffGeometry stackGeometry(const TiffPageZero& zero, const TiffSamples& first, std::uint64_t pages,
                                   TIFFStack& stack)
        {
          if (zero.description.rfind("ImageJ=", 0) == 0)
            return imageJGeometry(zero, pages, stack);
          if (zero.description.find("<OME") != std::string::npos)
            return omeGeometry(zero, first, pages, stack);
          TiffGeometry geometry;
          if (pages > 1)
            geometry.size = { static_cast<std::size_t>(pages) };
          geometry.spacing = { pixelSize(zero, zero.xResolution, 0.0), pixelSize(zero, zero.yResolution, 0.0) };
          if (pages > 1)
            geometry.spacing.push_back(1.0);
          if (zero.resolutionUnit == RESUNIT_NONE &&
              ((zero.xResolution > 0.0f && zero.xResolution != 1.0f) ||
               (zero.yResolution > 0.0f && zero.yResolution != 1.0f)))
            stack.notes.push_back("its resolution tags name no unit (ResolutionUnit 1): they are left out, and the "
                                  "pixels are 1 mm apart");
          return geometry;
        }
      } // namespace

      void checkTIFF(const std::string& filePath)
      {
        // libtiff's messages stay quiet while the check reads; one of them
        // (a damaged tag that libtiff ignores, a directory it cannot read)
        // refuses the file, naming it.
        const QuietTIFF quiet;
        const TIFFFile file(TIFFOpen(filePath.c_str(), readAsStored));
        TIFF* tiff = file.get();
        if (tiff == nullptr)
          refuse("The TIFF file's header or first directory cannot be read (" +
                 (firstTIFFMessage.empty() ? std::string("libtiff") : firstTIFFMessage) + ").");
        const std::uint64_t length = fileLength(filePath);
        int page = 0;
        std::vector<unsigned char> decoded;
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
            refuse(text.str());
          }
          const std::string problem =
            layoutTagProblem(filePath, TIFFCurrentDirOffset(tiff), page, storedPieceCount(tiff));
          if (!problem.empty())
            refuse(problem);
          const TiffSamples samples = samplesOf(tiff);
          std::string layoutProblem;
          outputOf(samples, page, layoutProblem);
          if (!layoutProblem.empty())
            refuse(layoutProblem);
          const TiffPieces pieces = storedPiecesOf(tiff, samples, page);
          double pageBytes = 0.0;
          for (std::uint32_t piece = 0; piece < pieces.count(); ++piece)
          {
            // A page's last strip holds the rows that are left; tiles are whole.
            const std::uint32_t rows =
              samples.tiled ? pieces.length : std::min(pieces.length, samples.height - pieces.y(piece));
            const std::uint64_t decodedPiece = samples.tiled ? TIFFTileSize64(tiff) : TIFFVStripSize64(tiff, rows);
            pageBytes += static_cast<double>(decodedPiece);
            const std::uint64_t offset = TIFFGetStrileOffset(tiff, piece);
            const std::uint64_t bytes = TIFFGetStrileByteCount(tiff, piece);
            const char* kind = "Strip or tile ";
            std::ostringstream text;
            if (offset > length || bytes > length - offset)
              text << kind << piece << " of page " << page << " lies beyond the end of the file ("
                   << offset + bytes - length << " bytes are missing).";
            else if (static_cast<double>(decodedPiece) > ratio * static_cast<double>(bytes))
              text << kind << piece << " of page " << page << " holds " << bytes << " bytes of "
                   << codecName(compression) << " data, fewer than its " << decodedPiece
                   << " bytes of image data need (at most " << ratio << " a byte).";
            if (!text.str().empty())
              refuse(text.str());
          }
          // Strips beyond the file are named as such; any other damage that
          // libtiff noted (and ignored) as it is.
          if (!firstTIFFMessage.empty())
            refuse("Page " + std::to_string(page) + " of the TIFF file is damaged (" + firstTIFFMessage + ").");
          CheckDataFitsMemory(pageBytes, filePath, "A page of the image");
          // Every strip or tile decoded once, as the decoder will decode it:
          // libtiff (and its codecs, libjpeg's among them) reports damaged
          // data as a warning and reads on, with what it invents.
          decodeYCbCrAsRGB(tiff, samples);
          for (std::uint32_t piece = 0; piece < pieces.count(); ++piece)
          {
            const std::uint32_t rows =
              samples.tiled ? pieces.length : std::min(pieces.length, samples.height - pieces.y(piece));
            readPiece(tiff, samples, page, piece, rows * pieces.rowBytes, decoded);
          }
          ++page;
        } while (TIFFReadDirectory(tiff) == 1);
        // A directory after the last page that libtiff cannot read (it ends
        // the pages with a message; a sound file ends them with none).
        if (!firstTIFFMessage.empty())
          refuse("The TIFF directory after page " + std::to_string(page - 1) + " is damaged (" + firstTIFFMessage +
                 ").");
      }

      TIFFStack readTIFFInformation(const std::string& filePath, itk::ImageIOBase& imageIO)
      {
        const QuietTIFF quiet;
        const TIFFFile file(TIFFOpen(filePath.c_str(), readAsStored));
        TIFF* tiff = file.get();
        if (tiff == nullptr)
          refuse("The TIFF file cannot be opened.");
        const TiffSamples first = samplesOf(tiff);
        const TiffPageZero zero = pageZeroOf(tiff);
        std::string problem;
        const TiffOutput output = outputOf(first, 0, problem);
        if (!problem.empty())
          refuse(problem);
        // Pages of one layout make one stack; pages of other sizes or
        // samples (a pyramid, a thumbnail, mixed types) are not read as one.
        TIFFStack stack;
        stack.pages = 1;
        while (TIFFReadDirectory(tiff) == 1)
        {
          const int index = static_cast<int>(std::min<std::uint64_t>(stack.pages, 1u << 30));
          const TiffOutput page = outputOf(samplesOf(tiff), index, problem);
          if (!problem.empty())
            refuse(problem);
          if (!(page == output))
            refuse("Page " + std::to_string(stack.pages) + " of the TIFF file holds " + page.text() +
                   ", where page 0 holds " + output.text() +
                   ": this reader reads the pages of a file as one stack of one size and sample type.");
          ++stack.pages;
        }
        const TiffGeometry geometry = stackGeometry(zero, first, stack.pages, stack);
        const unsigned int dimensions = static_cast<unsigned int>(2 + geometry.size.size());
        imageIO.SetNumberOfDimensions(dimensions);
        imageIO.SetDimensions(0, first.width);
        imageIO.SetDimensions(1, first.height);
        for (unsigned int axis = 2; axis < dimensions; ++axis)
          imageIO.SetDimensions(axis, static_cast<itk::SizeValueType>(geometry.size[axis - 2]));
        for (unsigned int axis = 0; axis < dimensions; ++axis)
        {
          imageIO.SetSpacing(axis, geometry.spacing[axis]);
          imageIO.SetOrigin(axis, 0.0);
          std::vector<double> direction(dimensions, 0.0);
          direction[axis] = 1.0;
          imageIO.SetDirection(axis, direction);
        }
        imageIO.SetComponentType(output.type);
        imageIO.SetNumberOfComponents(output.components);
        imageIO.SetPixelType(output.kind);
        return stack;
      }

      void decodeTIFF(const std::string& filePath, const TIFFStack& stack, void* buffer, std::uint64_t bytes)
      {
        const QuietTIFF quiet;
        const TIFFFile file(TIFFOpen(filePath.c_str(), readAsStored));
        TIFF* tiff = file.get();
        if (tiff == nullptr)
          refuse("The TIFF file cannot be opened.");
        std::string problem;
        const TiffOutput output = outputOf(samplesOf(tiff), 0, problem);
        if (!problem.empty())
          refuse(problem);
        const std::uint64_t pageBytes = static_cast<std::uint64_t>(output.width) * output.height *
                                        output.components * componentBytes(output.type);
        if (pageBytes == 0 || bytes != pageBytes * stack.pages)
          refuse("The buffer for the TIFF image is not of its size.");
        auto* out = static_cast<unsigned char*>(buffer);
        for (std::uint64_t page = 0; page < stack.pages; ++page)
        {
          if (page > 0 && TIFFReadDirectory(tiff) != 1)
            refuse("The TIFF file ends before page " + std::to_string(page) + ".");
          const int index = static_cast<int>(std::min<std::uint64_t>(page, 1u << 30));
          const TiffSamples samples = samplesOf(tiff);
          if (!(outputOf(samples, index, problem) == output) || !problem.empty())
            refuse("Page " + std::to_string(page) + " of the TIFF file is not of the first page's size and samples.");
          decodeYCbCrAsRGB(tiff, samples);
          const std::vector<unsigned char> stored = storedSamples(tiff, samples, index);
          const std::uint64_t slot = stack.pageSlots.empty() ? page : stack.pageSlots[page];
          pageImage(tiff, samples, output, stored, out + slot * pageBytes);
        }
      }
    } // namespace rules
  }   // namespace imagefile
} // namespace crg
