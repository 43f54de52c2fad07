#include "crgImageFileCheck.h"

#include "itkImageIOFactory.h"
#include "itksys/SystemInformation.hxx"
#include "itksys/SystemTools.hxx"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <sys/resource.h>
#include <sstream>
#include <vector>

namespace crg
{
  namespace imagefile
  {
    namespace
    {
      // The smaller of the machine's memory and what this process may allocate
      // (ulimit -v / -d): beyond either an allocation fails. 0 when neither is
      // known.
      std::uint64_t memoryLimitBytes(bool* processBinds = nullptr)
      {
        const std::uint64_t physical = PhysicalMemoryBytes();
        const std::uint64_t process = ProcessMemoryLimitBytes();
        const bool binds = process != 0 && (physical == 0 || process < physical);
        if (processBinds != nullptr)
        {
          *processBinds = binds;
        }
        return binds ? process : physical;
      }

      // MetaIO copies field names into char[255] and the text values of its
      // known fields into char[255] members (Comment, Name, ObjectType, ...).
      constexpr std::size_t metaIOMaximumTextLength = 254;
      // MetaIO holds at most this many values of an array field.
      constexpr std::size_t metaIOMaximumValueCount = 4096;
      // MetaIO keeps the sizes of at most this many dimensions.
      constexpr std::size_t metaIOMaximumDimensions = 10;
      // A MetaImage header is short; reading stops here at the latest.
      constexpr std::size_t metaIOMaximumHeaderBytes = 1u << 20;

      [[noreturn]] void refuse(const std::string&, const std::string& problem)
      {
        throw Refusal(problem);
      }

      std::string lowerExtension(const std::string& filePath)
      {
        std::string extension = itksys::SystemTools::GetFilenameLastExtension(filePath);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return extension;
      }

      std::string trimmed(const std::string& text)
      {
        const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
        auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
        auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), isSpace).base();
        return std::string(begin, end);
      }

      // The text without the characters of set at its two ends.
      std::string stripped(const std::string& text, const char* set)
      {
        const std::string::size_type begin = text.find_first_not_of(set);
        return begin == std::string::npos ? std::string() : text.substr(begin, text.find_last_not_of(set) - begin + 1);
      }

      bool isGzip(const std::string& path)
      {
        std::ifstream file(path, std::ios::in | std::ios::binary);
        char magic[2] = {};
        file.read(magic, 2);
        return file.gcount() == 2 && static_cast<unsigned char>(magic[0]) == 0x1f &&
               static_cast<unsigned char>(magic[1]) == 0x8b;
      }

      // Decodes the zlib or gzip stream that starts at offset in path up to its
      // end, so that its check sums are tested, and gives back what is wrong
      // with it ("" for a sound stream). ITK's gzip readers (NIfTI, NRRD,
      // MetaIO) fill what a truncated stream lacks with zeros and report
      // nothing, and they do not test the check sums. With severalMembers, gzip
      // members that follow one another are decoded like one stream. decoded
      // receives the number of bytes the stream decodes to; with stopAfter the
      // decoding ends (sound) once that many bytes are out.
      std::string compressedStreamProblem(const std::string& path, std::uint64_t offset, bool severalMembers,
                                          std::uint64_t* decoded = nullptr,
                                          std::uint64_t stopAfter = std::numeric_limits<std::uint64_t>::max())
      {
        std::ifstream file(path, std::ios::in | std::ios::binary);
        file.seekg(static_cast<std::streamoff>(offset));
        if (!file)
        {
          return "the file ends before its compressed data";
        }
        std::vector<unsigned char> input(1u << 16);
        std::vector<unsigned char> output(1u << 18);
        z_stream stream{};
        if (inflateInit2(&stream, 15 + 32) != Z_OK) // 32: zlib or gzip wrapper
        {
          return "zlib cannot be started";
        }
        const auto refill = [&]() {
          file.read(reinterpret_cast<char*>(input.data()), static_cast<std::streamsize>(input.size()));
          stream.next_in = input.data();
          stream.avail_in = static_cast<uInt>(file.gcount());
          return stream.avail_in != 0;
        };
        std::string problem;
        bool ended = false;
        std::uint64_t decodedBefore = 0; // by the members already ended
        while (problem.empty() && !ended)
        {
          if (stream.avail_in == 0 && !refill())
          {
            break;
          }
          stream.next_out = output.data();
          stream.avail_out = static_cast<uInt>(output.size());
          const int status = inflate(&stream, Z_NO_FLUSH);
          if (status == Z_STREAM_END)
          {
            ended = true;
            // Another gzip member may follow; bytes of any other kind after
            // the stream are ignored by the readers as by gzip itself.
            if (severalMembers && (stream.avail_in != 0 || refill()) && stream.next_in[0] == 0x1f &&
                (stream.avail_in < 2 || stream.next_in[1] == 0x8b))
            {
              ended = false;
              decodedBefore += stream.total_out;
              inflateReset(&stream);
            }
          }
          else if (status != Z_OK && status != Z_BUF_ERROR)
          {
            problem = std::string("it is damaged (zlib: ") + (stream.msg != nullptr ? stream.msg : "corrupt data") + ")";
          }
          if (decodedBefore + stream.total_out >= stopAfter)
          {
            ended = true;
          }
        }
        if (decoded != nullptr)
        {
          *decoded = decodedBefore + stream.total_out;
        }
        inflateEnd(&stream);
        if (problem.empty() && !ended)
        {
          problem = "it ends before its end (the file is truncated)";
        }
        return problem;
      }

