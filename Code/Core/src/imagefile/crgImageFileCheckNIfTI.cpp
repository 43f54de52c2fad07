// NIfTI-1, NIfTI-2 and Analyze (".nii", ".nii.gz", ".hdr"/".img", ".img.gz"):
// the image data as stored (the header's data type, before ITK's reader
// rescales it by scl_slope and scl_inter) against the file.

#include "crgImageFileCheckRules.h"

#include "itksys/SystemTools.hxx"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

namespace crg
{
  namespace imagefile
  {
    namespace rules
    {
      namespace
      {
        // The sizes of the axes: dim[0] of them, each at least 1; a size
        // beyond dim[0] other than 0 or 1 would be data the reader leaves
        // out. sizeOf(i) is dim[i] of the header.
        template <class TSizeOf>
        void checkAxisSizes(std::int64_t axes, const TSizeOf& sizeOf)
        {
          if (axes < 1 || axes > 7)
            refuse("Its number of axes (dim[0]) is " + std::to_string(axes) + ", not 1 to 7.");
          for (int i = 1; i <= 7; ++i)
          {
            const std::int64_t size = sizeOf(i);
            if (i <= axes && size < 1)
              refuse("Its size dim[" + std::to_string(i) + "] is " + std::to_string(size) +
                     ": an axis holds at least one voxel.");
            if (i > axes && size > 1)
              refuse("Its size dim[" + std::to_string(i) + "] is " + std::to_string(size) + ", beyond its " +
                     std::to_string(axes) + " axes (dim[0]).");
          }
        }

        // What a NIfTI or Analyze header says about its data.
        struct NiftiHeader
        {
          double offset = 0.0;
          int datatype = 0;
          double slope = 0.0;
          double intercept = 0.0;
          // The time unit code of xyzt_units (NIfTI only; 0 unknown).
          int timeUnits = 0;
          // The time of the first volume, in that unit (toffset; NIfTI only).
          double timeOffset = 0.0;
          // Of the other byte order than this machine's.
          bool swapped = false;
          // NIfTI (not Analyze), and the size of its header (348 or 540).
          bool nifti = false;
          // The magic of a single file ("n+1", "n+2"), not of a pair's header.
          bool singleMagic = false;
          std::int32_t size = 0;
        };

        template <typename T>
        T readField(const std::array<char, 540>& bytes, std::size_t at, bool swapped)
        {
          std::array<char, sizeof(T)> raw;
          std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), raw.size(), raw.begin());
          if (swapped)
            std::reverse(raw.begin(), raw.end());
          T value;
          std::memcpy(&value, raw.data(), raw.size());
          return value;
        }

        // The scaling of an Analyze 7.5 header as SPM2 (and nibabel, whose
        // reader of plain Analyze pairs is SPM2's) reads it: the scale
        // factor in funused1 where it is finite and not 0, with the
        // intercept in funused2 (0 where it is no number); else, where
        // both ranges are set, the one that maps glmin..glmax onto
        // cal_min..cal_max; else none (slope 0).
        void spmScaling(const std::array<char, 540>& bytes, bool swapped, NiftiHeader& header)
        {
          const float scale = readField<float>(bytes, 112, swapped);
          if (std::isfinite(scale) && scale != 0.0f)
          {
            const float intercept = readField<float>(bytes, 116, swapped);
            header.slope = scale;
            header.intercept = std::isfinite(intercept) ? intercept : 0.0;
            return;
          }
          const std::int32_t glmax = readField<std::int32_t>(bytes, 140, swapped);
          const std::int32_t glmin = readField<std::int32_t>(bytes, 144, swapped);
          const float calMax = readField<float>(bytes, 124, swapped);
          const float calMin = readField<float>(bytes, 128, swapped);
          const double unscaledRange = static_cast<double>(glmax) - static_cast<double>(glmin);
          const float scaledRange = calMax - calMin;
          if (unscaledRange != 0.0 && scaledRange != 0.0f && std::isfinite(scaledRange))
          {
            header.slope = static_cast<double>(scaledRange) / unscaledRange;
            header.intercept = static_cast<double>(calMin) - header.slope * static_cast<double>(glmin);
          }
        }

        // The header in its first count bytes; false for no such header.
        bool parseNiftiHeader(const std::array<char, 540>& bytes, std::size_t count, NiftiHeader& header)
        {
          if (count < 176)
            return false;
          std::int32_t headerSize = readField<std::int32_t>(bytes, 0, false);
          bool swapped = false;
          if (headerSize != 348 && headerSize != 540)
          {
            swapped = true;
            headerSize = readField<std::int32_t>(bytes, 0, true);
          }
          header.swapped = swapped;
          header.size = headerSize;
          if (headerSize == 348 && count >= 348)
          {
            // NIfTI-1 (magic "n+1" or "ni1") and Analyze 7.5 keep the data
            // offset as a float (vox_offset), in the image file of a pair
            // too: niftilib and nibabel read the data from there.
            const bool nifti =
              bytes[344] == 'n' && (bytes[345] == '+' || bytes[345] == 'i') && bytes[346] == '1' && bytes[347] == '\0';
            header.nifti = nifti;
            header.singleMagic = nifti && bytes[345] == '+';
            header.offset = readField<float>(bytes, 108, swapped);
            header.timeUnits = nifti ? static_cast<unsigned char>(bytes[123]) & 0x38 : 0;
            header.datatype = readField<std::int16_t>(bytes, 70, swapped);
            header.timeOffset = nifti ? readField<float>(bytes, 136, swapped) : 0.0;
            if (nifti)
            {
              header.slope = readField<float>(bytes, 112, swapped);
              header.intercept = readField<float>(bytes, 116, swapped);
            }
            else
              spmScaling(bytes, swapped, header);
          }
          else if (headerSize == 540 && count >= 540)
          {
            header.nifti = true;
            header.singleMagic = bytes[5] == '+';
            header.offset = static_cast<double>(readField<std::int64_t>(bytes, 168, swapped));
            header.datatype = readField<std::int16_t>(bytes, 12, swapped);
            header.slope = readField<double>(bytes, 176, swapped);
            header.intercept = readField<double>(bytes, 184, swapped);
            header.timeUnits = readField<std::int32_t>(bytes, 500, swapped) & 0x38;
            header.timeOffset = readField<double>(bytes, 216, swapped);
          }
          else
          {
            return false;
          }
          return true;
        }

