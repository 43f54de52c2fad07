// NRRD: the image data in every encoding ITK's reader takes (raw, gzip,
// ascii/text/txt, hex), in the header's file, a detached file, a list of files
// or a file-name pattern, against what the header claims.

#include "crgImageFileCheckRules.h"

#include "itksys/SystemTools.hxx"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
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
        // A NRRD header is short; reading stops here at the latest.
        constexpr std::uint64_t maximumHeaderBytes = 1u << 20;
        // At most this many data files of a list or pattern are looked at.
        constexpr std::size_t maximumDataFiles = 65536;

        struct NrrdHeader
        {
          std::map<std::string, std::string> fields;
          // Bytes of the header, up to and with its blank line.
          std::uint64_t bytes = 0;
          bool ended = false;
          // The names after "data file: LIST".
          std::vector<std::string> listed;
        };

        bool readNrrdHeader(const std::string& filePath, NrrdHeader& header)
        {
          std::ifstream file(filePath, std::ios::in | std::ios::binary);
          char magic[4] = {};
          file.read(magic, 4);
          if (file.gcount() != 4 || std::string(magic, 4) != "NRRD")
            return false; // not a NRRD header (and no line of it to read)
          file.seekg(0);
          std::string line;
          if (!std::getline(file, line))
            return false;
          header.bytes = line.size() + 1;
          bool list = false;
          while (header.bytes < maximumHeaderBytes && std::getline(file, line))
          {
            header.bytes += line.size() + (file.eof() ? 0 : 1);
            if (!line.empty() && line.back() == '\r')
              line.pop_back();
            if (list)
            {
              // A list of data files ends the header: one name a line.
              if (!trimmed(line).empty() && header.listed.size() < maximumDataFiles)
                header.listed.push_back(trimmed(line));
              continue;
            }
            if (line.empty())
            {
              header.ended = true;
              break;
            }
            const std::string::size_type separator = line.find(": ");
            if (line[0] == '#' || separator == std::string::npos)
              continue; // comments and key/value pairs
            std::string key = line.substr(0, separator);
            key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
            header.fields[key] = trimmed(line.substr(separator + 2));
            list = key == "datafile" && header.fields[key].rfind("LIST", 0) == 0;
          }
          return true;
        }

        // The data files a "data file" field names: one, a list, or a pattern
        // "format first last step [subdim]"; none for data in the header's
        // file.
        std::vector<std::string> nrrdDataFiles(const NrrdHeader& header, const std::string& filePath)
        {
          const auto found = header.fields.find("datafile");
          if (found == header.fields.end() || found->second.empty())
            return {};
          const std::string& dataFile = found->second;
          std::vector<std::string> names;
          if (dataFile.rfind("LIST", 0) == 0)
          {
            names = header.listed;
          }
          else if (dataFile.find('%') != std::string::npos)
          {
            std::istringstream words(dataFile);
            std::string format;
            long long first = 0;
            long long last = 0;
            long long step = 0;
            if (!(words >> format >> first >> last >> step) || step == 0 ||
                std::count(format.begin(), format.end(), '%') != 1)
              refuse("The NRRD data file pattern \"" + dataFile + "\" is not a valid file pattern.");
            std::vector<char> name(format.size() + 32);
            for (long long number = first; (step > 0 ? number <= last : number >= last) && names.size() < maximumDataFiles;
                 number += step)
            {
              std::snprintf(name.data(), name.size(), format.c_str(), static_cast<int>(number));
              names.emplace_back(name.data());
            }
          }
          else
          {
            names.push_back(dataFile);
          }
          for (std::string& name : names)
            name = resolvedDataPath(name, filePath);
          return names;
        }

        // Refuses hexadecimal data from offset on with fewer than digits digits.
        void checkHexDigitsPresent(const std::string& filePath, const std::string& dataPath, std::uint64_t offset,
                                   std::uint64_t digits)
        {
          const std::uint64_t found =
            scanData(dataPath, offset, digits, [](const char* block, std::size_t size, std::uint64_t& counted) {
              counted += static_cast<std::uint64_t>(std::count_if(
                block, block + size, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }));
            });
          if (found < digits)
          {
            std::ostringstream problem;
            problem << "The header claims " << digits / 2 << " bytes of hexadecimal image data, the file"
                    << inDataFile(filePath, dataPath) << " holds " << found / 2 << ".";
            refuse(problem.str());
          }
        }

        Encoding nrrdEncoding(const std::string& encoding)
        {
          if (encoding == "raw")
            return Encoding::Raw;
          if (encoding == "gzip" || encoding == "gz")
            return Encoding::Zlib;
          if (encoding == "ascii" || encoding == "text" || encoding == "txt")
            return Encoding::Text;
          if (encoding == "hex")
            return Encoding::Hex;
          // bzip2 and any other: ITK's NRRD reader reads the header, allocates
          // the image and only then finds it cannot decode the data.
          refuse("The NRRD encoding \"" + encoding + "\" is not supported.");
        }

        // One data file (or the header's own) and where its data begins.
        struct NrrdData
        {
          std::string path;
          std::uint64_t offset = 0;
          bool atEnd = false;
          std::uint64_t decodedSkip = 0;
        };

        std::vector<NrrdData> nrrdDataPieces(const NrrdHeader& header, const std::string& filePath,
                                             Encoding encoding)
        {
          long lineSkip = 0;
          long long byteSkip = 0;
          const auto field = [&header](const char* key) {
            const auto found = header.fields.find(key);
            return found == header.fields.end() ? std::string() : found->second;
          };
          std::istringstream(field("lineskip")) >> lineSkip;
          std::istringstream(field("byteskip")) >> byteSkip;
          if (lineSkip < 0 || byteSkip < -1)
            refuse("The NRRD line skip or byte skip is negative.");
          std::vector<NrrdData> pieces;
          const std::vector<std::string> files = nrrdDataFiles(header, filePath);
          if (files.empty())
          {
            if (!header.ended)
              refuse("The NRRD header does not end before the end of the file.");
            pieces.push_back({ filePath, header.bytes });
          }
          for (const std::string& path : files)
          {
            if (!itksys::SystemTools::FileExists(path, true))
              refuse("The NRRD data file \"" + itksys::SystemTools::GetFilenameName(path) + "\" does not exist.");
            pieces.push_back({ path, 0 });
          }
          for (NrrdData& piece : pieces)
          {
            piece.offset = skipLines(piece.path, piece.offset, lineSkip);
            if (encoding == Encoding::Zlib)
              piece.decodedSkip = byteSkip > 0 ? static_cast<std::uint64_t>(byteSkip) : 0; // counts decoded bytes
            else if (byteSkip == -1)
              piece.atEnd = true;
            else
              piece.offset += static_cast<std::uint64_t>(byteSkip);
          }
          return pieces;
        }
      } // namespace

      namespace
      {
        // Where the components of a pixel lie when ITK's reader takes them
        // from an axis of its own (the one axis of a kind that is no domain,
        // space or time: "list", "vector", a colour...), which it moves to
        // the front: one plane of values per component, planes of
        // data.planeValues values (0 where the axis is the first already).
        // False for a layout that ITK's reader does not take so.
        bool nrrdComponentPlanes(const NrrdHeader& header, const itk::ImageIOBase& imageIO, DirectData& data)
        {
          const auto kinds = header.fields.find("kinds");
          const auto sizes = header.fields.find("sizes");
          if (kinds == header.fields.end() || sizes == header.fields.end())
            return false;
          std::istringstream kindWords(itksys::SystemTools::LowerCase(kinds->second));
          std::istringstream sizeWords(sizes->second);
          std::uint64_t before = 1;
          std::uint64_t plane = 0;
          int rangeAxes = 0;
          std::string kind;
          for (unsigned long long size = 0; kindWords >> kind && sizeWords >> size;)
          {
            const bool domain = kind == "domain" || kind == "space" || kind == "time" || kind == "none" ||
                                kind == "???" || kind == "unknown";
            if (!domain)
            {
              ++rangeAxes;
              if (size != imageIO.GetNumberOfComponents())
                return false;
              plane = before;
            }
            before *= size;
          }
          if (rangeAxes != 1 || before != imageIO.GetImageSizeInComponents())
            return false;
          data.planeValues = plane == 1 ? 0 : plane;
          return true;
        }
      } // namespace

      bool nrrdDirectData(const itk::ImageIOBase& imageIO, const std::string& filePath, DirectData& data)
      {
        NrrdHeader header;
        if (std::string(imageIO.GetNameOfClass()) != "NrrdImageIO" || !readNrrdHeader(filePath, header))
          return false;
        const auto encoding = header.fields.find("encoding");
        const std::string name = encoding == header.fields.end() ? "" : itksys::SystemTools::LowerCase(encoding->second);
        if ((name != "gzip" && name != "gz") ||
            (imageIO.GetNumberOfComponents() != 1 && !nrrdComponentPlanes(header, imageIO, data)))
          return false;
        const std::vector<NrrdData> pieces = nrrdDataPieces(header, filePath, Encoding::Zlib);
        if (pieces.size() != 1)
          return false;
        const auto endian = header.fields.find("endian");
        const bool bigEndian = endian != header.fields.end() && endian->second == "big";
        data.path = pieces.front().path;
        data.offset = pieces.front().offset;
        data.compressed = true;
        data.skip = pieces.front().decodedSkip;
        data.swapBytes = swapsBytes(bigEndian, imageIO.GetComponentSize());
        data.storedType = imageIO.GetComponentType();
        data.storedSize = imageIO.GetComponentSize();
        return true;
      }

      bool checkNrrdData(const itk::ImageIOBase& imageIO, const std::string& filePath, bool decodedByCaller)
      {
        NrrdHeader header;
        if (std::string(imageIO.GetNameOfClass()) != "NrrdImageIO" || !readNrrdHeader(filePath, header))
          return false;
        const Encoding encoding = nrrdEncoding(itksys::SystemTools::LowerCase(header.fields["encoding"]));
        const std::vector<NrrdData> pieces = nrrdDataPieces(header, filePath, encoding);
        // The data is split evenly over the files.
        const std::uint64_t bytes = static_cast<std::uint64_t>(imageIO.GetImageSizeInBytes()) / pieces.size();
        const std::uint64_t values = static_cast<std::uint64_t>(imageIO.GetImageSizeInComponents()) / pieces.size();
        for (const NrrdData& piece : pieces)
        {
          const std::uint64_t length = fileLength(piece.path);
          const std::uint64_t present = piece.atEnd ? length : (length > piece.offset ? length - piece.offset : 0);
          try
          {
            // Raw data is measured exactly below.
            if (encoding != Encoding::Raw)
              checkDecodedSizeBound(static_cast<double>(bytes + piece.decodedSkip), static_cast<double>(values),
                                  present, encoding);
          }
          catch (const Refusal& refusal)
          {
            if (piece.path == filePath)
              throw;
            refuse(std::string(refusal.what()) + " (data file \"" + itksys::SystemTools::GetFilenameName(piece.path) +
                   "\")");
          }
          switch (encoding)
          {
            case Encoding::Raw:
              if (!piece.atEnd)
                checkRawBytesPresent(filePath, piece.path, piece.offset, bytes);
              break;
            case Encoding::Zlib:
              if (!decodedByCaller)
                checkCompressedStream(filePath, piece.path, piece.offset, bytes + piece.decodedSkip);
              break;
            case Encoding::Text:
              checkTextValuesPresent(filePath, piece.path, piece.offset, values);
              break;
            case Encoding::Hex:
              checkHexDigitsPresent(filePath, piece.path, piece.offset, 2 * bytes);
              break;
          }
        }
        return true;
      }
    } // namespace rules
  }   // namespace imagefile
} // namespace crg