      // Refuses compressed data that is not one sound stream, and a stream that
      // decodes to fewer than neededBytes (header and image data): ITK's
      // readers fill the rest with zeros without a word.
      void checkCompressedStream(const std::string& filePath, const std::string& dataPath, std::uint64_t offset,
                                 std::uint64_t neededBytes = 0)
      {
        std::uint64_t decoded = 0;
        const std::string problem = compressedStreamProblem(dataPath, offset, isGzip(dataPath), &decoded);
        const std::string where =
          dataPath == filePath ? "" : " in \"" + itksys::SystemTools::GetFilenameName(dataPath) + "\"";
        if (!problem.empty())
        {
          refuse(filePath, "The compressed image data" + where + " cannot be read: " + problem + ".");
        }
        if (decoded < neededBytes)
        {
          std::ostringstream text;
          text << "The compressed image data" << where << " decode to " << decoded << " bytes, the header asks for "
               << neededBytes << " (the data is cut short).";
          refuse(filePath, text.str());
        }
      }

      struct PNGProbe
      {
        std::istream* file;
        char message[256];
      };

      void readPNGData(png_structp png, png_bytep data, png_size_t length)
      {
        auto* probe = static_cast<PNGProbe*>(png_get_io_ptr(png));
        probe->file->read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(length));
        if (static_cast<png_size_t>(probe->file->gcount()) != length)
        {
          png_error(png, "the file ends inside the image");
        }
      }

      void onPNGError(png_structp png, png_const_charp message)
      {
        auto* probe = static_cast<PNGProbe*>(png_get_error_ptr(png));
        std::snprintf(probe->message, sizeof(probe->message), "%s", message ? message : "unknown");
        png_longjmp(png, 1);
      }

      void onPNGWarning(png_structp, png_const_charp)
      {
      }

      /** Decodes the PNG row by row with libpng's own error recovery; every
       * error that would reach ITK's reader is reported here instead.
       * Returns the reason, or an empty text for a sound file. */
      std::string probePNG(std::istream& file, const std::string& filePath)
      {
        PNGProbe probe{ &file, {} };
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &probe, &onPNGError, &onPNGWarning);
        if (png == nullptr)
        {
          return "libpng cannot be started";
        }
        png_infop info = png_create_info_struct(png);
        std::vector<png_byte> row;
        if (info == nullptr || setjmp(png_jmpbuf(png)))
        {
          png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
          return std::string("libpng: ") + probe.message;
        }
        png_set_read_fn(png, &probe, &readPNGData);
        png_read_info(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        const double bytes = static_cast<double>(png_get_rowbytes(png, info)) * height;
        const std::uint64_t limit = memoryLimitBytes();
        if (limit != 0 && bytes > static_cast<double>(limit))
        {
          png_destroy_read_struct(&png, &info, nullptr);
          CheckDataFitsMemory(bytes, filePath, "The image");
        }
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        row.resize(png_get_rowbytes(png, info));
        for (int pass = 0; pass < passes; ++pass)
        {
          for (png_uint_32 y = 0; y < height; ++y)
          {
            png_read_row(png, row.data(), nullptr);
          }
        }
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
      }

      void checkPNG(std::istream& file, const std::string& filePath)
      {
        static constexpr std::array<unsigned char, 8> signature = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        std::array<char, 8 + 8> head{};
        file.read(head.data(), head.size());
        const auto count = static_cast<std::size_t>(file.gcount());
        if (count < signature.size() ||
            !std::equal(signature.begin(), signature.end(), head.begin(),
                        [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }))
        {
          return;
        }
        // The signature is followed by the IHDR chunk: length 13, type "IHDR".
        static constexpr std::array<char, 8> ihdr = { 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
        if (count < head.size() || !std::equal(ihdr.begin(), ihdr.end(), head.begin() + 8))
        {
          refuse(filePath, "The PNG file does not begin with its image header (IHDR chunk).");
        }
        file.clear();
        file.seekg(0);
        const std::string problem = probePNG(file, filePath);
        if (!problem.empty())
        {
          refuse(filePath, "The PNG file is damaged (" + problem + ").");
        }
      }

      std::size_t metaElementSize(const std::string& elementType)
      {
        static const std::map<std::string, std::size_t> sizes = {
          {"MET_CHAR", 1},      {"MET_UCHAR", 1},      {"MET_SHORT", 2}, {"MET_USHORT", 2},
          {"MET_INT", 4},       {"MET_UINT", 4},       {"MET_LONG", 4},  {"MET_ULONG", 4},
          {"MET_LONG_LONG", 8}, {"MET_ULONG_LONG", 8}, {"MET_FLOAT", 4}, {"MET_DOUBLE", 8}};
        const auto pos = sizes.find(elementType);
        return pos == sizes.end() ? 0 : pos->second;
      }

      // Whether MetaIO can walk the files of a pattern "name%d first last [step]"
      // (already matched against the pattern's syntax). MetaIO takes the numbers
      // as int; without a step it derives one, (last - first) / (the NDims-th
      // DimSize), and divides by it, so a step of 0 stops the process; it then
      // counts from first while the number is not past last, so a step away from
      // last never ends.
      bool isWalkableFilePattern(const std::string& dataFile, const std::string& dimensions,
                                 const std::string& dimSize)
      {
        std::istringstream words(dataFile);
        std::string name;
        words >> name;
        // MetaIO splits the pattern into words of at most 79 characters and
        // writes longer ones past the end of its buffer.
        if (name.size() > 79)
        {
          return false;
        }
        std::vector<long long> numbers;
        for (std::string word; words >> word;)
        {
          const long long number = word.size() > 12 ? std::numeric_limits<long long>::max() : std::stoll(word);
          if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
          {
            return false;
          }
          numbers.push_back(number);
        }
        const long long first = numbers[0];
        const long long last = numbers[1];
        long long step = numbers.size() > 2 ? numbers[2] : 0;
        if (numbers.size() == 2)
        {
          // The size of the last dimension: the NDims-th value of DimSize.
          std::istringstream sizes(dimSize);
          const long long count = dimensions.empty() ? 0 : std::stoll(dimensions);
          long long lastSize = 0;
          for (long long index = 0; index < count; ++index)
          {
            if (!(sizes >> lastSize))
            {
              return false;
            }
          }
          if (lastSize <= 0 || lastSize > std::numeric_limits<int>::max())
          {
            return false;
          }
          step = (last - first) / lastSize;
        }
        return step != 0 && (step > 0 || first > last);
      }

      bool isNumericList(const std::string& value)
      {
        return value.find_first_not_of("0123456789+-.eE \t") == std::string::npos;
      }

      std::size_t valueCount(const std::string& value)
      {
        std::istringstream words(value);
        std::size_t count = 0;
        for (std::string word; words >> word;)
        {
          ++count;
        }
        return count;
      }

      // Keys whose values decide how much MetaIO allocates and reads; with a
      // second occurrence it would be open which one MetaIO uses.
      bool isSizeKey(const std::string& key)
      {
        static const std::array<const char*, 9> keys = { "NDims", "DimSize", "ElementType", "ElementNumberOfChannels",
                                                         "CompressedData", "CompressedDataSize", "BinaryData",
                                                         "HeaderSize", "ElementDataFile" };
        return std::any_of(keys.begin(), keys.end(), [&key](const char* k) { return key == k; });
      }

      bool isDimensionCount(const std::string& value)
      {
        if (value.empty() || value.size() > 2 || value.find_first_not_of("0123456789") != std::string::npos)
        {
          return false;
        }
        const int count = std::stoi(value);
        return count >= 1 && count <= static_cast<int>(metaIOMaximumDimensions);
      }

      bool isTrue(const std::string& value)
      {
        std::string lower = value;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return lower == "true" || lower == "1";
      }

      // Refuses data that the file cannot hold: raw data needs its bytes, text
      // data at least one character per value, and zlib compresses at most
      // 1032:1 (its largest ratio, reached by long runs of one byte).
      void checkDecodedSizeBound(const std::string& filePath, double dataBytes, double values, std::uint64_t presentBytes,
                                 bool compressed, bool text)
      {
        constexpr double zlibMaximumRatio = 1032.0;
        const double present = static_cast<double>(presentBytes);
        std::ostringstream problem;
        if (compressed && dataBytes > zlibMaximumRatio * present)
        {
          problem << "The header claims " << dataBytes << " bytes of image data, more than the " << presentBytes
                  << " compressed bytes of the file can hold.";
        }
        else if (!compressed && text && values > present)
        {
          problem << "The header claims " << values << " values of text image data, the file holds " << presentBytes
                  << " characters.";
        }
        else if (!compressed && !text && dataBytes > present)
        {
          problem << "The header claims " << dataBytes << " bytes of image data, the file holds " << presentBytes << ".";
        }
        if (!problem.str().empty())
        {
          refuse(filePath, problem.str());
        }
      }

      std::uint64_t fileLength(const std::string& path)
      {
        return static_cast<std::uint64_t>(itksys::SystemTools::FileLength(path));
      }

      // The first control byte of a header line (tabs aside), or npos. MetaIO
      // reads keys and values as C strings: a NUL byte ends them early, so the
      // line MetaIO reads is not the line checked here.
      std::string::size_type controlByte(const std::string& line)
      {
        const auto found = std::find_if(line.begin(), line.end(), [](unsigned char c) {
          return (c < 0x20 && c != '\t') || c == 0x7f;
        });
        return found == line.end() ? std::string::npos : static_cast<std::string::size_type>(found - line.begin());
      }

      std::string resolvedDataPath(const std::string& dataFile, const std::string& filePath)
      {
        return itksys::SystemTools::FileIsFullPath(dataFile)
                 ? dataFile
                 : itksys::SystemTools::CollapseFullPath(dataFile, itksys::SystemTools::GetFilenamePath(filePath));
      }

      // Bytes of the files a pattern "name%d first last [step]" names (already
      // found walkable), at most sliceCount of them; MetaIO reads one slice a file.
      std::uint64_t patternFileBytes(const std::string& dataFile, const std::string& filePath, double sliceCount)
      {
        std::istringstream words(dataFile);
        std::string name;
        long long first = 0;
        long long last = 0;
        long long step = 0;
        words >> name >> first >> last;
        if (!(words >> step))
        {
          step = first <= last ? 1 : -1;
        }
        // Beyond this many files the rest is not counted.
        constexpr double maximumFiles = 65536.0;
        std::uint64_t bytes = 0;
        double count = 0.0;
        std::vector<char> fileName(name.size() + 128);
        for (long long number = first;
             (step > 0 ? number <= last : number >= last) && count < sliceCount && count < maximumFiles;
             number += step, ++count)
        {
          std::snprintf(fileName.data(), fileName.size(), name.c_str(), static_cast<int>(number));
          const std::string path = resolvedDataPath(fileName.data(), filePath);
          if (itksys::SystemTools::FileExists(path, true))
          {
            bytes += fileLength(path);
          }
        }
        return bytes;
      }

      // Bytes of the files that the lines after "ElementDataFile = LIST" name.
      std::uint64_t listFileBytes(std::istream& file, const std::string& filePath)
      {
        std::uint64_t bytes = 0;
        std::string line;
        for (std::size_t read = 0; read < metaIOMaximumHeaderBytes && std::getline(file, line); read += line.size() + 1)
        {
          const std::string name = trimmed(line);
          if (name.empty())
          {
            continue;
          }
          const std::string path = resolvedDataPath(name, filePath);
          if (itksys::SystemTools::FileExists(path, true))
          {
            bytes += fileLength(path);
          }
        }
        return bytes;
      }

      void checkMetaImage(std::istream& file, const std::string& filePath, ReadExtent extent)
      {
        std::map<std::string, std::string> fields;
        std::size_t headerBytes = 0;
        bool dataFileFound = false;
        std::string line;
        while (!dataFileFound && headerBytes < metaIOMaximumHeaderBytes && std::getline(file, line))
        {
          headerBytes += line.size() + (file.eof() ? 0 : 1);
          if (!line.empty() && line.back() == '\r')
          {
            line.pop_back();
          }
          if (line.find('\r') != std::string::npos)
          {
            // MetaIO ends a key at a carriage return but reads a value on.
            refuse(filePath, "A MetaImage header line holds a carriage return.");
          }
          const std::string::size_type separator = line.find_first_of("=:");
          // MetaIO's measure: a key drops the blanks and tabs around it (and
          // nothing else, so form feeds count), a text value the blanks.
          const std::string key = stripped(line.substr(0, separator), " \t");
          if (key.size() > metaIOMaximumTextLength)
          {
            refuse(filePath, "A MetaImage header key is longer than " + std::to_string(metaIOMaximumTextLength) +
                               " characters.");
          }
          const std::string::size_type control = controlByte(line);
          if (control != std::string::npos)
          {
            std::ostringstream problem;
            problem << "A MetaImage header line holds the control byte "
                    << static_cast<int>(static_cast<unsigned char>(line[control])) << " (line \""
                    << line.substr(0, control) << "\").";
            refuse(filePath, problem.str());
          }
          if (separator == std::string::npos && !key.empty())
          {
            // MetaIO would read the key on into the next line.
            refuse(filePath, "A MetaImage header line has no \"=\".");
          }
          if (separator == std::string::npos || key.empty())
          {
            continue;
          }
          const std::string value = trimmed(line.substr(separator + 1));
          if (isNumericList(value) ? valueCount(value) > metaIOMaximumValueCount
                                   : stripped(line.substr(separator + 1), " ").size() > metaIOMaximumTextLength)
          {
            refuse(filePath, "The value of the MetaImage header key \"" + key + "\" is too long.");
          }
          if (isSizeKey(key) && fields.count(key) != 0)
          {
            refuse(filePath, "The MetaImage header key \"" + key + "\" appears more than once.");
          }
          if (key == "NDims" && !isDimensionCount(value))
          {
            refuse(filePath, "The MetaImage NDims \"" + value + "\" is not a whole number from 1 to " +
                               std::to_string(metaIOMaximumDimensions) + ".");
          }
          fields[key] = value;
          dataFileFound = key == "ElementDataFile";
        }
        if (!dataFileFound)
        {
          return; // MetaIO refuses a header without its data file
        }

        // MetaIO reads NDims whole numbers from DimSize, on into the following
        // lines where the field holds fewer, and takes them as unsigned ("-3"
        // becomes 4294967293).
        std::istringstream dims(fields["DimSize"]);
        const std::size_t dimensions = fields["NDims"].empty() ? 0 : std::stoul(fields["NDims"]);
        double voxelCount = 1.0;
        double lastSize = 1.0;
        std::size_t dimCount = 0;
        for (std::string word; dims >> word; ++dimCount)
        {
          if (word.size() > 10 || word.find_first_not_of("0123456789") != std::string::npos ||
              std::stoll(word) > std::numeric_limits<int>::max())
          {
            refuse(filePath, "The MetaImage DimSize \"" + fields["DimSize"] + "\" is not a list of whole numbers.");
          }
          if (dimensions == 0 || dimCount < dimensions)
          {
            voxelCount *= std::stod(word);
            lastSize = std::stod(word);
          }
        }
        if (dimCount < dimensions)
        {
          refuse(filePath, "The MetaImage DimSize \"" + fields["DimSize"] + "\" holds fewer sizes than NDims.");
        }

        const std::string dataFile = fields["ElementDataFile"];
        const bool pattern = dataFile.find('%') != std::string::npos;
        if (pattern)
        {
          // A file pattern: one integer conversion (of a width that keeps the
          // name within MetaIO's buffers), then first, last and an optional step
          // other than 0 (MetaIO divides by it) that MetaIO can walk.
          static const std::regex patternSyntax(R"(^[^%\s]*%[0-9]{0,2}d[^%\s]*\s+-?[0-9]+\s+-?[0-9]+(\s+-?0*[1-9][0-9]*)?$)");
          if (!std::regex_match(dataFile, patternSyntax) ||
              !isWalkableFilePattern(dataFile, fields["NDims"], fields["DimSize"]))
          {
            refuse(filePath, "The MetaImage ElementDataFile \"" + dataFile + "\" is not a valid file pattern.");
          }
        }

        std::uint64_t presentBytes = 0;
        std::string dataPath = filePath;
        std::uint64_t dataOffset = 0;
        const bool list = dataFile.rfind("LIST", 0) == 0;
        if (pattern)
        {
          presentBytes = patternFileBytes(dataFile, filePath, lastSize);
        }
        else if (list)
        {
          presentBytes = listFileBytes(file, filePath);
        }
        else if (dataFile == "LOCAL")
        {
          const auto fileBytes = fileLength(filePath);
          presentBytes = fileBytes > headerBytes ? fileBytes - headerBytes : 0;
          dataOffset = headerBytes;
        }
        else
        {
          dataPath = resolvedDataPath(dataFile, filePath);
          // ITK's reader opens the data file only after the image buffer is
          // allocated (and zero-filled here) from the header's sizes.
          if (!itksys::SystemTools::FileExists(dataPath, true))
          {
            if (extent == ReadExtent::HeaderOnly)
            {
              return; // the data is read later, by a complete read
            }
            refuse(filePath, "The MetaImage data file \"" + dataFile + "\" does not exist.");
          }
          presentBytes = fileLength(dataPath);
        }
        // A positive HeaderSize is skipped before the data.
        double skipped = 0.0;
        if (!pattern && !list && fields.count("HeaderSize") != 0 && (std::istringstream(fields["HeaderSize"]) >> skipped) &&
            skipped > 0.0)
        {
          presentBytes = skipped >= static_cast<double>(presentBytes) ? 0 : presentBytes - static_cast<std::uint64_t>(skipped);
        }

        // MetaIO allocates what CompressedDataSize says before it reads a byte,
        // whatever the rest of the header holds.
        if (fields.count("CompressedDataSize") != 0)
        {
          double compressedBytes = -1.0;
          std::istringstream(fields["CompressedDataSize"]) >> compressedBytes;
          if (!(compressedBytes >= 0.0) || compressedBytes > static_cast<double>(presentBytes))
          {
            std::ostringstream problem;
            problem << "The header claims " << fields["CompressedDataSize"]
                    << " bytes of compressed data, the file holds " << presentBytes << ".";
            refuse(filePath, problem.str());
          }
        }

        // MetaIO allocates the image from these sizes before it reads a byte,
        // whichever form the data takes.
        const std::size_t elementSize = metaElementSize(fields["ElementType"]);
        double channels = 1.0;
        if (fields.count("ElementNumberOfChannels") != 0)
        {
          const std::string& count = fields["ElementNumberOfChannels"];
          if (count.empty() || count.size() > 9 || count.find_first_not_of("0123456789") != std::string::npos)
          {
            refuse(filePath, "The MetaImage ElementNumberOfChannels \"" + count + "\" is not a whole number.");
          }
          channels = std::stod(count);
        }
        if (dimCount == 0 || elementSize == 0 || !std::isfinite(voxelCount) || voxelCount < 0.0 || channels < 1.0)
        {
          return; // the reader refuses such headers itself
        }
        const double dataBytes = voxelCount * channels * static_cast<double>(elementSize);
        CheckDataFitsMemory(dataBytes, filePath, "The image data");

        const bool compressed = fields.count("CompressedData") != 0 && isTrue(fields["CompressedData"]);
        const bool text = fields.count("BinaryData") != 0 && !isTrue(fields["BinaryData"]);
        checkDecodedSizeBound(filePath, dataBytes, voxelCount * channels, presentBytes, compressed, text);
        if (compressed && !pattern && !list && extent == ReadExtent::Complete)
        {
          checkCompressedStream(filePath, dataPath, dataOffset + static_cast<std::uint64_t>(skipped),
                                static_cast<std::uint64_t>(dataBytes));
        }
      }

      // Where the data of an image file lies: the file and the offset of the
      // data in it, and whether it is one zlib or gzip stream. found is false
      // where the data is spread over several files or encoded as text; those
      // are left to the readers, which do not allocate more than they decode.
      struct DataPlace
      {
        bool found = false;
        std::string path;
        std::uint64_t offset = 0;
        // Data that sits at the end of its file (NRRD "byte skip: -1").
        bool atEnd = false;
        // The data is one zlib or gzip stream from offset on.
        bool compressed = false;
        // Decoded bytes of a compressed stream before the image data.
        std::uint64_t decodedOffset = 0;
      };

      // Offset just past lineCount lines from offset on, or the file length
      // when the file ends earlier.
      std::uint64_t skipLines(const std::string& path, std::uint64_t offset, long lineCount)
      {
        std::ifstream file(path, std::ios::in | std::ios::binary);
        file.seekg(static_cast<std::streamoff>(offset));
        for (long i = 0; i < lineCount && file; ++i)
          file.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        return file ? static_cast<std::uint64_t>(file.tellg()) : fileLength(path);
      }

      DataPlace nrrdDataPlace(const std::string& filePath)
      {
        DataPlace place;
        std::ifstream file(filePath, std::ios::in | std::ios::binary);
        char magic[4] = {};
        file.read(magic, 4);
        if (file.gcount() != 4 || std::string(magic, 4) != "NRRD")
          return place; // not a NRRD header (and no line of it to read)
        file.seekg(0);
        std::string line;
        if (!std::getline(file, line))
          return place;
        std::map<std::string, std::string> fields;
        std::uint64_t headerBytes = line.size() + 1;
        bool headerEnded = false;
        while (headerBytes < metaIOMaximumHeaderBytes && std::getline(file, line))
        {
          headerBytes += line.size() + (file.eof() ? 0 : 1);
          if (!line.empty() && line.back() == '\r')
            line.pop_back();
          if (line.empty())
          {
            headerEnded = true;
            break;
          }
          const std::string::size_type separator = line.find(": ");
          if (line[0] == '#' || separator == std::string::npos)
            continue; // comments and key/value pairs
          std::string key = line.substr(0, separator);
          key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
          fields[key] = trimmed(line.substr(separator + 2));
        }
        const std::string encoding = fields["encoding"];
        place.compressed = encoding == "gzip" || encoding == "gz";
        if (encoding != "raw" && !place.compressed)
          return place;
        long lineSkip = 0;
        long long byteSkip = 0;
        std::istringstream(fields["lineskip"]) >> lineSkip;
        std::istringstream(fields["byteskip"]) >> byteSkip;
        if (lineSkip < 0 || byteSkip < -1)
          return place;

        const std::string dataFile = fields["datafile"];
        if (dataFile.empty())
        {
          if (!headerEnded)
            return place;
          place.path = filePath;
          place.offset = headerBytes;
        }
        else
        {
          // A list of files or a file-name pattern: several data files.
          if (dataFile.find_first_of(" \t%") != std::string::npos || dataFile.rfind("LIST", 0) == 0)
            return place;
          place.path = itksys::SystemTools::FileIsFullPath(dataFile)
                         ? dataFile
                         : itksys::SystemTools::CollapseFullPath(dataFile, itksys::SystemTools::GetFilenamePath(filePath));
          if (!itksys::SystemTools::FileExists(place.path, true))
            return place; // ITK's reader refuses it with the header
        }
        if (!place.compressed && isGzip(place.path))
          return place; // ITK's NRRD reader takes such files despite the header
        place.offset = skipLines(place.path, place.offset, lineSkip);
        if (place.compressed)
          place.decodedOffset = byteSkip > 0 ? static_cast<std::uint64_t>(byteSkip) : 0; // counts decoded bytes
        else if (byteSkip == -1)
          place.atEnd = true;
        else
          place.offset += static_cast<std::uint64_t>(byteSkip);
        place.found = true;
        return place;
      }

      // The data offset that a NIfTI-1, NIfTI-2 or Analyze header (its first
      // count bytes) gives; false for no such header.
      bool niftiHeaderOffset(const std::array<char, 540>& bytes, std::size_t count, double& offset)
      {
        if (count < 176)
          return false;
        const auto read = [&bytes](std::size_t at, auto value, bool swapped) {
          std::array<char, sizeof(value)> raw;
          std::copy_n(bytes.begin() + at, raw.size(), raw.begin());
          if (swapped)
            std::reverse(raw.begin(), raw.end());
          std::memcpy(&value, raw.data(), raw.size());
          return value;
        };
        std::int32_t headerSize = read(0, std::int32_t(), false);
        bool swapped = false;
        if (headerSize != 348 && headerSize != 540)
        {
          swapped = true;
          headerSize = read(0, std::int32_t(), true);
        }
        offset = 0.0;
        if (headerSize == 348 && count >= 348)
        {
          // NIfTI-1 (magic "n+1" or "ni1") keeps the data offset as a float;
          // an Analyze header keeps its data at the start of the image file.
          const bool nifti = bytes[344] == 'n' && (bytes[345] == '+' || bytes[345] == 'i') && bytes[346] == '1';
          if (nifti)
            offset = read(108, float(), swapped);
        }
        else if (headerSize == 540 && count >= 540)
        {
          offset = static_cast<double>(read(168, std::int64_t(), swapped));
        }
        else
        {
          return false;
        }
        return std::isfinite(offset) && offset >= 0.0;
      }

      DataPlace niftiDataPlace(const std::string& filePath)
      {
        DataPlace place;
        std::string extension = itksys::SystemTools::LowerCase(itksys::SystemTools::GetFilenameLastExtension(filePath));
        if (isGzip(filePath))
        {
          place.path = filePath;
          place.compressed = true;
          place.found = true;
          // The data offset of the header at the start of the decoded stream.
          if (gzFile stream = gzopen(filePath.c_str(), "rb"))
          {
            std::array<char, 540> bytes{};
            const int count = gzread(stream, bytes.data(), static_cast<unsigned int>(bytes.size()));
            gzclose(stream);
            double offset = 0.0;
            if (count > 0 && niftiHeaderOffset(bytes, static_cast<std::size_t>(count), offset))
              place.decodedOffset = static_cast<std::uint64_t>(offset);
          }
          return place;
        }
        if (extension == ".gz")
          return place;
        std::string headerPath = filePath;
        std::string dataPath = filePath;
        if (extension == ".hdr" || extension == ".img")
        {
          const std::string stem = itksys::SystemTools::GetFilenamePath(filePath) + "/" +
                                   itksys::SystemTools::GetFilenameWithoutLastExtension(filePath);
          headerPath = stem + ".hdr";
          dataPath = stem + ".img";
          if (!itksys::SystemTools::FileExists(dataPath, true))
          {
            if (itksys::SystemTools::FileExists(dataPath + ".gz", true))
            {
              place.path = dataPath + ".gz";
              place.compressed = true;
              place.found = true;
              return place;
            }
            refuse(filePath, "The NIfTI data file \"" + itksys::SystemTools::GetFilenameName(dataPath) +
                               "\" does not exist.");
          }
          if (isGzip(dataPath))
          {
            place.path = dataPath;
            place.compressed = true;
            place.found = true;
            return place;
          }
        }
        else if (extension != ".nii")
        {
          return place;
        }

        std::ifstream header(headerPath, std::ios::in | std::ios::binary);
        std::array<char, 540> bytes{};
        header.read(bytes.data(), bytes.size());
        double offset = 0.0;
        if (!niftiHeaderOffset(bytes, static_cast<std::size_t>(header.gcount()), offset))
          return place;
        place.path = dataPath;
        place.offset = static_cast<std::uint64_t>(offset);
        place.found = true;
        return place;
      }

      // Refuses an image whose raw data the file does not hold: the image is
      // allocated and initialised from the header's sizes before ITK's reader
      // finds the data missing.
      void checkRawDataPresent(const itk::ImageIOBase& imageIO, const std::string& filePath)
      {
        const std::string ioClass = imageIO.GetNameOfClass();
        DataPlace place;
        if (ioClass == "NrrdImageIO")
          place = nrrdDataPlace(filePath);
        else if (ioClass == "NiftiImageIO")
          place = niftiDataPlace(filePath);
        if (!place.found)
          return;
        const std::uint64_t needed = static_cast<std::uint64_t>(imageIO.GetImageSizeInBytes());
        const std::uint64_t length = fileLength(place.path);
        if (place.compressed)
        {
          // The stream is sound (checked before the header was read); it must
          // hold what the header asks for.
          const std::uint64_t compressedBytes = length > place.offset ? length - place.offset : 0;
          checkDecodedSizeBound(filePath, static_cast<double>(needed + place.decodedOffset), 0.0, compressedBytes, true,
                                false);
          checkCompressedStream(filePath, place.path, place.offset, needed + place.decodedOffset);
          return;
        }
        const std::uint64_t present = place.atEnd ? length : (length > place.offset ? length - place.offset : 0);
        if (needed > present)
        {
          std::ostringstream problem;
          problem << "The header claims " << needed << " bytes of image data, the file holds " << present << ".";
          refuse(filePath, problem.str());
        }
      }
    } // namespace

    std::uint64_t PhysicalMemoryBytes()
    {
      static const std::uint64_t bytes = []() {
        itksys::SystemInformation information;
        information.RunMemoryCheck();
        return static_cast<std::uint64_t>(information.GetTotalPhysicalMemory()) * 1024u * 1024u;
      }();
      return bytes;
    }

    std::uint64_t ProcessMemoryLimitBytes()
    {
      std::uint64_t limit = 0;
      for (const int resource : { RLIMIT_AS, RLIMIT_DATA })
      {
        rlimit value{};
        if (getrlimit(resource, &value) == 0 && value.rlim_cur != RLIM_INFINITY && (limit == 0 || value.rlim_cur < limit))
        {
          limit = static_cast<std::uint64_t>(value.rlim_cur);
        }
      }
      return limit;
    }

    void CheckDataFitsMemory(double bytes, const std::string& filePath, const std::string& what)
    {
      bool processBinds = false;
      const std::uint64_t available = memoryLimitBytes(&processBinds);
      if (!std::isfinite(bytes) || bytes < 0.0 || (available != 0 && bytes > static_cast<double>(available)))
      {
        std::ostringstream problem;
        problem << what << " would need " << bytes << " bytes, more than the " << available
                << (processBinds ? " bytes of memory this program may use." : " bytes of physical memory.");
        throw Refusal(problem.str(), Refusal::Subject::Data);
      }
    }

    void CheckBeforeReading(const std::string& filePath, ReadExtent extent, bool checkHeader)
    {
      std::ifstream file(filePath, std::ios::in | std::ios::binary);
      if (!file.is_open() || itksys::SystemTools::FileIsDirectory(filePath))
      {
        return; // the reader reports a missing file itself
      }
      checkPNG(file, filePath);
      const std::string extension = lowerExtension(filePath);
      if (extension == ".mha" || extension == ".mhd")
      {
        file.clear();
        file.seekg(0);
        checkMetaImage(file, filePath, extent);
        return;
      }
      if (extent == ReadExtent::HeaderOnly)
      {
        return;
      }
      // Compressed NRRD and NIfTI data (".nii.gz", a gzip-compressed ".img",
      // NRRD "encoding: gzip") and any other gzip-compressed file.
      DataPlace place = nrrdDataPlace(filePath);
      if (!place.found)
      {
        place = niftiDataPlace(filePath);
      }
      if (!place.found && isGzip(filePath))
      {
        place.path = filePath;
        place.compressed = true;
        place.found = true;
      }
      if (place.found && place.compressed)
      {
        checkCompressedStream(filePath, place.path, place.offset);
      }
      if (place.found && checkHeader)
      {
        const itk::ImageIOBase::Pointer imageIO =
          itk::ImageIOFactory::CreateImageIO(filePath.c_str(), itk::ImageIOFactory::IOFileModeEnum::ReadMode);
        if (imageIO.IsNull())
        {
          return;
        }
        imageIO->SetFileName(filePath);
        try
        {
          imageIO->ReadImageInformation();
        }
        catch (const itk::ExceptionObject&)
        {
          return; // the reader reports a header it cannot read itself
        }
        CheckAfterHeader(*imageIO, filePath);
      }
    }

    void CheckAfterHeader(const itk::ImageIOBase& imageIO, const std::string& filePath)
    {
      double bytes = static_cast<double>(imageIO.GetComponentSize()) * imageIO.GetNumberOfComponents();
      for (unsigned int i = 0; i < imageIO.GetNumberOfDimensions(); ++i)
      {
        bytes *= static_cast<double>(imageIO.GetDimensions(i));
      }
      CheckDataFitsMemory(bytes, filePath, "The image");
      checkRawDataPresent(imageIO, filePath);
    }

  } // namespace imagefile
} // namespace crg