        // Bytes of one stored component of a NIfTI data type (a complex
        // number and a colour count two, three or four components); 0 for
        // one not known.
        std::size_t storedComponentBytes(int datatype)
        {
          switch (datatype)
          {
            case 2: case 256: case 128: case 2304: // uint8, int8, rgb24, rgba32
              return 1;
            case 4: case 512: // int16, uint16
              return 2;
            case 8: case 768: case 16: case 32: // int32, uint32, float32, complex64
              return 4;
            case 64: case 1024: case 1280: case 1792: // float64, int64, uint64, complex128
              return 8;
            case 1536: case 2048: // float128, complex256
              return 16;
            default:
              return 0;
          }
        }

        // The component type of a NIfTI data type of one component; unknown
        // for the others.
        itk::IOComponentEnum storedComponentType(int datatype)
        {
          switch (datatype)
          {
            case 2: return itk::IOComponentEnum::UCHAR;
            case 256: return itk::IOComponentEnum::CHAR;
            case 4: return itk::IOComponentEnum::SHORT;
            case 512: return itk::IOComponentEnum::USHORT;
            case 8: return itk::IOComponentEnum::INT;
            case 768: return itk::IOComponentEnum::UINT;
            case 1024: return itk::IOComponentEnum::LONGLONG;
            case 1280: return itk::IOComponentEnum::ULONGLONG;
            case 16: return itk::IOComponentEnum::FLOAT;
            case 64: return itk::IOComponentEnum::DOUBLE;
            default: return itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE;
          }
        }

        // The type of the real and of the imaginary part of a NIfTI complex
        // data type; unknown for the others.
        itk::IOComponentEnum complexPartType(int datatype)
        {
          switch (datatype)
          {
            case 32: return itk::IOComponentEnum::FLOAT;
            case 1792: return itk::IOComponentEnum::DOUBLE;
            default: return itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE;
          }
        }

        // Where the data of a NIfTI file lies.
        struct NiftiData
        {
          bool found = false;
          std::string path;
          std::uint64_t offset = 0;
          bool compressed = false;
          NiftiHeader header;
          bool headerRead = false;
        };

        // The first bytes of the file (decoded where it is gzip-compressed);
        // returns how many there are.
        std::size_t readHeaderStart(const std::string& path, std::array<char, 540>& bytes)
        {
          if (isGzip(path))
          {
            gzFile stream = gzopen(path.c_str(), "rb");
            if (stream == nullptr)
              return 0;
            const int read = gzread(stream, bytes.data(), static_cast<unsigned int>(bytes.size()));
            gzclose(stream);
            return read > 0 ? static_cast<std::size_t>(read) : 0;
          }
          std::ifstream file(path, std::ios::in | std::ios::binary);
          file.read(bytes.data(), bytes.size());
          return static_cast<std::size_t>(file.gcount());
        }

        bool readHeaderBytes(const std::string& path, NiftiHeader& header)
        {
          std::array<char, 540> bytes{};
          const std::size_t count = readHeaderStart(path, bytes);
          return parseNiftiHeader(bytes, count, header);
        }

        // The path without its last extension, in the folder it names (none
        // for a bare file name: the working directory's).
        std::string withoutLastExtension(const std::string& path)
        {
          const std::string folder = itksys::SystemTools::GetFilenamePath(path);
          const std::string name = itksys::SystemTools::GetFilenameWithoutLastExtension(path);
          return folder.empty() ? name : folder + "/" + name;
        }

        // The file that holds the header: the file itself, or the header of
        // a pair beside the image file it is named by (".img", ".img.gz").
        // single: the file is one ".nii" (or ".nii.gz").
        std::string niftiHeaderPath(const std::string& filePath, bool& single)
        {
          std::string extension = lowerExtension(filePath);
          std::string compression;
          std::string stem = withoutLastExtension(filePath);
          if (extension == ".gz")
          {
            compression = extension;
            extension = lowerExtension(stem);
            stem = withoutLastExtension(stem);
          }
          single = extension == ".nii";
          return extension == ".img" ? stem + ".hdr" + compression : filePath;
        }

        NiftiData niftiData(const std::string& filePath)
        {
          NiftiData data;
          // The extension before a ".gz": a pair may be compressed too.
          std::string extension = lowerExtension(filePath);
          std::string stem = withoutLastExtension(filePath);
          const std::string compression = extension == ".gz" ? extension : "";
          if (extension == ".gz")
          {
            extension = lowerExtension(stem);
            stem = withoutLastExtension(stem);
          }
          std::string headerPath = filePath;
          std::string dataPath = filePath;
          if (extension == ".hdr" || extension == ".img")
          {
            headerPath = stem + ".hdr" + compression;
            dataPath = stem + ".img";
            if (!itksys::SystemTools::FileExists(dataPath, true))
            {
              if (!itksys::SystemTools::FileExists(dataPath + ".gz", true))
                refuse("The NIfTI data file \"" + itksys::SystemTools::GetFilenameName(dataPath) +
                       "\" does not exist.");
              dataPath += ".gz";
            }
          }
          else if (extension != ".nii" && !(compression.empty() && isGzip(filePath)))
          {
            return data;
          }
          refuseSpecialFile(headerPath, "NIfTI header");
          refuseSpecialFile(dataPath, "NIfTI data file");
          data.path = dataPath;
          data.compressed = isGzip(dataPath);
          data.headerRead = readHeaderBytes(headerPath, data.header);
          if (!data.headerRead)
            refuse("Its NIfTI or Analyze header cannot be read (it is not of 348 or 540 bytes).");
          if (!(std::isfinite(data.header.offset) && data.header.offset >= 0.0 && data.header.offset < 9.0e18))
            refuse("Its data offset (vox_offset " + numberText(data.header.offset) + ") is no place in a file.");
          // The data lies at the header's offset: in the file itself (in the
          // decoded stream where compressed) or in the image file of a pair.
          const bool single = headerPath == dataPath;
          // The magic says where the data lies (nifti1.h): niftilib follows
          // it, whatever the file's name, and reads another place than the
          // name does.
          if (data.header.nifti && single != data.header.singleMagic)
            refuse(single ? "Its magic names the header of a pair (\"ni1\"), but it is a single file."
                          : "Its magic names a single file (\"n+1\"), but it is the header of a pair.");
          // A single file's data lies behind its header and extension flag
          // (nifti1.h: vox_offset at least 352).
          if (single && data.header.nifti && data.header.offset < static_cast<double>(data.header.size + 4))
            refuse("Its data offset (vox_offset " + numberText(data.header.offset) +
                   ") lies within its header: a single NIfTI file keeps its data from byte " +
                   std::to_string(data.header.size + 4) + " on.");
          data.offset = data.compressed ? 0 : static_cast<std::uint64_t>(data.header.offset);
          data.found = true;
          return data;
        }

