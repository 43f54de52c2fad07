#ifndef CRG_IMAGE_FILE_CHECK_RULES_H
#define CRG_IMAGE_FILE_CHECK_RULES_H

// The shared frame of the image file checks (what every format's rule uses)
// and the rules of each format family, each in a file of its own
// (crgImageFileCheck<Format>.cpp). Internal to the checks.

#include "crgImageFileCheck.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <string>

#pragma GCC visibility push(hidden)

namespace crg
{
  namespace imagefile
  {
    namespace rules
    {
      // ---- the shared frame (crgImageFileCheck.cpp) ----

      /** Throws the Refusal of an image file with this problem. */
      [[noreturn]] void refuse(const std::string& problem);

      /** The smaller of the machine's memory and what this process may
       * allocate; 0 when neither is known. */
      std::uint64_t memoryLimitBytes(bool* processBinds = nullptr);

      std::uint64_t fileLength(const std::string& path);
      std::string lowerExtension(const std::string& filePath);
      std::string trimmed(const std::string& text);
      bool isGzip(const std::string& path);

      /** Whether data of this byte order and component size is to be
       * swapped into this machine's. */
      bool swapsBytes(bool bigEndianData, std::size_t componentSize);

      /** The data file a header names, relative to the header's folder. */
      std::string resolvedDataPath(const std::string& dataFile, const std::string& filePath);

      /** Offset just past lineCount lines from offset on, or the file length
       * when the file ends earlier. */
      std::uint64_t skipLines(const std::string& path, std::uint64_t offset, long lineCount);

      /** " in \"name\"" for data in another file than the header, else "". */
      std::string inDataFile(const std::string& filePath, const std::string& dataPath);

      /** How the bytes of image data are stored. */
      enum class Encoding
      {
        Raw,
        /** One zlib or gzip stream (zlib compresses at most 1032:1). */
        Zlib,
        /** Numbers as text: at least one character each. */
        Text,
        /** Two hexadecimal digits a byte. */
        Hex
      };

      /** Refuses data that present stored bytes cannot hold: dataBytes of
       * image data (values numbers of it) in this encoding. */
      void checkDecodedSizeBound(double dataBytes, double values, std::uint64_t presentBytes, Encoding encoding);

      /** Refuses data of rawBytes stored raw from offset on that the file does
       * not hold, naming what is missing. */
      void checkRawBytesPresent(const std::string& filePath, const std::string& dataPath, std::uint64_t offset,
                                std::uint64_t rawBytes);

      /** Refuses compressed data that is not one sound zlib/gzip stream, and a
       * stream that decodes to fewer than neededBytes: ITK's readers fill the
       * rest with zeros without a word. Decodes into sink (the first
       * sinkBytes decoded bytes after skipBytes) where given. */
      void checkCompressedStream(const std::string& filePath, const std::string& dataPath, std::uint64_t offset,
                                 std::uint64_t neededBytes = 0, char* sink = nullptr, std::uint64_t skipBytes = 0,
                                 std::uint64_t sinkBytes = 0);

      /** Reads the file from offset on, a block at a time, until found
       * reaches wanted or the file ends; count adds what a block holds to
       * found. Returns found. */
      std::uint64_t scanData(const std::string& path, std::uint64_t offset, std::uint64_t wanted,
                             const std::function<void(const char* block, std::size_t size, std::uint64_t& found)>& count);

      /** Refuses text data (numbers separated by white space) from offset on
       * that holds fewer than values numbers; reads at most to the last one. */
      void checkTextValuesPresent(const std::string& filePath, const std::string& dataPath, std::uint64_t offset,
                                  std::uint64_t values);

      // ---- the rules of each format family ----

      /** PNG (crgImageFileCheckPNG.cpp): decodes the file once, bounded. */
      void checkPNG(std::istream& file, const std::string& filePath);

      /** MetaImage (crgImageFileCheckMetaImage.cpp): the header as MetaIO
       * reads it, and its data against the files (compressed data within
       * zlib's ratio; whether it decodes in full: checkMetaImageData). */
      void checkMetaImage(std::istream& file, const std::string& filePath, ReadExtent extent);

      /** The data checks after the header is read, one per format family:
       * true when the rule is the format's (the reader's class). With
       * decodedByCaller, compressed data that the reader takes from
       * DecodeImageData is not decoded here. */
      bool checkNrrdData(const itk::ImageIOBase& imageIO, const std::string& filePath, bool decodedByCaller);
      bool checkNiftiData(const itk::ImageIOBase& imageIO, const std::string& filePath, bool decodedByCaller);
      bool checkMetaImageData(const itk::ImageIOBase& imageIO, const std::string& filePath, bool decodedByCaller);
      bool checkGiplData(const itk::ImageIOBase& imageIO, const std::string& filePath, bool decodedByCaller);

      /** Image data that a reader can decode straight into its image: one
       * component, raw or in one compressed stream, stored in a type the
       * image's values (slope·stored + intercept where rescaled) come from. */
      struct DirectData
      {
        std::string path;
        std::uint64_t offset = 0;
        bool compressed = false;
        /** Decoded bytes before the image data of a compressed stream. */
        std::uint64_t skip = 0;
        bool swapBytes = false;
        itk::IOComponentEnum storedType = itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE;
        std::size_t storedSize = 1;
        bool rescaled = false;
        double slope = 1.0;
        double intercept = 0.0;
      };
      bool nrrdDirectData(const itk::ImageIOBase& imageIO, const std::string& filePath, DirectData& data);
      bool niftiDirectData(const itk::ImageIOBase& imageIO, const std::string& filePath, DirectData& data);
      bool metaImageDirectData(const itk::ImageIOBase& imageIO, const std::string& filePath, DirectData& data);
      bool giplDirectData(const itk::ImageIOBase& imageIO, const std::string& filePath, DirectData& data);
      bool checkVTKData(const itk::ImageIOBase& imageIO, const std::string& filePath);

      /** The raster formats, before any ITK image IO sees the file (their
       * readers take nothing from the header that these rules leave out).
       * BMP (crgImageFileCheckBMP.cpp): sizes, depth, compression and the
       * pixel data, run-length data walked run by run within the image. */
      void checkBMP(const std::string& filePath);
      /** JPEG (crgImageFileCheckJPEG.cpp): decoded once, bounded. */
      void checkJPEG(const std::string& filePath);
      /** TIFF (crgImageFileCheckTIFF.cpp): codecs, directories, strips
       * within their codec's ratio, each decoded once; tiles refused. */
      void checkTIFF(const std::string& filePath);
    } // namespace rules
  }   // namespace imagefile
} // namespace crg

#pragma GCC visibility pop

#endif
