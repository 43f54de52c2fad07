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
#include <vector>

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
      // Refuses, by its name and role ("data file"), a file that a header
      // names where it is no regular file (see SpecialFileKind), before any
      // reader opens it.
      void refuseSpecialFile(const std::string& path, const std::string& role);

      /** Runs read (an image IO's reading of its file), giving a Refusal as
       * the itk::ExceptionObject ITK's readers throw, naming the file. */
      void asImageIOError(const std::string& filePath, const std::function<void()>& read);

      /** MemoryLeftBytes of the figures now; 0 when nothing bounds it. */
      std::uint64_t memoryLimitBytes();

      std::uint64_t fileLength(const std::string& path);
      std::string lowerExtension(const std::string& filePath);
      std::string trimmed(const std::string& text);

      /** The number as a refusal shows it: as the file has it, up to 7
       * significant digits ("1e-30", "nan", "3.4e+38"), in any locale. */
      std::string numberText(double value);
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
       * sinkBytes decoded bytes after skipBytes) where given. With
       * inputBytes, the stream must end within that many bytes (the reader
       * reads no further). */
      void checkCompressedStream(const std::string& filePath, const std::string& dataPath, std::uint64_t offset,
                                 std::uint64_t neededBytes = 0, char* sink = nullptr, std::uint64_t skipBytes = 0,
                                 std::uint64_t sinkBytes = 0, std::uint64_t inputBytes = 0);

      /** Reads the file from offset on, a block at a time, until found
       * reaches wanted or the file ends; count adds what a block holds to
       * found. Returns found. */
      std::uint64_t scanData(const std::string& path, std::uint64_t offset, std::uint64_t wanted,
                             const std::function<void(const char* block, std::size_t size, std::uint64_t& found)>& count);

      /** Which words a reader of text data takes as numbers beside decimal
       * ones ([+-]digits[.digits][e[+-]digits]). */
      enum class TextNumbers
      {
        Decimal,
        /** Also nan, inf and infinity (any case, with a sign) for floating
         * types: C's sscanf, as teem reads NRRD text. */
        DecimalOrNonFinite,
        /** Read through a double (MetaIO): whole numbers only as far as a
         * double holds them exactly (2^53). */
        DecimalThroughDouble
      };

      /** Parses text data (numbers separated by white space) from offset on
       * in full, up to its values-th number, as numbers of this component
       * type: refuses at the first word that is no number of the type (a
       * fraction or exponent for a whole type, a value beyond the type's
       * range) naming its position (the value's number and byte offset), and
       * data that holds fewer than values numbers. */
      void checkTextValues(const std::string& filePath, const std::string& dataPath, std::uint64_t offset,
                           std::uint64_t values, itk::IOComponentEnum type, TextNumbers numbers = TextNumbers::Decimal);

      // ---- the rules of each format family ----

      /** PNG (crgImageFileCheckPNG.cpp): decodes the file once, bounded. */
      void checkPNG(std::istream& file, const std::string& filePath);

      /** MetaImage (crgImageFileCheckMetaImage.cpp): the header as MetaIO
       * reads it, and its data against the files (compressed data within
       * zlib's ratio; whether it decodes in full: checkMetaImageData). */
      void checkMetaImage(std::istream& file, const std::string& filePath, ReadExtent extent);

      /** NRRD (crgImageFileCheckNRRD.cpp), for a file that begins with
       * "NRRD": refuses a data file pattern teem would print with another
       * conversion than one whole number (ITK's reader makes the names
       * while it reads the header). */
      void checkNrrdHeader(const std::string& filePath);

      /** NIfTI-1, NIfTI-2 and Analyze (crgImageFileCheckNIfTI.cpp), before ITK's
       * reader reads the header: refuses voxel sizes, a quaternion or an
       * affine (where its code says it is used) that are not finite or
       * beyond any scanner's range, which end ITK's reader (VNL aborts on a
       * matrix with non-finite elements), and a scl_slope so small that
       * ITK's reader takes it for none. Other files pass. */
      void checkNiftiHeader(const std::string& filePath);

      /** The data checks after the header is read, one per format family:
       * true when the rule is the format's (the reader's class). With
       * decodedByCaller, compressed data that the reader takes from
       * DecodeImageData is not decoded here. */
      bool checkNrrdData(const itk::ImageIOBase& imageIO, const std::string& filePath, bool decodedByCaller);
      bool checkNiftiData(const itk::ImageIOBase& imageIO, const std::string& filePath, bool decodedByCaller);
      bool checkMetaImageData(const itk::ImageIOBase& imageIO, const std::string& filePath, bool decodedByCaller);
      bool checkGiplData(const itk::ImageIOBase& imageIO, const std::string& filePath, bool decodedByCaller);

      /** Image data that a reader can decode straight into its image: raw
       * or in one compressed stream, stored in a type the image's values
       * (slope·stored + intercept where rescaled) come from; the components
       * of a pixel together or in planes of their own. */
      struct DirectData
      {
        std::string path;
        std::uint64_t offset = 0;
        bool compressed = false;
        /** Bytes the compressed stream must end within (0: the file's end). */
        std::uint64_t compressedBytes = 0;
        /** Decoded bytes before the image data of a compressed stream. */
        std::uint64_t skip = 0;
        bool swapBytes = false;
        itk::IOComponentEnum storedType = itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE;
        std::size_t storedSize = 1;
        bool rescaled = false;
        double slope = 1.0;
        double intercept = 0.0;
        /** Values per plane where each component of the pixels is stored in
         * planes of its own (all first components, then all second ones, in
         * blocks of components·planeValues values); 0 where the components
         * of a pixel lie together. */
        std::uint64_t planeValues = 0;
      };
      bool nrrdDirectData(const itk::ImageIOBase& imageIO, const std::string& filePath, DirectData& data);
      bool niftiDirectData(const itk::ImageIOBase& imageIO, const std::string& filePath, DirectData& data);
      bool metaImageDirectData(const itk::ImageIOBase& imageIO, const std::string& filePath, DirectData& data);
      bool giplDirectData(const itk::ImageIOBase& imageIO, const std::string& filePath, DirectData& data);
      /** After ITK's reader refused the header with failure: takes the
       * header in its stead where the format's reader reads it (true), and
       * gives the image IO the geometry and type the file means. NIfTI: an
       * sform orthonormal within a tolerance (a sheared one is refused; its
       * geometry is then niftiReadInformation's).
       * NRRD: a time axis beside a 3D space, a 2D slice of a 3D space. */
      bool niftiReadOrientation(itk::ImageIOBase& imageIO, const std::string& filePath, const std::string& failure);
      bool nrrdReadInformation(itk::ImageIOBase& imageIO, const std::string& filePath, const std::string& failure);
      /** After ITK's reader read a NIfTI-1 or Analyze header: the geometry
       * of a NIfTI-1 header by the rule of NIfTI-2 ones (the sform, else
       * the quaternion, else the voxel sizes about the centre; in
       * millimetres, whatever the unit of space), the time of
       * the first volume (toffset) as the time axis' origin, and a float
       * image for an Analyze file that SPM's scale factor rescales and for a
       * complex NIfTI file that scl_slope rescales (its data then decoded
       * by DecodeImageData, as a float Analyze file's, whose NaN niftilib
       * turns into 0). */
      void niftiReadInformation(itk::ImageIOBase& imageIO, const std::string& filePath);
      /** SPM's voxel-to-world affine (RAS, from voxel 0) of an Analyze pair
       * in its MATLAB 4 or 5 file matPath (crgImageFileSpmMat.cpp; a gzip
       * file where matPath ends in ".gz"), of either byte order, its
       * variables compressed or not: its matrix "mat", else "M" with x
       * mirrored, as nibabel reads it. False
       * where there is no such file or it is empty; refuses one that
       * cannot be read or holds neither matrix. */
      bool spmMatAffine(const std::string& matPath, double (&affine)[3][4]);
      /** Whether the file (or the header of its pair) is NIfTI-2, which ITK
       * 5.2's reader does not read. */
      bool nifti2File(const std::string& filePath);
      /** Reads a NIfTI-2 header into the image IO after its checks: sizes,
       * voxel sizes, the affine as nibabel takes it (sform, else quaternion,
       * else voxel sizes about the centre; in millimetres), toffset, and the stored type (a
       * float image where scl_slope rescales); its data is decoded by
       * DecodeImageData. */
      void readNifti2Information(const std::string& filePath, itk::ImageIOBase& imageIO);
      /** After ITK's reader read a VTK header: ASCII colour scalars are of
       * unsigned char (the file's numbers from 0 to 1 times 255). */
      void vtkReadInformation(itk::ImageIOBase& imageIO, const std::string& filePath);
      /** Whether the file holds ASCII colour scalars that vtkDecodeColourScalars
       * reads (after vtkReadInformation). */
      bool vtkDecodesColourScalars(const itk::ImageIOBase& imageIO, const std::string& filePath);
      /** Reads them as VTK's reader does: each number from 0 to 1 times 255,
       * to the nearest unsigned char; refuses numbers beyond that range and data that end
       * short. */
      void vtkDecodeColourScalars(const itk::ImageIOBase& imageIO, const std::string& filePath, unsigned char* buffer,
                                  std::uint64_t bytes);

      /** The time unit of a NIfTI or Analyze file's fourth axis (false for
       * a reader of another class); refuses a fourth axis measured in other
       * units than time. */
      bool niftiTimeUnit(const itk::ImageIOBase& imageIO, const std::string& filePath, TimeUnit& unit);
      /** The same for a NRRD file's time axis. */
      bool nrrdTimeUnit(const itk::ImageIOBase& imageIO, const std::string& filePath, TimeUnit& unit);
      bool checkVTKData(const itk::ImageIOBase& imageIO, const std::string& filePath);

      /** The raster formats, before any ITK image IO sees the file (their
       * readers take nothing from the header that these rules leave out).
       * BMP (crgImageFileCheckBMP.cpp): sizes, depth, compression and the
       * pixel data, run-length data walked run by run within the image. */
      void checkBMP(const std::string& filePath);
      /** JPEG (crgImageFileCheckJPEG.cpp): decoded once, bounded. */
      void checkJPEG(const std::string& filePath);
      /** TIFF (crgImageFileCheckTIFF.cpp): codecs, directories, strips and
       * tiles within their codec's ratio, each decoded once. */
      void checkTIFF(const std::string& filePath);

      /** The raster files that ITK 5.2's readers do not read as the format
       * defines them, read by BMPImageIO with these, after
       * the checks. BMP files of the later Windows headers (108 and 124
       * bytes), which ITK's reader does not take, run-length encoded ones of
       * any header, which it decodes past their rows, and palette files of
       * the OS/2 header, whose 3-byte palette entries it reads in 4-byte
       * steps: the image as ITK's
       * reader gives the 40-byte header's (8-bit pixels, RLE8 ones too,
       * through their palette as RGB, 32-bit pixels as four components, the
       * fourth byte first), top row first. */
      bool bmpDecodedHere(const std::string& filePath);
      void readBMPInformation(const std::string& filePath, itk::ImageIOBase& imageIO);
      void decodeBMP(const std::string& filePath, void* buffer, std::uint64_t bytes);
      /** The stack a TIFF file holds, as readTIFFInformation finds it and
       * decodeTIFF reads it. */
      struct TIFFStack
      {
        /** Pages of the file, in the file's order. */
        std::uint64_t pages = 0;
        /** Where each page goes in the image, in pages of the image (empty:
         * in the file's order). */
        std::vector<std::uint64_t> pageSlots;
        /** Milliseconds of a unit of the fourth axis; 0 where the file
         * names no time unit. */
        double timeUnitMilliseconds = 0.0;
        /** What the file stores that the read leaves out, in words. */
        std::vector<std::string> notes;
      };
      /** Every TIFF page decoded here, from the file's own tags, with
       * libtiff's strip and tile reads: the samples as stored, one component
       * each (grey of 1, 2 or 4 bits scaled to 8 bits and palettes as RGB of
       * 8 bits, as PIL reads them; min-is-white grey inverted; half floats as
       * float; JPEG data in YCbCr as RGB, by libjpeg), the Orientation tag as
       * a flip of rows and columns, pages of one layout as the third axis
       * (ImageJ's and OME's slices and frames as the third and fourth).
       * Sets the image IO's size, geometry and pixel type. */
      TIFFStack readTIFFInformation(const std::string& filePath, itk::ImageIOBase& imageIO);
      void decodeTIFF(const std::string& filePath, const TIFFStack& stack, void* buffer, std::uint64_t bytes);
      /** The time unit of a TIFF file's fourth axis (false for a reader of
       * another class). */
      bool tiffTimeUnit(const itk::ImageIOBase& imageIO, TimeUnit& unit);
      /** PNG files with an sBIT chunk, whose values ITK 5.2's reader
       * shifts down to their significant bits: the stored values (as PIL
       * gives them), in the layout ITK's reader gives (palettes as RGB, or
       * RGBA with a tRNS chunk; grey below 8 bits scaled to 8; 16 bits in
       * this machine's byte order). */
      bool pngDecodedHere(const std::string& filePath);
      void decodePNG(const std::string& filePath, void* buffer, std::uint64_t bytes);
    } // namespace rules
  }   // namespace imagefile
} // namespace crg

#pragma GCC visibility pop

#endif