        // Decoded bytes before the image data of a compressed file.
        std::uint64_t decodedOffset(const NiftiData& data)
        {
          return data.compressed ? static_cast<std::uint64_t>(data.header.offset) : 0;
        }

        // Values are scl_slope·stored + scl_inter where the slope is set and
        // the pair is not the identity; an unset intercept is 0. A slope of 0
        // or one not finite means no scaling in NIfTI-1, whatever the
        // intercept (nibabel reads so; ITK 5.2 adds the intercept).
        bool rescaled(const NiftiHeader& header)
        {
          const double intercept = std::isfinite(header.intercept) ? header.intercept : 0.0;
          return std::isfinite(header.slope) && header.slope != 0.0 && (header.slope != 1.0 || intercept != 0.0);
        }

        // The image type of rescaled values that our own decoding gives
        // (ITK's reader gives float for NIfTI-1): float, or double where the
        // values may lie beyond float's range (nibabel reads them in
        // double).
        itk::IOComponentEnum rescaledType(const NiftiHeader& header)
        {
          double largestStored = 0.0;
          switch (storedComponentType(header.datatype))
          {
            case itk::IOComponentEnum::UCHAR: largestStored = 255.0; break;
            case itk::IOComponentEnum::CHAR: largestStored = 128.0; break;
            case itk::IOComponentEnum::SHORT: largestStored = 32768.0; break;
            case itk::IOComponentEnum::USHORT: largestStored = 65535.0; break;
            case itk::IOComponentEnum::INT: largestStored = 2147483648.0; break;
            case itk::IOComponentEnum::UINT: largestStored = 4294967295.0; break;
            case itk::IOComponentEnum::LONGLONG:
            case itk::IOComponentEnum::ULONGLONG: largestStored = 1.8446744073709552e19; break;
            case itk::IOComponentEnum::FLOAT: largestStored = std::numeric_limits<float>::max(); break;
            default: return itk::IOComponentEnum::DOUBLE;
          }
          const double intercept = std::isfinite(header.intercept) ? header.intercept : 0.0;
          const double largest = std::abs(header.slope) * largestStored + std::abs(intercept);
          return largest <= std::numeric_limits<float>::max() ? itk::IOComponentEnum::FLOAT
                                                              : itk::IOComponentEnum::DOUBLE;
        }

        // The four bytes of the magic as text, bytes that are no printable
        // character as \xNN.
        std::string printableMagic(const std::array<char, 540>& bytes)
        {
          std::string text = "\"";
          for (std::size_t i = 344; i < 348; ++i)
          {
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (c == 0 && i == 347)
              continue;
            if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
              text.push_back(static_cast<char>(c));
            else
            {
              static const char digits[] = "0123456789abcdef";
              text += "\\x";
              text.push_back(digits[c >> 4]);
              text.push_back(digits[c & 15]);
            }
          }
          return text + "\"";
        }

        // Millimetres no scanner reaches, and below the float range that
        // products of three such numbers (a determinant) still fit in.
        constexpr double largestMillimetres = 1.0e12;

        // NIfTI-2 (540 bytes: 64-bit sizes and offset, double numbers), which
        // the reading decodes itself: the rules of NIfTI-1 in its layout.
        void checkNifti2Header(const std::array<char, 540>& bytes, std::size_t count, bool single)
        {
          if (count < 540)
            refuse("Its NIfTI-2 header holds " + std::to_string(count) +
                   " bytes, fewer than the 540 bytes of a header.");
          const bool swapped = readField<std::int32_t>(bytes, 0, false) != 540;
          const auto checkDoubles = [&](std::size_t at, int first, int end, const char* field) {
            for (int i = first; i < end; ++i)
            {
              const double value = readField<double>(bytes, at + 8 * static_cast<std::size_t>(i), swapped);
              if (!(std::abs(value) <= largestMillimetres))
                refuse(std::string("Its header field ") + field + "[" + std::to_string(i) + "] is " +
                       numberText(value) + ", not a finite number of a scanner's range.");
            }
          };
          const std::int64_t axes = readField<std::int64_t>(bytes, 16, swapped);
          checkDoubles(104, 1, 1 + static_cast<int>(std::clamp<std::int64_t>(axes, 0, 7)), "pixdim");
          if (readField<std::int32_t>(bytes, 344, swapped) > 0)
            checkDoubles(352, 0, 6, "quatern_b..qoffset_z");
          if (readField<std::int32_t>(bytes, 348, swapped) > 0)
            checkDoubles(400, 0, 12, "srow_x..srow_z");
          const std::string magic(bytes.data() + 4, 4);
          const char* const wanted = single ? "n+2" : "ni2";
          if (magic != std::string(wanted, 4))
          {
            std::array<char, 540> shown{};
            std::copy_n(bytes.begin() + 4, 4, shown.begin() + 344);
            refuse("Its magic is " + printableMagic(shown) + ", not the \"" + wanted + "\" of a NIfTI-2 " +
                   (single ? "single file." : "pair's header."));
          }
          // The four bytes after the magic tell a file whose line ends were
          // converted (nibabel refuses other bytes than these or zeros).
          static const char eol[4] = { '\r', '\n', '\x1a', '\n' };
          static const char zeros[4] = {};
          if (std::memcmp(bytes.data() + 8, eol, 4) != 0 && std::memcmp(bytes.data() + 8, zeros, 4) != 0)
            refuse("Its bytes after the magic are not the \"\\r\\n\\x1a\\n\" of a NIfTI-2 header: its line ends "
                   "were converted, and its data with them.");
          checkAxisSizes(axes, [&](int i) {
            return readField<std::int64_t>(bytes, 16 + 8 * static_cast<std::size_t>(i), swapped);
          });
          const double slope = readField<double>(bytes, 176, swapped);
          const double intercept = readField<double>(bytes, 184, swapped);
          if (std::isfinite(slope) && slope != 0.0 && !std::isfinite(intercept))
            refuse("Its scl_inter is " + numberText(intercept) + " beside the scl_slope " + numberText(slope) +
                   ": the values it scales would be no numbers.");
          // nibabel refuses a quaternion longer than 1 (beyond rounding)
          // where it gives the geometry (a qform code, no sform code).
          if (readField<std::int32_t>(bytes, 344, swapped) > 0 && readField<std::int32_t>(bytes, 348, swapped) <= 0)
          {
            double length = 0.0;
            for (std::size_t i = 0; i < 3; ++i)
              length += std::pow(readField<double>(bytes, 352 + 8 * i, swapped), 2);
            if (1.0 - length < -3.0 * std::numeric_limits<double>::epsilon())
              refuse("Its quaternion (quatern_b..quatern_d) is longer than 1: it is no rotation.");
          }
          const std::int64_t offset = readField<std::int64_t>(bytes, 168, swapped);
          if (offset < 0 || (single && offset < 544))
            refuse("Its data offset (vox_offset " + std::to_string(offset) +
                   ") lies within its header: a single NIfTI-2 file keeps its data from byte 544 on.");
        }

