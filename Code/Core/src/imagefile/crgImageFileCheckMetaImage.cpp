// MetaImage (".mha", ".mhd"): the header as MetaIO reads it (its buffers,
// its walk over file patterns) and the data against the files that hold it.

#include "crgImageFileCheckRules.h"

#include "itksys/SystemTools.hxx"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <locale>
#include <map>
#include <regex>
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
        // MetaIO copies field names into char[255] and the text values of its
        // known fields into char[255] members (Comment, Name, ObjectType, ...).
        constexpr std::size_t metaIOMaximumTextLength = 254;
        // MetaIO holds at most this many values of an array field.
        constexpr std::size_t metaIOMaximumValueCount = 4096;
        // MetaIO keeps the sizes of at most this many dimensions.
        constexpr std::size_t metaIOMaximumDimensions = 10;
        // A MetaImage header is short; reading stops here at the latest.
        constexpr std::size_t metaIOMaximumHeaderBytes = 1u << 20;

        // The text without the characters of set at its two ends.
        std::string stripped(const std::string& text, const char* set)
        {
          const std::string::size_type begin = text.find_first_not_of(set);
          return begin == std::string::npos ? std::string() : text.substr(begin, text.find_last_not_of(set) - begin + 1);
        }

        // The element types MetaIO reads as image values, each with its
        // stored type (the _ARRAY ones hold ElementNumberOfChannels values a
        // voxel, as the plain ones do).
        struct MetaElementType
        {
          std::size_t size;
          itk::IOComponentEnum type;
        };

        const MetaElementType* metaElementType(const std::string& elementType)
        {
          using C = itk::IOComponentEnum;
          static const std::map<std::string, MetaElementType> types = {
            { "MET_CHAR", { 1, C::CHAR } },          { "MET_UCHAR", { 1, C::UCHAR } },
            { "MET_SHORT", { 2, C::SHORT } },        { "MET_USHORT", { 2, C::USHORT } },
            { "MET_INT", { 4, C::INT } },            { "MET_UINT", { 4, C::UINT } },
            { "MET_LONG", { 4, C::INT } },           { "MET_ULONG", { 4, C::UINT } },
            { "MET_LONG_LONG", { 8, C::LONGLONG } }, { "MET_ULONG_LONG", { 8, C::ULONGLONG } },
            { "MET_FLOAT", { 4, C::FLOAT } },        { "MET_DOUBLE", { 8, C::DOUBLE } }
          };
          std::string name = elementType;
          const std::string arraySuffix = "_ARRAY";
          if (name.size() > arraySuffix.size() && name.compare(name.size() - arraySuffix.size(), arraySuffix.size(), arraySuffix) == 0)
            name.erase(name.size() - arraySuffix.size());
          const auto found = types.find(name);
          return found == types.end() ? nullptr : &found->second;
        }

        // The text with bytes beyond printable ASCII written as \xHH.
        std::string printable(const std::string& text)
        {
          std::string shown;
          for (const unsigned char c : text)
          {
            if (c >= 0x20 && c < 0x7f)
            {
              shown.push_back(static_cast<char>(c));
              continue;
            }
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
          }
          return shown;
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
        // The header lines up to ElementDataFile, as MetaIO reads them;
        // refuses lines MetaIO misreads.
        struct MetaImageHeader
        {
          std::map<std::string, std::string> fields;
          std::size_t bytes = 0;
          bool dataFileFound = false;
        };

        MetaImageHeader readMetaImageHeader(std::istream& file)
        {
          MetaImageHeader header;
          std::map<std::string, std::string>& fields = header.fields;
          std::size_t& headerBytes = header.bytes;
          bool& dataFileFound = header.dataFileFound;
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
              refuse("A MetaImage header line holds a carriage return.");
            }
            const std::string::size_type separator = line.find_first_of("=:");
            // MetaIO's measure: a key drops the blanks and tabs around it (and
            // nothing else, so form feeds count), a text value the blanks.
            const std::string key = stripped(line.substr(0, separator), " \t");
            if (key.size() > metaIOMaximumTextLength)
            {
              refuse("A MetaImage header key is longer than " + std::to_string(metaIOMaximumTextLength) +
                                 " characters.");
            }
            const std::string::size_type control = controlByte(line);
            if (control != std::string::npos)
            {
              std::ostringstream problem;
              problem << "A MetaImage header line holds the control byte "
                      << static_cast<int>(static_cast<unsigned char>(line[control])) << " (line \""
                      << line.substr(0, control) << "\").";
              refuse(problem.str());
            }
            if (separator == std::string::npos && !key.empty())
            {
              // MetaIO would read the key on into the next line.
              refuse("A MetaImage header line has no \"=\".");
            }
            if (separator == std::string::npos || key.empty())
            {
              continue;
            }
            const std::string value = trimmed(line.substr(separator + 1));
            if (isNumericList(value) ? valueCount(value) > metaIOMaximumValueCount
                                     : stripped(line.substr(separator + 1), " ").size() > metaIOMaximumTextLength)
            {
              refuse("The value of the MetaImage header key \"" + key + "\" is too long.");
            }
            if (isSizeKey(key) && fields.count(key) != 0)
            {
              refuse("The MetaImage header key \"" + key + "\" appears more than once.");
            }
            if (key == "NDims" && !isDimensionCount(value))
            {
              refuse("The MetaImage NDims \"" + value + "\" is not a whole number from 1 to " +
                                 std::to_string(metaIOMaximumDimensions) + ".");
            }
            fields[key] = value;
            dataFileFound = key == "ElementDataFile";
          }
          return header;
        }

        // Bytes skipped before the data by a positive HeaderSize (not for
        // lists and patterns, whose files MetaIO reads whole).
        double headerSizeSkip(std::map<std::string, std::string>& fields)
        {
          double skipped = 0.0;
          if (fields.count("HeaderSize") != 0 && (std::istringstream(fields["HeaderSize"]) >> skipped) && skipped > 0.0)
            return skipped;
          return 0.0;
        }

        bool isListOrPattern(const std::string& dataFile)
        {
          return dataFile.find('%') != std::string::npos || dataFile.rfind("LIST", 0) == 0;
        }

        // Compressed data in one file (the header's own for LOCAL, or a
        // detached one) as one zlib stream: where it begins.
        struct MetaImageStream
        {
          std::string path;
          std::uint64_t offset = 0;
          bool bigEndian = false;
          // LOCAL data after a positive HeaderSize.
          bool localAfterHeaderSize = false;
          // CompressedDataSize: MetaIO reads that many bytes of the stream.
          std::uint64_t compressedBytes = 0;
        };

        bool compressedStream(const std::string& filePath, MetaImageStream& stream)
        {
          std::ifstream file(filePath, std::ios::in | std::ios::binary);
          MetaImageHeader header = readMetaImageHeader(file);
          std::map<std::string, std::string>& fields = header.fields;
          const std::string dataFile = fields["ElementDataFile"];
          if (!header.dataFileFound || fields.count("CompressedData") == 0 || !isTrue(fields["CompressedData"]) ||
              isListOrPattern(dataFile))
            return false;
          const bool local = dataFile == "LOCAL";
          stream.path = local ? filePath : resolvedDataPath(dataFile, filePath);
          const double skipped = headerSizeSkip(fields);
          stream.offset = (local ? header.bytes : 0) + static_cast<std::uint64_t>(skipped);
          stream.localAfterHeaderSize = local && skipped > 0.0;
          double compressedBytes = 0.0;
          if (fields.count("CompressedDataSize") != 0 && (std::istringstream(fields["CompressedDataSize"]) >> compressedBytes) &&
              compressedBytes >= 1.0 && compressedBytes < 1e18)
            stream.compressedBytes = static_cast<std::uint64_t>(compressedBytes);
          // MetaIO takes either key for the byte order.
          for (const char* key : { "BinaryDataByteOrderMSB", "ElementByteOrderMSB" })
            stream.bigEndian = stream.bigEndian || (fields.count(key) != 0 && isTrue(fields[key]));
          return true;
        }
      } // namespace

      void checkMetaImage(std::istream& file, const std::string& filePath, ReadExtent extent)
      {
        MetaImageHeader header = readMetaImageHeader(file);
        std::map<std::string, std::string>& fields = header.fields;
        const std::size_t headerBytes = header.bytes;
        if (!header.dataFileFound)
        {
          return; // MetaIO refuses a header without its data file
        }
        // MetaIO takes any value that begins with T, t or 1 as true.
        for (const char* key : { "BinaryData", "CompressedData", "BinaryDataByteOrderMSB", "ElementByteOrderMSB" })
        {
          if (fields.count(key) == 0)
          {
            continue;
          }
          std::string lower = fields[key];
          std::transform(lower.begin(), lower.end(), lower.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
          if (lower != "true" && lower != "false" && lower != "1" && lower != "0")
          {
            refuse("The MetaImage " + std::string(key) + " \"" + printable(fields[key]) + "\" is neither True nor False.");
          }
        }
        if (fields.count("HeaderSize") != 0)
        {
          const std::string& value = fields["HeaderSize"];
          if (value.empty() || value.size() > 15 || (value != "-1" && value.find_first_not_of("0123456789") != std::string::npos))
          {
            refuse("The MetaImage HeaderSize \"" + printable(value) + "\" is neither a byte count nor -1.");
          }
        }
        const bool textData = fields.count("BinaryData") != 0 && !isTrue(fields["BinaryData"]);
        if (textData && (isListOrPattern(fields["ElementDataFile"]) || fields["HeaderSize"] == "-1" ||
                         (fields.count("CompressedData") != 0 && isTrue(fields["CompressedData"]))))
        {
          refuse("MetaImage text data (BinaryData = False) is read from one file, uncompressed, after the header or "
                 "a HeaderSize of bytes only.");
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
            refuse("The MetaImage DimSize \"" + fields["DimSize"] + "\" is not a list of whole numbers.");
          }
          if (dimensions == 0 || dimCount < dimensions)
          {
            voxelCount *= std::stod(word);
            lastSize = std::stod(word);
          }
        }
        if (dimCount < dimensions)
        {
          refuse("The MetaImage DimSize \"" + fields["DimSize"] + "\" holds fewer sizes than NDims.");
        }
        // MetaIO reads the first NDims sizes and leaves the others: a size
        // more than the axes is a damaged header, whose data is not the
        // image the first sizes give.
        if (dimensions != 0 && dimCount > dimensions)
        {
          refuse("The MetaImage DimSize \"" + fields["DimSize"] + "\" holds " + std::to_string(dimCount) +
                 " sizes, more than the " + std::to_string(dimensions) + " axes of its NDims.");
        }

        // The geometry: NDims finite numbers each (a direction matrix
        // NDims·NDims). MetaIO reads each with atof, so "2x" would be 2 and
        // a failed read would leave the error of an earlier call behind.
        for (const char* key : { "ElementSpacing", "ElementSize", "Offset", "Origin", "Position", "CenterOfRotation",
                                 "TransformMatrix", "Rotation", "Orientation" })
        {
          const auto found = fields.find(key);
          if (found == fields.end())
            continue;
          const bool matrix = key[0] == 'T' || key[0] == 'R' || (key[0] == 'O' && key[1] == 'r' && key[2] == 'i' &&
                                                                key[3] == 'e');
          const std::size_t wanted = dimensions * (matrix ? dimensions : 1);
          std::istringstream words(found->second);
          words.imbue(std::locale::classic());
          std::size_t read = 0;
          for (std::string word; words >> word; ++read)
          {
            std::istringstream number(word);
            number.imbue(std::locale::classic());
            double value = 0.0;
            if (!(number >> value) || !(number >> std::ws).eof())
              refuse("The MetaImage " + std::string(key) + " \"" + printable(found->second) + "\" holds \"" +
                     printable(word) + "\", which is no number.");
            if (!std::isfinite(value))
              refuse("The MetaImage " + std::string(key) + " \"" + printable(found->second) + "\" holds \"" +
                     printable(word) + "\", which is no finite number.");
          }
          // MetaIO takes the first of more numbers than the axes have
          // without a word: which of them belong to the image is unknown.
          if (read != wanted && dimensions != 0)
            refuse("The MetaImage " + std::string(key) + " \"" + printable(found->second) + "\" holds " +
                   std::to_string(read) + " numbers, " + (read < wanted ? "fewer" : "more") + " than the " +
                   std::to_string(wanted) + " of its " + std::to_string(dimensions) + " axes.");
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
            refuse("The MetaImage ElementDataFile \"" + dataFile + "\" is not a valid file pattern.");
          }
        }

        std::uint64_t presentBytes = 0;
        std::string dataPath = filePath;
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
            refuse("The MetaImage data file \"" + dataFile + "\" does not exist.");
          }
          presentBytes = fileLength(dataPath);
        }
        // A positive HeaderSize is skipped before the data.
        const double skipped = pattern || list ? 0.0 : headerSizeSkip(fields);
        if (skipped > 0.0)
        {
          presentBytes = skipped >= static_cast<double>(presentBytes) ? 0 : presentBytes - static_cast<std::uint64_t>(skipped);
        }

        // MetaIO allocates what CompressedDataSize says before it reads a byte,
        // whatever the rest of the header holds.
        if (fields.count("CompressedDataSize") != 0)
        {
          // A size that is no number MetaIO takes as 0: it decodes nothing
          // and gives zeros.
          double compressedBytes = -1.0;
          if (!(std::istringstream(fields["CompressedDataSize"]) >> compressedBytes))
          {
            refuse("The MetaImage CompressedDataSize \"" + printable(fields["CompressedDataSize"]) +
                   "\" is no number.");
          }
          if (!(compressedBytes >= 0.0) || compressedBytes > static_cast<double>(presentBytes))
          {
            std::ostringstream problem;
            problem << "The header claims " << fields["CompressedDataSize"]
                    << " bytes of compressed data, the file holds " << presentBytes << ".";
            refuse(problem.str());
          }
        }

        // MetaIO takes an element type by its first characters and reads
        // on with the data checks (of a type unknown here) left out.
        if (metaElementType(fields["ElementType"]) == nullptr)
        {
          refuse("The MetaImage ElementType \"" + printable(fields["ElementType"]) + "\" is not an element type " +
                 "of image values.");
        }
        // MetaIO allocates the image from these sizes before it reads a byte,
        // whichever form the data takes.
        const std::size_t elementSize = metaElementType(fields["ElementType"])->size;
        double channels = 1.0;
        if (fields.count("ElementNumberOfChannels") != 0)
        {
          const std::string& count = fields["ElementNumberOfChannels"];
          if (count.empty() || count.size() > 9 || count.find_first_not_of("0123456789") != std::string::npos)
          {
            refuse("The MetaImage ElementNumberOfChannels \"" + count + "\" is not a whole number.");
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
        // Whether compressed data decodes in full is tested after the header
        // is read (checkMetaImageData), where the reader may decode it itself.
        checkDecodedSizeBound(dataBytes, voxelCount * channels, presentBytes,
                              compressed ? Encoding::Zlib : (text ? Encoding::Text : Encoding::Raw));
        if (compressed && fields["ElementDataFile"] == "LOCAL" && fields.count("CompressedDataSize") == 0)
        {
          // MetaIO cannot tell where such data ends: it reports "Uncompress
          // failed" and gives zeros.
          refuse("The MetaImage header has compressed LOCAL data but no CompressedDataSize.");
        }
      }

      bool metaImageDirectData(const itk::ImageIOBase& imageIO, const std::string& filePath, DirectData& data)
      {
        MetaImageStream stream;
        if (std::string(imageIO.GetNameOfClass()) != "MetaImageIO" || !compressedStream(filePath, stream))
          return false;
        // MetaIO reads a HeaderSize in the header's own file otherwise than
        // after the header: such data is left to it.
        if (stream.localAfterHeaderSize)
          return false;
        // Channels lie interleaved in the stream, as in the image.
        data.path = stream.path;
        data.offset = stream.offset;
        data.compressed = true;
        data.compressedBytes = stream.compressedBytes;
        data.swapBytes = swapsBytes(stream.bigEndian, imageIO.GetComponentSize());
        data.storedType = imageIO.GetComponentType();
        data.storedSize = imageIO.GetComponentSize();
        return true;
      }

      bool checkMetaImageData(const itk::ImageIOBase& imageIO, const std::string& filePath, bool decodedByCaller)
      {
        if (std::string(imageIO.GetNameOfClass()) != "MetaImageIO")
          return false;
        // A compressed stream is one the caller can decode (metaImageDirectData).
        MetaImageStream stream;
        if (!decodedByCaller && compressedStream(filePath, stream))
          checkCompressedStream(filePath, stream.path, stream.offset,
                                static_cast<std::uint64_t>(imageIO.GetImageSizeInBytes()), nullptr, 0, 0,
                                stream.compressedBytes);
        // Text data, parsed in full as MetaIO reads it: from the byte
        // HeaderSize names, else after the header (LOCAL) or from the data
        // file's start, as numbers of the element type.
        std::ifstream file(filePath, std::ios::in | std::ios::binary);
        MetaImageHeader header = readMetaImageHeader(file);
        std::map<std::string, std::string>& fields = header.fields;
        if (header.dataFileFound && fields.count("BinaryData") != 0 && !isTrue(fields["BinaryData"]))
        {
          const MetaElementType* element = metaElementType(fields["ElementType"]);
          const std::string& dataFile = fields["ElementDataFile"];
          const bool local = dataFile == "LOCAL";
          const double skipped = headerSizeSkip(fields);
          const std::string path = local ? filePath : resolvedDataPath(dataFile, filePath);
          const std::uint64_t offset = skipped > 0.0 ? static_cast<std::uint64_t>(skipped) : (local ? header.bytes : 0);
          if (element != nullptr)
            checkTextValues(filePath, path, offset, static_cast<std::uint64_t>(imageIO.GetImageSizeInComponents()),
                            element->type, TextNumbers::DecimalThroughDouble);
        }
        return true;
      }
    } // namespace rules
  }   // namespace imagefile
} // namespace crg
