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
        // What a NIfTI or Analyze header says about its data.
        struct NiftiHeader
        {
          double offset = 0.0;
          int datatype = 0;
          double slope = 0.0;
          double intercept = 0.0;
          // The time unit code of xyzt_units (NIfTI only; 0 unknown).
          int timeUnits = 0;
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
            const bool nifti = bytes[344] == 'n' && (bytes[345] == '+' || bytes[345] == 'i') && bytes[346] == '1';
            header.nifti = nifti;
            header.singleMagic = nifti && bytes[345] == '+';
            header.offset = readField<float>(bytes, 108, swapped);
            header.timeUnits = nifti ? static_cast<unsigned char>(bytes[123]) & 0x38 : 0;
            header.datatype = readField<std::int16_t>(bytes, 70, swapped);
            header.slope = nifti ? readField<float>(bytes, 112, swapped) : 0.0;
            header.intercept = nifti ? readField<float>(bytes, 116, swapped) : 0.0;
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
      } // namespace

      bool niftiDirectData(const itk::ImageIOBase& imageIO, const std::string& filePath, DirectData& direct)
      {
        if (std::string(imageIO.GetNameOfClass()) != "NiftiImageIO" || imageIO.GetNumberOfComponents() != 1)
          return false;
        const NiftiData data = niftiData(filePath);
        const itk::IOComponentEnum stored = storedComponentType(data.header.datatype);
        if (!data.found || !data.header.nifti || stored == itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE)
          return false;
        const bool scaled = rescaled(data.header);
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
        // Millimetres no scanner reaches, and below the float range that
        // products of three such numbers (a determinant) still fit in.
        constexpr double largest = 1.0e12;
        const auto checkFloats = [&](std::size_t at, int first, int end, const char* field) {
          for (int i = first; i < end; ++i)
          {
            const float value = readField<float>(bytes, at + 4 * static_cast<std::size_t>(i), swapped);
            if (!(std::abs(value) <= largest))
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
            checkFloats(256, 0, 6, "quatern_b..qoffset_z");
          if (readField<std::int16_t>(bytes, 254, swapped) > 0)
            checkFloats(280, 0, 12, "srow_x..srow_z");
        }
        if (headerSize != 348)
          refuse("Its header size (sizeof_hdr) is " + std::to_string(headerSize) +
                 (headerSize == 540 ? " (NIfTI-2, which this reader does not read)" : "") +
                 ", not the 348 bytes of a NIfTI-1 or Analyze header.");
        const std::string magic = printableMagic(bytes);
        if (single && !(niftiLike && bytes[345] == '+' && bytes[346] == '1'))
          refuse("Its magic is " + magic + ", not \"n+1\": a single .nii file is NIfTI-1 (Analyze has no "
                 "single-file form).");
        if (!single && niftiLike && !(bytes[345] == 'i' && bytes[346] == '1'))
          refuse("Its magic is " + magic + ", which is not the \"ni1\" of a NIfTI-1 pair's header.");
        // The sizes of the axes: dim[0] of them, each at least 1; a size
        // beyond dim[0] other than 0 or 1 would be data the reader leaves out.
        if (axes < 1 || axes > 7)
          refuse("Its number of axes (dim[0]) is " + std::to_string(axes) + ", not 1 to 7.");
        for (int i = 1; i <= 7; ++i)
        {
          const std::int16_t size = readField<std::int16_t>(bytes, 40 + 2 * static_cast<std::size_t>(i), swapped);
          if (i <= axes && size < 1)
            refuse("Its size dim[" + std::to_string(i) + "] is " + std::to_string(size) +
                   ": an axis holds at least one voxel.");
          if (i > axes && size > 1)
            refuse("Its size dim[" + std::to_string(i) + "] is " + std::to_string(size) + ", beyond its " +
                   std::to_string(axes) + " axes (dim[0]).");
        }
        if (!niftiLike)
          return; // Analyze keeps text where NIfTI keeps its transforms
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
        bool single = false;
        const std::string headerPath = niftiHeaderPath(filePath, single);
        std::array<char, 540> bytes{};
        NiftiHeader header;
        if (!parseNiftiHeader(bytes, readHeaderStart(headerPath, bytes), header) || header.size != 348 ||
            readField<std::int16_t>(bytes, 254, header.swapped) <= 0)
          return false;
        double affine[3][4];
        for (std::size_t r = 0; r < 3; ++r)
          for (std::size_t c = 0; c < 4; ++c)
            affine[r][c] = readField<float>(bytes, 280 + 16 * r + 4 * c, header.swapped);
        // The axes' lengths and directions.
        double direction[3][3];
        double length[3];
        for (std::size_t c = 0; c < 3; ++c)
        {
          length[c] = std::sqrt(affine[0][c] * affine[0][c] + affine[1][c] * affine[1][c] + affine[2][c] * affine[2][c]);
          if (!(length[c] > 0.0))
            refuse("Its sform (srow_x..srow_z) gives axis " + std::to_string(c) + " no length.");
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
          refuse("Its sform (srow_x..srow_z) is sheared: its axes are " +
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
            refuse("Its sform (srow_x..srow_z) has axes that span no volume.");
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