        // Sets the spatial geometry of the image IO from a NIfTI affine
        // (RAS): the axes' lengths as voxel sizes, their directions made
        // orthonormal where they are within 1e-4 of it (as nibabel reads
        // the affine); refuses a sheared one.
        void setGeometryFromAffine(itk::ImageIOBase& imageIO, const double (&affine)[3][4], const std::string& name)
        {
          // The axes' lengths and directions. The third axis of a 2D image
          // may have none: it is then the normal of the other two.
          double direction[3][3];
          double length[3];
          for (std::size_t c = 0; c < 3; ++c)
          {
            length[c] =
              std::sqrt(affine[0][c] * affine[0][c] + affine[1][c] * affine[1][c] + affine[2][c] * affine[2][c]);
            if (c == 2 && length[c] == 0.0 && imageIO.GetNumberOfDimensions() == 2)
            {
              for (std::size_t r = 0; r < 3; ++r)
                direction[r][2] = direction[(r + 1) % 3][0] * direction[(r + 2) % 3][1] -
                                  direction[(r + 2) % 3][0] * direction[(r + 1) % 3][1];
              length[2] = 1.0;
              continue;
            }
            if (!(length[c] > 0.0))
              refuse("Its " + name + " gives axis " + std::to_string(c) + " no length.");
            for (std::size_t r = 0; r < 3; ++r)
              direction[r][c] = affine[r][c] / length[c];
          }
          // How far the directions are from right angles: the largest
          // product of two of them.
          double shear = 0.0;
          for (std::size_t a = 0; a < 3; ++a)
            for (std::size_t b = a + 1; b < 3; ++b)
              shear = std::max(shear, std::abs(direction[0][a] * direction[0][b] + direction[1][a] * direction[1][b] +
                                               direction[2][a] * direction[2][b]));
          constexpr double tolerance = 1.0e-4;
          if (shear > tolerance)
            refuse("Its " + name + " is sheared: its axes are " +
                   numberText(std::acos(std::min(1.0, shear)) * 180.0 / 3.14159265358979323846) +
                   " degrees apart where a grid of voxels has right angles.");
          // The nearest orthonormal matrix (the polar decomposition), by
          // Newton's iteration R = (R + R^-T) / 2, which halves the digits it
          // is off by each step from this close.
          for (int step = 0; step < 8; ++step)
          {
            const double(&m)[3][3] = direction;
            double cofactor[3][3];
            for (std::size_t r = 0; r < 3; ++r)
              for (std::size_t c = 0; c < 3; ++c)
              {
                const std::size_t r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
                cofactor[r][c] = m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1];
              }
            const double determinant = m[0][0] * cofactor[0][0] + m[0][1] * cofactor[0][1] + m[0][2] * cofactor[0][2];
            if (!(std::abs(determinant) > 0.5))
              refuse("Its " + name + " has axes that span no volume.");
            // R^-T = cofactor / determinant.
            for (std::size_t r = 0; r < 3; ++r)
              for (std::size_t c = 0; c < 3; ++c)
                direction[r][c] = 0.5 * (direction[r][c] + cofactor[r][c] / determinant);
          }
          // ITK's space is LPS, NIfTI's RAS: x and y change sign.
          const unsigned int axes = std::min(3u, imageIO.GetNumberOfDimensions());
          const double sign[3] = { -1.0, -1.0, 1.0 };
          for (unsigned int c = 0; c < axes; ++c)
          {
            std::vector<double> axis(imageIO.GetNumberOfDimensions(), 0.0);
            for (unsigned int r = 0; r < axes; ++r)
              axis[r] = sign[r] * direction[r][c];
            imageIO.SetDirection(c, axis);
            imageIO.SetSpacing(c, length[c]);
            imageIO.SetOrigin(c, sign[c] * affine[c][3]);
          }
        }

        // Where NIfTI-1 and NIfTI-2 keep the fields of the geometry, and
        // in which types (NIfTI-2: 64-bit sizes and codes of 32 bits,
        // double numbers; NIfTI-1: 16-bit ones, float numbers).
        struct GeometryFields
        {
          bool nifti2;
          std::size_t dim, pixdim, qformCode, sformCode, quaternion, qoffset, srow, xyztUnits;
        };
        constexpr GeometryFields nifti1Fields{ false, 40, 76, 252, 254, 256, 268, 280, 123 };
        constexpr GeometryFields nifti2Fields{ true, 16, 104, 344, 348, 352, 376, 400, 500 };

        // Millimetres of the header's unit of space (xyzt_units): metres
        // and microns scale the whole affine, the origin with the voxel
        // sizes; an unknown unit is taken as millimetres (nibabel, ITK and
        // FSL do).
        double millimetresOfSpaceUnit(const std::array<char, 540>& bytes, bool swapped, const GeometryFields& at)
        {
          const int spaceUnit = at.nifti2 ? readField<std::int32_t>(bytes, at.xyztUnits, swapped) & 0x07
                                          : static_cast<unsigned char>(bytes[at.xyztUnits]) & 0x07;
          switch (spaceUnit)
          {
            case 1: return 1000.0; // NIFTI_UNITS_METER
            case 3: return 0.001;  // NIFTI_UNITS_MICRON
            default: return 1.0;   // NIFTI_UNITS_MM, NIFTI_UNITS_UNKNOWN
          }
        }

        using Affine = double[3][4];

        constexpr const char* quaternionSource = "quaternion (quatern_b..qoffset_z)";

        // The affine of a NIfTI-1 or NIfTI-2 header in millimetres, by one
        // rule, nibabel's (FSL and SPM take the sform too): the sform where
        // its code is set, else the quaternion's, else the voxel sizes about
        // the image's centre (x mirrored). Where both forms are set and the
        // quaternion gives the sform's affine to the precision of the
        // header's numbers (as ITK's writer and most others store them), the
        // quaternion's is taken: its voxel sizes are pixdim as stored, where
        // the sform's axes are their lengths rounded. Returns the name of the
        // fields it comes from.
        const char* niftiAffine(const std::array<char, 540>& bytes, bool swapped, const GeometryFields& at,
                                Affine& affine)
        {
          const auto number = [&](std::size_t offset, std::size_t i) {
            return at.nifti2 ? readField<double>(bytes, offset + 8 * i, swapped)
                             : static_cast<double>(readField<float>(bytes, offset + 4 * i, swapped));
          };
          const auto whole = [&](std::size_t offset, std::size_t i) {
            return at.nifti2 ? readField<std::int64_t>(bytes, offset + 8 * i, swapped)
                             : static_cast<std::int64_t>(readField<std::int16_t>(bytes, offset + 2 * i, swapped));
          };
          const auto code = [&](std::size_t offset) {
            const std::int32_t value = at.nifti2 ? readField<std::int32_t>(bytes, offset, swapped)
                                                 : readField<std::int16_t>(bytes, offset, swapped);
            return value >= 1 && value <= 5;
          };
          const double millimetres = millimetresOfSpaceUnit(bytes, swapped, at);
          double voxel[3];
          for (std::size_t i = 0; i < 3; ++i)
            voxel[i] = std::abs(number(at.pixdim, 1 + i));
          Affine sform{};
          for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t c = 0; c < 4; ++c)
              sform[r][c] = number(at.srow, 4 * r + c);
          Affine quaternion{};
          {
            const double x = number(at.quaternion, 0), y = number(at.quaternion, 1), z = number(at.quaternion, 2);
            const double w = std::sqrt(std::max(0.0, 1.0 - (x * x + y * y + z * z)));
            const double norm = w * w + x * x + y * y + z * z;
            double rotation[3][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
            if (norm >= std::numeric_limits<double>::epsilon())
            {
              const double s = 2.0 / norm;
              const double X = x * s, Y = y * s, Z = z * s;
              const double wX = w * X, wY = w * Y, wZ = w * Z, xX = x * X, xY = x * Y, xZ = x * Z, yY = y * Y,
                           yZ = y * Z, zZ = z * Z;
              const double r[3][3] = { { 1.0 - (yY + zZ), xY - wZ, xZ + wY },
                                       { xY + wZ, 1.0 - (xX + zZ), yZ - wX },
                                       { xZ - wY, yZ + wX, 1.0 - (xX + yY) } };
              std::memcpy(rotation, r, sizeof(rotation));
            }
            // qfac: pixdim[0] of -1 mirrors the third axis (another value
            // is taken as 1).
            const double zooms[3] = { voxel[0], voxel[1], number(at.pixdim, 0) == -1.0 ? -voxel[2] : voxel[2] };
            for (std::size_t r = 0; r < 3; ++r)
            {
              for (std::size_t c = 0; c < 3; ++c)
                quaternion[r][c] = rotation[r][c] * zooms[c];
              quaternion[r][3] = number(at.qoffset, r);
            }
          }
          // The same affine to the numbers' precision (float's 24 bits in
          // NIfTI-1): the axes relative to the longest voxel size, the
          // origin relative to its largest coordinate or that size.
          const auto sameAffine = [&]() {
            double axes = 0.0;
            double origin = 0.0;
            for (const auto& row : sform)
            {
              for (std::size_t c = 0; c < 3; ++c)
                axes = std::max(axes, std::abs(row[c]));
              origin = std::max(origin, std::abs(row[3]));
            }
            for (std::size_t r = 0; r < 3; ++r)
              for (std::size_t c = 0; c < 4; ++c)
                if (!(std::abs(sform[r][c] - quaternion[r][c]) <= 1.0e-5 * (c < 3 ? axes : std::max(axes, origin))))
                  return false;
            return true;
          };
          const char* source = "voxel sizes (pixdim)";
          if (code(at.sformCode) && !(code(at.qformCode) && sameAffine()))
          {
            std::memcpy(affine, sform, sizeof(Affine));
            source = "sform (srow_x..srow_z)";
          }
          else if (code(at.qformCode))
          {
            std::memcpy(affine, quaternion, sizeof(Affine));
            source = quaternionSource;
          }
          else
          {
            const std::int64_t axes = whole(at.dim, 0);
            for (std::size_t r = 0; r < 3; ++r)
            {
              const bool present = static_cast<std::int64_t>(r) < axes;
              const double size = present ? static_cast<double>(whole(at.dim, 1 + r)) : 1.0;
              const double zoom = (present ? voxel[r] : 1.0) * (r == 0 ? -1.0 : 1.0);
              for (std::size_t c = 0; c < 3; ++c)
                affine[r][c] = r == c ? zoom : 0.0;
              affine[r][3] = -(size - 1.0) / 2.0 * zoom;
            }
          }
          for (auto& row : affine)
            for (double& element : row)
              element *= millimetres;
          return source;
        }

        // The geometry of a NIfTI-1 header by the rule of NIfTI-2 ones:
        // ITK 5.2's reader takes the quaternion before a disagreeing sform,
        // puts the voxels of a header without either at 0 unmirrored,
        // scales the voxel sizes, but not the origin, by the unit of space,
        // and takes a negative voxel size (pixdim) for a spacing, where
        // nibabel takes its size. Its reading of a quaternion in millimetres
        // of positive voxel sizes is the rule's (and what files written by
        // ITK read back as): unless always, it stays.
        void setNifti1Geometry(itk::ImageIOBase& imageIO, const std::array<char, 540>& bytes, bool swapped,
                               bool always)
        {
          double affine[3][4];
          const char* const source = niftiAffine(bytes, swapped, nifti1Fields, affine);
          bool negativeVoxel = false;
          for (std::size_t i = 1; i <= 3; ++i)
            negativeVoxel = negativeVoxel || readField<float>(bytes, nifti1Fields.pixdim + 4 * i, swapped) < 0.0f;
          if (always || negativeVoxel || source != quaternionSource ||
              millimetresOfSpaceUnit(bytes, swapped, nifti1Fields) != 1.0)
            setGeometryFromAffine(imageIO, affine, source);
        }

        // The header of the file as parseNiftiHeader reads it, with its bytes.
        bool readFileHeader(const std::string& filePath, std::array<char, 540>& bytes, NiftiHeader& header)
        {
          bool single = false;
          const std::string headerPath = niftiHeaderPath(filePath, single);
          return parseNiftiHeader(bytes, readHeaderStart(headerPath, bytes), header);
        }
      } // namespace

      bool nifti2File(const std::string& filePath)
      {
        std::array<char, 540> bytes{};
        NiftiHeader header;
        return readFileHeader(filePath, bytes, header) && header.size == 540;
      }

      void readNifti2Information(const std::string& filePath, itk::ImageIOBase& imageIO)
      {
        checkNiftiHeader(filePath);
        std::array<char, 540> bytes{};
        NiftiHeader header;
        if (!readFileHeader(filePath, bytes, header) || header.size != 540)
          refuse("Its NIfTI-2 header cannot be read.");
        const itk::IOComponentEnum stored = storedComponentType(header.datatype);
        if (stored == itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE)
          refuse("Its NIfTI-2 data type " + std::to_string(header.datatype) +
                 " is not one this reader reads (whole numbers and floating point values of one component).");
        const auto axes = static_cast<unsigned int>(readField<std::int64_t>(bytes, 16, header.swapped));
        imageIO.SetNumberOfDimensions(axes);
        for (unsigned int i = 0; i < axes; ++i)
        {
          imageIO.SetDimensions(i, static_cast<itk::SizeValueType>(
                                     readField<std::int64_t>(bytes, 24 + 8 * static_cast<std::size_t>(i), header.swapped)));
          imageIO.SetSpacing(i, readField<double>(bytes, 112 + 8 * static_cast<std::size_t>(i), header.swapped));
          imageIO.SetOrigin(i, 0.0);
          std::vector<double> axis(axes, 0.0);
          axis[i] = 1.0;
          imageIO.SetDirection(i, axis);
        }
        double affine[3][4];
        const char* const source = niftiAffine(bytes, header.swapped, nifti2Fields, affine);
        setGeometryFromAffine(imageIO, affine, source);
        if (axes >= 4)
          imageIO.SetOrigin(3, header.timeOffset);
        imageIO.SetPixelType(itk::IOPixelEnum::SCALAR);
        imageIO.SetNumberOfComponents(1);
        imageIO.SetComponentType(rescaled(header) ? rescaledType(header) : stored);
      }

      namespace
      {
        // The geometry of an Analyze 7.5 pair as nibabel (SPM99's rule)
        // gives it, where ITK 5.2's reader puts voxel 0 at the origin with
        // unmirrored axes: SPM's matrix file beside the pair, else the
        // voxel sizes (x mirrored) about SPM's originator (the 1-based voxel
        // of the origin, five 16-bit numbers at byte 253) where it is set
        // and within twice the image, else about the image's centre.
        void setAnalyzeGeometry(itk::ImageIOBase& imageIO, const std::string& filePath,
                                const std::array<char, 540>& bytes, bool swapped)
        {
          bool single = false;
          const std::string headerPath = niftiHeaderPath(filePath, single);
          // nibabel looks for the matrix of a compressed pair in a
          // compressed file ("name.mat.gz") only.
          const bool compressed = lowerExtension(headerPath) == ".gz";
          const std::string matPath =
            compressed ? withoutLastExtension(withoutLastExtension(headerPath)) + ".mat.gz"
                       : withoutLastExtension(headerPath) + ".mat";
          Affine affine{};
          if (spmMatAffine(matPath, affine))
            return setGeometryFromAffine(imageIO, affine, compressed ? "SPM matrix (.mat.gz)" : "SPM matrix (.mat)");
          const std::int16_t axes = readField<std::int16_t>(bytes, 40, swapped);
          double size[3], zoom[3], origin[3];
          bool originSet = false;
          bool originWithin = true;
          for (std::size_t r = 0; r < 3; ++r)
          {
            const bool present = static_cast<std::int16_t>(r) < axes;
            size[r] = present ? readField<std::int16_t>(bytes, 42 + 2 * r, swapped) : 1.0;
            // niftilib (ITK's reader) takes a voxel size of 0 as 1, nibabel
            // a negative one as its size.
            const double stored = present ? std::abs(readField<float>(bytes, 80 + 4 * r, swapped)) : 1.0;
            zoom[r] = (stored == 0.0 || !std::isfinite(stored) ? 1.0 : stored) * (r == 0 ? -1.0 : 1.0);
            origin[r] = readField<std::int16_t>(bytes, 253 + 2 * r, swapped);
            originSet = originSet || origin[r] != 0.0;
            originWithin = originWithin && origin[r] > -size[r] && origin[r] < 2.0 * size[r];
          }
          for (std::size_t r = 0; r < 3; ++r)
          {
            const double centre = originSet && originWithin ? origin[r] - 1.0 : (size[r] - 1.0) / 2.0;
            for (std::size_t c = 0; c < 3; ++c)
              affine[r][c] = r == c ? zoom[r] : 0.0;
            affine[r][3] = -centre * zoom[r];
          }
          setGeometryFromAffine(imageIO, affine,
                                originSet && originWithin ? "SPM originator" : "voxel sizes (pixdim)");
        }
      } // namespace

      void niftiReadInformation(itk::ImageIOBase& imageIO, const std::string& filePath)
      {
        if (std::string(imageIO.GetNameOfClass()) != "NiftiImageIO")
          return;
        std::array<char, 540> bytes{};
        NiftiHeader header;
        if (!readFileHeader(filePath, bytes, header))
          return;
        // ITK 5.2's reader starts the time axis at 0 whatever toffset says.
        if (header.nifti && imageIO.GetNumberOfDimensions() >= 4 && std::isfinite(header.timeOffset))
          imageIO.SetOrigin(3, header.timeOffset);
        if (header.nifti && header.size == 348)
          setNifti1Geometry(imageIO, bytes, header.swapped, false);
        if (!header.nifti && header.size == 348)
          setAnalyzeGeometry(imageIO, filePath, bytes, header.swapped);
        // ITK's reader gives an Analyze file's stored values, without SPM's
        // scale factor, and a complex file's without its scaling (nifti1.h:
        // of the real and the imaginary part alike; so for SPM's scale
        // factor of a complex Analyze pair).
        if (!header.nifti && rescaled(header) && imageIO.GetNumberOfComponents() == 1 &&
            storedComponentType(header.datatype) != itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE)
          imageIO.SetComponentType(rescaledType(header));
        // ITK's reader gives a scaled NIfTI-1 file's values as float, even
        // where slope and intercept take them beyond float's range (inf),
        // and leaves out a scaling within the double epsilon of none (an
        // intercept of 1e-41 beside a slope of 1): the stored type.
        const itk::IOComponentEnum given = imageIO.GetComponentType();
        if (header.nifti && rescaled(header) && imageIO.GetNumberOfComponents() == 1 &&
            storedComponentType(header.datatype) != itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE &&
            (rescaledType(header) == itk::IOComponentEnum::DOUBLE ||
             (given != itk::IOComponentEnum::FLOAT && given != itk::IOComponentEnum::DOUBLE)))
          imageIO.SetComponentType(rescaledType(header));
        if (rescaled(header) && imageIO.GetNumberOfComponents() == 2 &&
            complexPartType(header.datatype) != itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE)
          imageIO.SetComponentType(rescaledType(header));
      }

      bool niftiDirectData(const itk::ImageIOBase& imageIO, const std::string& filePath, DirectData& direct)
      {
        if (std::string(imageIO.GetNameOfClass()) != "NiftiImageIO" || imageIO.GetNumberOfComponents() > 2)
          return false;
        const NiftiData data = niftiData(filePath);
        // A complex NIfTI file or Analyze pair, its parts as two components:
        // scaled or not, for ITK 5.2's reader turns a NaN part into 0.
        const bool complexParts = data.found && imageIO.GetNumberOfComponents() == 2 &&
                                  complexPartType(data.header.datatype) != itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE;
        if (imageIO.GetNumberOfComponents() != 1 && !complexParts)
          return false;
        const itk::IOComponentEnum stored =
          complexParts ? complexPartType(data.header.datatype) : storedComponentType(data.header.datatype);
        // Analyze files where SPM's scale factor rescales them (ITK's
        // reader leaves it out) and of floating point values (niftilib
        // turns an Analyze file's NaN into 0).
        const bool scaled = data.found && rescaled(data.header);
        const bool floatStored = stored == itk::IOComponentEnum::FLOAT || stored == itk::IOComponentEnum::DOUBLE;
        if (!data.found || (!data.header.nifti && !scaled && !floatStored) ||
            stored == itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE)
          return false;
        const itk::IOComponentEnum image = imageIO.GetComponentType();
        // The image's type is ITK's choice: the stored one, or a float type
        // for rescaled values (and for a file whose intercept ITK adds
        // although its slope means no scaling: there the stored values).
        const bool floatImage = image == itk::IOComponentEnum::FLOAT || image == itk::IOComponentEnum::DOUBLE;
        direct.rescaled = scaled || image != stored;
        if (direct.rescaled && !floatImage)
          return false;
        direct.path = data.path;
        direct.offset = data.offset;
        direct.compressed = data.compressed;
        direct.skip = decodedOffset(data);
        direct.swapBytes = data.header.swapped;
        direct.storedType = stored;
        direct.storedSize = storedComponentBytes(data.header.datatype);
        direct.slope = scaled ? data.header.slope : 1.0;
        direct.intercept = scaled && std::isfinite(data.header.intercept) ? data.header.intercept : 0.0;
        return true;
      }

      void checkNiftiHeader(const std::string& filePath)
      {
        bool single = false;
        const std::string headerPath = niftiHeaderPath(filePath, single);
        std::array<char, 540> bytes{};
        const std::size_t count = readHeaderStart(headerPath, bytes);
        if (count < 348)
        {
          if (!itksys::SystemTools::FileExists(headerPath, true))
            return; // the reader names a missing header itself
          refuse("Its NIfTI/Analyze header holds " + std::to_string(count) +
                 " bytes, fewer than the 348 bytes of a header.");
        }
        if (readField<std::int32_t>(bytes, 0, false) == 540 || readField<std::int32_t>(bytes, 0, true) == 540)
          return checkNifti2Header(bytes, count, single);
        // The byte order: the one in which sizeof_hdr is 348, else (a
        // damaged size) the one in which dim[0] is an axis count, as
        // niftilib decides it. niftilib reads such a header all the same, so
        // the value rules below run whatever sizeof_hdr and the magic say.
        const std::int32_t nativeSize = readField<std::int32_t>(bytes, 0, false);
        bool swapped = false;
        if (nativeSize != 348 && readField<std::int32_t>(bytes, 0, true) == 348)
          swapped = true;
        else if (nativeSize != 348)
        {
          const std::int16_t axesNative = readField<std::int16_t>(bytes, 40, false);
          swapped = !(axesNative >= 1 && axesNative <= 7);
        }
        const std::int32_t headerSize = readField<std::int32_t>(bytes, 0, swapped);
        // niftilib takes the file as NIfTI (its qform and sform, its
        // scaling) where the magic is "n", "+" or "i", a version digit and a
        // NUL, whatever the version.
        const bool niftiLike = bytes[344] == 'n' && (bytes[345] == '+' || bytes[345] == 'i') && bytes[346] >= '1' &&
                               bytes[346] <= '9' && bytes[347] == '\0';
        const auto checkFloats = [&](std::size_t at, int first, int end, const char* field) {
          for (int i = first; i < end; ++i)
          {
            const float value = readField<float>(bytes, at + 4 * static_cast<std::size_t>(i), swapped);
            if (!(std::abs(value) <= largestMillimetres))
              refuse(std::string("Its header field ") + field + "[" + std::to_string(i) + "] is " +
                     numberText(value) + ", not a finite number of a scanner's range.");
          }
        };
        // The voxel sizes of the axes the file has (dim[0] of them).
        const int axes = readField<std::int16_t>(bytes, 40, swapped);
        checkFloats(76, 1, 1 + std::clamp(axes, 0, 7), "pixdim");
        if (niftiLike)
        {
          // The quaternion and the affine where their codes say they are used.
          if (readField<std::int16_t>(bytes, 252, swapped) > 0)
          {
            checkFloats(256, 0, 6, "quatern_b..qoffset_z");
            // nibabel refuses a quaternion longer than 1 beyond the
            // rounding of its float numbers where it gives the geometry
            // (no sform code).
            double length = 0.0;
            for (std::size_t i = 0; i < 3; ++i)
              length += std::pow(static_cast<double>(readField<float>(bytes, 256 + 4 * i, swapped)), 2);
            if (readField<std::int16_t>(bytes, 254, swapped) <= 0 &&
                1.0 - length < -3.0 * std::numeric_limits<float>::epsilon())
              refuse("Its quaternion (quatern_b..quatern_d) is longer than 1: it is no rotation.");
          }
          if (readField<std::int16_t>(bytes, 254, swapped) > 0)
            checkFloats(280, 0, 12, "srow_x..srow_z");
        }
        if (headerSize != 348)
          refuse("Its header size (sizeof_hdr) is " + std::to_string(headerSize) +
                 ", not the 348 bytes of a NIfTI-1 or Analyze header (nor the 540 of a NIfTI-2 one).");
        const std::string magic = printableMagic(bytes);
        if (single && !(niftiLike && bytes[345] == '+' && bytes[346] == '1'))
          refuse("Its magic is " + magic + ", not \"n+1\": a single .nii file is NIfTI-1 (Analyze has no "
                 "single-file form).");
        if (!single && niftiLike && !(bytes[345] == 'i' && bytes[346] == '1'))
          refuse("Its magic is " + magic + ", which is not the \"ni1\" of a NIfTI-1 pair's header.");
        checkAxisSizes(axes, [&](int i) {
          return readField<std::int16_t>(bytes, 40 + 2 * static_cast<std::size_t>(i), swapped);
        });
        if (!niftiLike)
        {
          // Analyze keeps text where NIfTI keeps its transforms; its data
          // types are fewer than NIfTI's (nibabel refuses the others).
          const int datatype = readField<std::int16_t>(bytes, 70, swapped);
          switch (datatype)
          {
            case 2: case 4: case 8: case 16: case 32: case 64: case 128:
              return;
            default:
              refuse("Its Analyze data type " + std::to_string(datatype) +
                     " is not one of Analyze 7.5's (2 uint8, 4 int16, 8 int32, 16 float32, 32 complex64, 64 "
                     "float64, 128 RGB)" +
                     (storedComponentBytes(datatype) != 0 ? ": it is a NIfTI data type, of a header without NIfTI's "
                                                            "magic." : "."));
          }
        }
        // A slope that scales (NIfTI-1: any other than 0) but that ITK's
        // reader takes for none, being below double's epsilon: the values
        // would differ by reader.
        const float slope = readField<float>(bytes, 112, swapped);
        const float intercept = readField<float>(bytes, 116, swapped);
        const bool scales = std::isfinite(slope) && slope != 0.0f;
        if (scales && std::abs(slope) <= std::numeric_limits<double>::epsilon())
          refuse("Its scl_slope " + numberText(slope) + " is too small to scale its values by.");
        // niftilib turns an intercept that is no number into 0; nibabel
        // refuses it beside a slope that scales.
        if (scales && !std::isfinite(intercept))
          refuse("Its scl_inter is " + numberText(intercept) + " beside the scl_slope " + numberText(slope) +
                 ": the values it scales would be no numbers.");
        // A single file keeps its data behind the header and its extension
        // flag (nifti1.h: vox_offset at least 352); niftilib, ITK and nibabel
        // read a smaller offset each from another place.
        const float offset = readField<float>(bytes, 108, swapped);
        if (single && !(offset >= 352.0f))
          refuse("Its data offset (vox_offset " + numberText(offset) +
                 ") lies within its header: a single NIfTI-1 file keeps its data from byte 352 on.");
      }

      bool niftiReadOrientation(itk::ImageIOBase& imageIO, const std::string& filePath, const std::string& failure)
      {
        // ITK 5.2 refuses an sform whose axes, divided by pixdim, are not
        // orthonormal within its tolerance; an sform of float32 numbers is
        // at best orthonormal to float's precision, and its axes' lengths are
        // the voxel sizes whatever pixdim says (nibabel reads the affine
        // so). The later ITK versions take such an sform orthonormalised
        // within a tolerance; a sheared one is refused.
        if (std::string(imageIO.GetNameOfClass()) != "NiftiImageIO" ||
            failure.find("orthonormal direction cosines") == std::string::npos)
          return false;
        std::array<char, 540> bytes{};
        NiftiHeader header;
        if (!readFileHeader(filePath, bytes, header) || header.size != 348 || !header.nifti ||
            readField<std::int16_t>(bytes, 254, header.swapped) <= 0)
          return false;
        setNifti1Geometry(imageIO, bytes, header.swapped, true);
        return true;
      }

      bool niftiTimeUnit(const itk::ImageIOBase& imageIO, const std::string& filePath, TimeUnit& unit)
      {
        if (std::string(imageIO.GetNameOfClass()) != "NiftiImageIO")
          return false;
        const NiftiData data = niftiData(filePath);
        const bool timeAxis = imageIO.GetNumberOfDimensions() >= 4 && imageIO.GetDimensions(3) >= 2;
        // The codes of xyzt_units for time (NIFTI_UNITS_SEC, _MSEC, _USEC);
        // an unknown unit is taken as seconds, the unit NIfTI's writers
        // (dcm2niix, FSL, nibabel's users by its documentation) give times
        // in. Hz, ppm and rad/s name a spectral axis, not time.
        switch (data.header.timeUnits)
        {
          case 0:
            unit = { 1000.0, timeAxis, "seconds" };
            return true;
          case 8: unit = { 1000.0, false, "seconds" }; return true;
          case 16: unit = { 1.0, false, "milliseconds" }; return true;
          case 24: unit = { 0.001, false, "microseconds" }; return true;
          default: break;
        }
        if (!timeAxis)
        {
          unit = { 1000.0, false, "seconds" }; // no time axis to measure
          return true;
        }
        const char* const name = data.header.timeUnits == 32 ? "Hz" : data.header.timeUnits == 40 ? "ppm" : "rad/s";
        refuse(std::string("Its fourth axis is measured in ") + name +
               " (xyzt_units), not in time: it cannot be read as time steps.");
      }

      bool checkNiftiData(const itk::ImageIOBase& imageIO, const std::string& filePath, bool decodedByCaller)
      {
        if (std::string(imageIO.GetNameOfClass()) != "NiftiImageIO")
          return false;
        const NiftiData data = niftiData(filePath);
        if (!data.found)
          return true;
        // The bytes as stored: a scaled file's components take the size of
        // their stored type, not of the float ITK's reader turns them into.
        const std::size_t storedBytes = storedComponentBytes(data.header.datatype);
        const std::uint64_t needed = storedBytes != 0
                                       ? static_cast<std::uint64_t>(imageIO.GetImageSizeInComponents()) * storedBytes
                                       : static_cast<std::uint64_t>(imageIO.GetImageSizeInBytes());
        if (data.compressed)
        {
          const std::uint64_t before = decodedOffset(data);
          checkDecodedSizeBound(static_cast<double>(needed + before), 0.0, fileLength(data.path), Encoding::Zlib);
          DirectData direct;
          if (!(decodedByCaller && niftiDirectData(imageIO, filePath, direct)))
            checkCompressedStream(filePath, data.path, 0, needed + before);
          return true;
        }
        checkRawBytesPresent(filePath, data.path, data.offset, needed);
        return true;
      }
    } // namespace rules
  }   // namespace imagefile
} // namespace crg
