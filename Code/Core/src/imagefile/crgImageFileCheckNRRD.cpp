// NRRD: the image data in every encoding ITK's reader takes (raw, gzip,
// ascii/text/txt, hex), in the header's file, a detached file, a list of files
// or a file-name pattern, against what the header claims.

#include "crgImageFileCheckRules.h"

#include "itksys/SystemTools.hxx"

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <fstream>
#include <cmath>
#include <limits>
#include <locale>
#include <map>
#include <set>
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
        // A NRRD header is short, but its comments, content and key/value
        // pairs may hold lines of any length, which ITK's reader reads:
        // reading stops here at the latest, and a header that has not ended
        // there is refused.
        constexpr std::uint64_t maximumHeaderBytes = std::uint64_t(64) << 20;
        // At most this many data files of a list or pattern are looked at.
        constexpr std::size_t maximumDataFiles = 65536;

        struct NrrdHeader
        {
          std::map<std::string, std::string> fields;
          // Bytes of the header, up to and with its blank line.
          std::uint64_t bytes = 0;
          bool ended = false;
          // Whether reading stopped at maximumHeaderBytes, before the end of
          // the file and of the header.
          bool cut = false;
          // The names after "data file: LIST".
          std::vector<std::string> listed;
          // The first line that is no comment, key/value pair nor field of
          // the format's, where it is longer than longestNrrdField (teem
          // quotes such a line in its refusal): its number (from 1) and
          // length; 0 where there is none.
          std::size_t longUnknownLine = 0;
          std::size_t longUnknownLineLength = 0;
        };

        // Field values longer than NrrdIO's fixed buffers take: it copies
        // them into its messages (biff's of AIR_STRLEN_HUGE, 1024
        // characters with their text), and the program aborts on the
        // overflow. Its fields (of their names without spaces) but for
        // content, which it keeps as given, are held to half that; so is a
        // line that names no field, which teem quotes in its refusal.
        constexpr std::size_t longestNrrdField = 512;

        // The name of a NRRD field (of its name without spaces) as the
        // format writes it, but for content; null for any other.
        const char* nrrdFieldName(const std::string& key)
        {
          static const std::map<std::string, const char*> names = {
            { "dimension", "dimension" }, { "type", "type" }, { "blocksize", "block size" },
            { "encoding", "encoding" }, { "endian", "endian" }, { "min", "min" }, { "max", "max" },
            { "oldmin", "old min" }, { "oldmax", "old max" }, { "datafile", "data file" },
            { "lineskip", "line skip" }, { "byteskip", "byte skip" }, { "number", "number" },
            { "sampleunits", "sample units" }, { "space", "space" }, { "spacedimension", "space dimension" },
            { "sizes", "sizes" }, { "spacings", "spacings" }, { "thicknesses", "thicknesses" },
            { "axismins", "axis mins" }, { "axismaxs", "axis maxs" }, { "centers", "centers" },
            { "centerings", "centerings" }, { "labels", "labels" }, { "units", "units" }, { "kinds", "kinds" },
            { "spaceunits", "space units" }, { "spaceorigin", "space origin" },
            { "spacedirections", "space directions" }, { "measurementframe", "measurement frame" },
          };
          const auto name = names.find(key);
          return name == names.end() ? nullptr : name->second;
        }

        // The next line of in without its line end, of at most limit bytes;
        // taken, the bytes it took (its '\n' too). False at the end of the
        // file.
        bool nextLine(std::streambuf& in, std::uint64_t limit, std::string& line, std::uint64_t& taken)
        {
          line.clear();
          taken = 0;
          while (taken < limit)
          {
            const int c = in.sbumpc();
            if (c == std::char_traits<char>::eof())
              return taken > 0;
            ++taken;
            if (c == '\n')
              return true;
            line.push_back(static_cast<char>(c));
          }
          return true;
        }

        // A field's name as the fields are keyed: without its spaces and in
        // lower case (teem takes "Byte Skip" for "byte skip").
        std::string fieldKey(std::string name)
        {
          name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
          std::transform(name.begin(), name.end(), name.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
          return name;
        }

        bool readNrrdHeader(const std::string& filePath, NrrdHeader& header)
        {
          std::ifstream file(filePath, std::ios::in | std::ios::binary);
          char magic[4] = {};
          file.read(magic, 4);
          if (file.gcount() != 4 || std::string(magic, 4) != "NRRD")
            return false; // not a NRRD header (and no line of it to read)
          file.seekg(0);
          std::streambuf& in = *file.rdbuf();
          std::string line;
          std::uint64_t taken = 0;
          if (!nextLine(in, maximumHeaderBytes, line, taken))
            return false;
          header.bytes = taken;
          bool list = false;
          std::size_t number = 1;
          while (header.bytes < maximumHeaderBytes && nextLine(in, maximumHeaderBytes - header.bytes, line, taken))
          {
            header.bytes += taken;
            ++number;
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
            const bool keyValue = line.find(":=") != std::string::npos;
            if (line[0] != '#' && !keyValue && header.longUnknownLine == 0 && line.size() > longestNrrdField)
            {
              const std::string name = fieldKey(line.substr(0, separator));
              if (separator == std::string::npos || (!nrrdFieldName(name) && name != "content"))
              {
                header.longUnknownLine = number;
                header.longUnknownLineLength = line.size();
              }
            }
            if (line[0] == '#' || separator == std::string::npos)
              continue; // comments and key/value pairs
            const std::string key = fieldKey(line.substr(0, separator));
            header.fields[key] = trimmed(line.substr(separator + 2));
            list = key == "datafile" && header.fields[key].rfind("LIST", 0) == 0;
          }
          header.cut = !header.ended && !list && header.bytes >= maximumHeaderBytes &&
                       in.sgetc() != std::char_traits<char>::eof();
          return true;
        }

        // A data file pattern "format first last step [subdim]" as teem reads
        // it: the value is a pattern where its first '%' that is not "%%"
        // starts a conversion "%[digits]d"; any other value is one file name,
        // '%' and blanks included. The names are made here, never by printf
        // with outside text as its format.
        bool isNrrdPattern(const std::string& value)
        {
          for (std::string::size_type at = value.find('%'); at != std::string::npos; at = value.find('%', at + 2))
          {
            if (at + 1 < value.size() && value[at + 1] == '%')
              continue;
            const std::string::size_type digitsEnd = value.find_first_not_of("0123456789", at + 1);
            return digitsEnd != std::string::npos && value[digitsEnd] == 'd';
          }
          return false;
        }

        // The file names of a pattern (isNrrdPattern), at most maximumDataFiles.
        std::vector<std::string> nrrdPatternNames(const std::string& value)
        {
          const auto invalid = [&value](const std::string& why) {
            refuse("The NRRD data file pattern \"" + value + "\" is not valid: " + why + ".");
          };
          std::istringstream words(value);
          std::string format;
          words >> format;
          std::vector<long long> numbers;
          for (std::string word; words >> word;)
          {
            if (word.size() > 11 || word.find_first_not_of("+-0123456789") != std::string::npos ||
                word.find_first_of("+-", 1) != std::string::npos || word.find_first_of("0123456789") == std::string::npos)
              invalid("\"" + word + "\" is no whole number");
            numbers.push_back(std::stoll(word));
            if (numbers.back() < std::numeric_limits<int>::min() || numbers.back() > std::numeric_limits<int>::max())
              invalid("\"" + word + "\" lies beyond the range of int");
          }
          if (numbers.size() != 3 && numbers.size() != 4)
            invalid("it needs a first and a last number and a step after the file name");
          const long long first = numbers[0];
          const long long last = numbers[1];
          const long long step = numbers[2];
          if (step == 0 || (last - first) * step < 0)
            invalid("its step does not lead from the first number to the last");
          // The format: "%%" for '%', exactly one conversion "%[0][width]d".
          std::string before;
          std::string after;
          bool converted = false;
          bool zeroPadded = false;
          std::size_t width = 0;
          for (std::size_t at = 0; at < format.size(); ++at)
          {
            std::string& text = converted ? after : before;
            if (format[at] != '%')
            {
              text.push_back(format[at]);
              continue;
            }
            if (at + 1 < format.size() && format[at + 1] == '%')
            {
              text.push_back('%');
              ++at;
              continue;
            }
            const std::size_t digits = format.find_first_not_of("0123456789", at + 1);
            if (converted || digits == std::string::npos || format[digits] != 'd')
              invalid("its file name holds a conversion other than one whole number (%d)");
            std::string spec = format.substr(at + 1, digits - at - 1);
            zeroPadded = !spec.empty() && spec[0] == '0';
            spec.erase(0, spec.find_first_not_of('0'));
            if (spec.size() > 1)
              invalid("the width of its number is beyond 9");
            width = spec.empty() ? 0 : static_cast<std::size_t>(std::stoi(spec));
            converted = true;
            at = digits;
          }
          if (!converted)
            invalid("its file name holds no conversion (%d)");
          std::vector<std::string> names;
          for (long long number = first; (step > 0 ? number <= last : number >= last) && names.size() < maximumDataFiles;
               number += step)
          {
            // printf's %d: the sign first, zeros after it or blanks before it.
            std::string digits = std::to_string(number);
            if (digits.size() < width)
              digits.insert(zeroPadded ? (number < 0 ? 1 : 0) : 0, width - digits.size(), zeroPadded ? '0' : ' ');
            names.push_back(before + digits + after);
          }
          return names;
        }

        // The data files a "data file" field names: one, a list, or a
        // pattern; none for data in the header's file.
        std::vector<std::string> nrrdDataFiles(const NrrdHeader& header, const std::string& filePath)
        {
          const auto found = header.fields.find("datafile");
          if (found == header.fields.end() || found->second.empty())
            return {};
          const std::string& dataFile = found->second;
          std::vector<std::string> names;
          if (dataFile.rfind("LIST", 0) == 0)
            names = header.listed;
          else if (isNrrdPattern(dataFile))
            names = nrrdPatternNames(dataFile);
          else
            names.push_back(dataFile);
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
          long byteSkip = 0;
          const auto field = [&header](const char* key) {
            const auto found = header.fields.find(key);
            return found == header.fields.end() ? std::string() : found->second;
          };
          for (const char* key : { "lineskip", "byteskip" })
          {
            const std::string value = field(key);
            long long number = 0;
            std::istringstream words(value);
            if (!value.empty() && (!(words >> number) || !(words >> std::ws).eof() || number < (key[0] == 'b' ? -1 : 0) ||
                                   number > (1ll << 40)))
              refuse("The NRRD " + std::string(key[0] == 'b' ? "byte skip" : "line skip") + " \"" + value +
                     "\" is not a valid count.");
            (key[0] == 'b' ? byteSkip : lineSkip) = static_cast<long>(number);
          }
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
            if (byteSkip == -1 && encoding != Encoding::Raw)
              refuse("The NRRD byte skip -1 (data at the end of the file) is for raw data only.");
            else if (encoding == Encoding::Zlib)
              piece.decodedSkip = static_cast<std::uint64_t>(byteSkip); // counts decoded bytes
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
        std::string field(const NrrdHeader& header, const char* key)
        {
          const auto found = header.fields.find(key);
          return found == header.fields.end() ? std::string() : found->second;
        }

        // The words of a per-axis field, quoted ones ("units", "labels")
        // without their quotes.
        std::vector<std::string> axisWords(const std::string& value)
        {
          std::vector<std::string> words;
          for (std::size_t at = value.find_first_not_of(" \t"); at != std::string::npos;
               at = value.find_first_not_of(" \t", at))
          {
            if (value[at] == '"')
            {
              const std::size_t end = value.find('"', at + 1);
              words.push_back(value.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
              at = end == std::string::npos ? end : end + 1;
            }
            else
            {
              const std::size_t end = value.find_first_of(" \t", at);
              words.push_back(value.substr(at, end == std::string::npos ? std::string::npos : end - at));
              at = end;
            }
          }
          return words;
        }

        // A number as teem reads one with strtod (nan and inf included);
        // false for a word that is none.
        bool nrrdNumber(const std::string& word, double& value)
        {
          std::string lower = itksys::SystemTools::LowerCase(word);
          const bool negative = !lower.empty() && lower[0] == '-';
          const std::string bare = !lower.empty() && (lower[0] == '-' || lower[0] == '+') ? lower.substr(1) : lower;
          if (bare == "nan")
            value = std::numeric_limits<double>::quiet_NaN();
          else if (bare == "inf" || bare == "infinity")
            value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
          else
          {
            std::istringstream number(word);
            number.imbue(std::locale::classic());
            if (!(number >> value) || !(number >> std::ws).eof())
              return false;
          }
          return true;
        }

        // Whether teem knows the space (its names and their short forms, in
        // any case): it refuses any other ("couldn't parse space").
        bool isNrrdSpace(const std::string& space)
        {
          static const std::set<std::string> spaces = {
            "right-anterior-superior", "ras", "left-anterior-superior", "las", "left-posterior-superior", "lps",
            "right-anterior-superior-time", "rast", "left-anterior-superior-time", "last",
            "left-posterior-superior-time", "lpst", "scanner-xyz", "scanner-xyz-time", "3d-right-handed",
            "3d-left-handed", "3d-right-handed-time", "3d-left-handed-time" };
          return spaces.count(itksys::SystemTools::LowerCase(space)) > 0;
        }

        // Whether teem takes an axis of this kind as a domain axis (one
        // that places samples: space or time), not one of components.
        bool isDomainKind(const std::string& kind)
        {
          const std::string lower = itksys::SystemTools::LowerCase(kind);
          return lower.empty() || lower == "domain" || lower == "space" || lower == "time" || lower == "none" ||
                 lower == "???" || lower == "unknown";
        }
      } // namespace

      namespace
      {
        // A data file's path (the header's folder and the name) is in
        // NrrdIO's messages too.
        constexpr std::size_t longestNrrdDataPath = 768;

        // Refuses, naming the field, a field value or a data file path that
        // NrrdIO would overflow its buffers with.
        void checkNrrdFieldLengths(const NrrdHeader& header, const std::string& filePath)
        {
          if (header.longUnknownLine != 0)
            refuse("Its NRRD header line " + std::to_string(header.longUnknownLine) + " names no field of the format "
                   "(nor is it a comment or a key/value pair) and holds " +
                   std::to_string(header.longUnknownLineLength) + " characters, more than the " +
                   std::to_string(longestNrrdField) + " that the NRRD reader takes.");
          for (const auto& entry : header.fields)
          {
            const char* const name = nrrdFieldName(entry.first);
            if (name && entry.second.size() > longestNrrdField)
              refuse("The NRRD field \"" + std::string(name) + "\" holds " + std::to_string(entry.second.size()) +
                     " characters, more than the " + std::to_string(longestNrrdField) + " that the NRRD reader takes.");
          }
          for (const std::string& listed : header.listed)
            if (listed.size() > longestNrrdField)
              refuse("The NRRD field \"data file\" lists a name of " + std::to_string(listed.size()) +
                     " characters, more than the " + std::to_string(longestNrrdField) +
                     " that the NRRD reader takes.");
          for (const std::string& path : nrrdDataFiles(header, filePath))
            if (path.size() > longestNrrdDataPath)
              refuse("The NRRD field \"data file\" names a file whose path is of " + std::to_string(path.size()) +
                     " characters, more than the " + std::to_string(longestNrrdDataPath) +
                     " that the NRRD reader takes.");
        }
      } // namespace

      void checkNrrdHeader(const std::string& filePath)
      {
        NrrdHeader header;
        if (!readNrrdHeader(filePath, header))
          return;
        if (header.cut)
          refuse("The NRRD header does not end within its first " + std::to_string(maximumHeaderBytes >> 20) +
                 " MB (no blank line before its data).");
        checkNrrdFieldLengths(header, filePath);
        nrrdDataFiles(header, filePath);
        const std::string space = field(header, "space");
        if (!space.empty() && !isNrrdSpace(space))
          refuse("The NRRD space \"" + space + "\" is none of the format's spaces (right-anterior-superior, "
                 "left-anterior-superior, left-posterior-superior or their short forms RAS, LAS, LPS, each also with "
                 "time, scanner-xyz, 3D-right-handed, 3D-left-handed, ...); a space of other axes is given by "
                 "\"space dimension\" instead.");
        // The sizes: one whole number of at least 1 per axis (teem reads
        // "1.5" as 1 and leaves the rest of the data unread).
        const std::string sizes = field(header, "sizes");
        const std::vector<std::string> sizeWords = axisWords(sizes);
        for (const std::string& word : sizeWords)
          if (word.empty() || word.size() > 18 || word.find_first_not_of("0123456789") != std::string::npos ||
              std::stoull(word) < 1)
            refuse("The NRRD sizes \"" + sizes + "\" hold \"" + word +
                   "\", which is no whole number of at least 1.");
        const std::string dimension = field(header, "dimension");
        if (!dimension.empty() && dimension != std::to_string(sizeWords.size()))
          refuse("The NRRD sizes \"" + sizes + "\" are not the " + dimension + " sizes of its dimension.");
        // The geometry: numbers that are finite, but for the "nan" that
        // teem writes for an axis of components without a spacing, the
        // spacings beside space directions (which give the spacing) and its
        // "nan" of an axis minimum or maximum that is not known.
        const bool directions = !field(header, "spacedirections").empty();
        const std::vector<std::string> kinds = axisWords(field(header, "kinds"));
        const auto domainAxis = [&kinds](std::size_t axis) { return axis >= kinds.size() || isDomainKind(kinds[axis]); };
        for (const char* key : { "spacings", "thicknesses", "axismins", "axismaxs" })
        {
          const std::vector<std::string> words = axisWords(field(header, key));
          for (std::size_t axis = 0; axis < words.size(); ++axis)
          {
            double value = 0.0;
            if (!nrrdNumber(words[axis], value))
              refuse("The NRRD " + std::string(key) + " \"" + field(header, key) + "\" hold \"" + words[axis] +
                     "\", which is no number.");
            const bool unknownAllowed = key[0] != 's' || directions || !domainAxis(axis);
            if (std::isinf(value) || (std::isnan(value) && !unknownAllowed))
              refuse("The NRRD " + std::string(key) + " \"" + field(header, key) + "\" give axis " +
                     std::to_string(axis) + " the value " + words[axis] + ", which places no voxel.");
          }
        }
        for (const char* key : { "spaceorigin", "spacedirections", "measurementframe" })
        {
          // Vectors "(x,y,z)" and "none"; every number in them finite.
          std::string value = field(header, key);
          for (char& c : value)
            if (c == '(' || c == ')' || c == ',')
              c = ' ';
          std::istringstream words(value);
          for (std::string word; words >> word;)
          {
            double number = 0.0;
            if (itksys::SystemTools::LowerCase(word) == "none")
              continue;
            if (!nrrdNumber(word, number) || !std::isfinite(number))
              refuse("The NRRD " + std::string(key == std::string("spaceorigin") ? "space origin"
                                                : key == std::string("spacedirections") ? "space directions"
                                                                                         : "measurement frame") +
                     " \"" + field(header, key) + "\" holds \"" + word + "\", which is no finite number.");
          }
        }
      }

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

      namespace
      {
        // The direction of an axis in "space directions": its numbers, or
        // none (empty).
        std::vector<std::vector<double>> spaceDirections(const NrrdHeader& header)
        {
          std::vector<std::vector<double>> directions;
          const std::string value = field(header, "spacedirections");
          for (std::size_t at = 0; at < value.size();)
          {
            const std::size_t begin = value.find_first_not_of(" \t", at);
            if (begin == std::string::npos)
              break;
            if (value[begin] == '(')
            {
              const std::size_t end = value.find(')', begin);
              std::string numbers = value.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
              std::replace(numbers.begin(), numbers.end(), ',', ' ');
              std::istringstream words(numbers);
              words.imbue(std::locale::classic());
              std::vector<double> direction;
              for (double number; words >> number;)
                direction.push_back(number);
              directions.push_back(direction);
              at = end == std::string::npos ? value.size() : end + 1;
            }
            else
            {
              directions.emplace_back(); // "none"
              at = value.find_first_of(" \t", begin);
              at = at == std::string::npos ? value.size() : at;
            }
          }
          return directions;
        }

        // The dimension of the file's space: of "space dimension", or of the
        // space it names; 0 for none.
        std::size_t spaceDimension(const NrrdHeader& header)
        {
          const std::string dimension = field(header, "spacedimension");
          if (!dimension.empty() && dimension.find_first_not_of("0123456789") == std::string::npos &&
              dimension.size() < 3)
            return static_cast<std::size_t>(std::stoul(dimension));
          const std::string space = itksys::SystemTools::LowerCase(field(header, "space"));
          if (space.empty())
            return 0;
          const bool withTime = space.find("time") != std::string::npos || space == "rast" || space == "last" ||
                                space == "lpst";
          return withTime ? 4 : 3;
        }

        itk::IOComponentEnum nrrdComponentType(const std::string& type)
        {
          using C = itk::IOComponentEnum;
          static const std::map<std::string, C> types = {
            { "signed char", C::CHAR },  { "int8", C::CHAR },  { "int8_t", C::CHAR },
            { "uchar", C::UCHAR }, { "unsigned char", C::UCHAR }, { "uint8", C::UCHAR }, { "uint8_t", C::UCHAR },
            { "short", C::SHORT }, { "short int", C::SHORT }, { "signed short", C::SHORT },
            { "signed short int", C::SHORT }, { "int16", C::SHORT }, { "int16_t", C::SHORT },
            { "ushort", C::USHORT }, { "unsigned short", C::USHORT }, { "unsigned short int", C::USHORT },
            { "uint16", C::USHORT }, { "uint16_t", C::USHORT },
            { "int", C::INT }, { "signed int", C::INT }, { "int32", C::INT }, { "int32_t", C::INT },
            { "uint", C::UINT }, { "unsigned int", C::UINT }, { "uint32", C::UINT }, { "uint32_t", C::UINT },
            { "longlong", C::LONGLONG }, { "long long", C::LONGLONG }, { "long long int", C::LONGLONG },
            { "signed long long", C::LONGLONG }, { "signed long long int", C::LONGLONG }, { "int64", C::LONGLONG },
            { "int64_t", C::LONGLONG },
            { "ulonglong", C::ULONGLONG }, { "unsigned long long", C::ULONGLONG },
            { "unsigned long long int", C::ULONGLONG }, { "uint64", C::ULONGLONG }, { "uint64_t", C::ULONGLONG },
            { "float", C::FLOAT }, { "double", C::DOUBLE } };
          const auto found = types.find(itksys::SystemTools::LowerCase(type));
          return found == types.end() ? C::UNKNOWNCOMPONENTTYPE : found->second;
        }

        // The file's layout where it is one that ITK 5.2's reader refuses
        // as "not currently handled" but the format means: domain axes
        // beside a 3D space, of which three have directions and a fourth
        // (time) has none, or two have directions (a 2D slice of the
        // space). False for any other.
        bool isBeyondItkLayout(const NrrdHeader& header)
        {
          if (spaceDimension(header) != 3)
            return false;
          const std::vector<std::string> kinds = axisWords(field(header, "kinds"));
          const std::vector<std::vector<double>> directions = spaceDirections(header);
          const std::size_t axes = axisWords(field(header, "sizes")).size();
          if (directions.size() != axes)
            return false;
          std::size_t domain = 0, directed = 0, range = 0;
          bool timeLast = true;
          for (std::size_t axis = 0; axis < axes; ++axis)
          {
            if (axis < kinds.size() && !isDomainKind(kinds[axis]))
            {
              ++range;
              continue;
            }
            ++domain;
            if (!directions[axis].empty())
            {
              ++directed;
              timeLast = timeLast && domain <= 3;
            }
          }
          return range <= 1 && ((domain == 4 && directed == 3 && timeLast) || (domain == 2 && directed == 2));
        }
      } // namespace

      bool nrrdReadInformation(itk::ImageIOBase& imageIO, const std::string& filePath, const std::string& failure)
      {
        NrrdHeader header;
        // Only ITK's own refusal of a header that teem read: a refusal of
        // teem's ("[nrrd] ...") quotes the header's lines, which may hold
        // any words.
        if (std::string(imageIO.GetNameOfClass()) != "NrrdImageIO" ||
            failure.find("not currently handled") == std::string::npos ||
            failure.find("[nrrd]") != std::string::npos || !readNrrdHeader(filePath, header) ||
            !isBeyondItkLayout(header))
          return false;
        const itk::IOComponentEnum type = nrrdComponentType(field(header, "type"));
        if (type == itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE)
          return false;
        const std::string encoding = itksys::SystemTools::LowerCase(field(header, "encoding"));
        if (encoding != "raw" && encoding != "gzip" && encoding != "gz")
          refuse("Its time axis beside a 3D space, or its 2D slice of a 3D space, is read from raw or gzip data "
                 "only, not from \"" + encoding + "\" data.");
        const std::vector<std::string> kinds = axisWords(field(header, "kinds"));
        const std::vector<std::string> sizes = axisWords(field(header, "sizes"));
        const std::vector<std::string> spacings = axisWords(field(header, "spacings"));
        const std::vector<std::string> mins = axisWords(field(header, "axismins"));
        const std::vector<std::vector<double>> directions = spaceDirections(header);
        // ITK's space is LPS: a RAS or LAS space turns its x or y.
        const std::string space = itksys::SystemTools::LowerCase(field(header, "space"));
        const bool ras = space == "right-anterior-superior" || space == "ras";
        const bool las = space == "left-anterior-superior" || space == "las";
        const double sign[3] = { ras ? -1.0 : 1.0, ras || las ? -1.0 : 1.0, 1.0 };
        std::vector<double> origin(3, 0.0);
        {
          std::string value = field(header, "spaceorigin");
          std::replace_if(value.begin(), value.end(), [](char c) { return c == '(' || c == ')' || c == ','; }, ' ');
          std::istringstream words(value);
          words.imbue(std::locale::classic());
          for (std::size_t i = 0; i < 3 && words >> origin[i]; ++i)
            origin[i] *= sign[i];
        }
        // The domain axes in their order, the components from the one other.
        std::vector<std::size_t> domainAxes;
        unsigned int components = 1;
        std::string rangeKind;
        for (std::size_t axis = 0; axis < sizes.size(); ++axis)
          if (axis < kinds.size() && !isDomainKind(kinds[axis]))
          {
            components = static_cast<unsigned int>(std::stoul(sizes[axis]));
            rangeKind = itksys::SystemTools::LowerCase(kinds[axis]);
          }
          else
            domainAxes.push_back(axis);
        const bool slice = domainAxes.size() == 2;
        const unsigned int dimensions = slice ? 3 : 4;
        imageIO.SetNumberOfDimensions(dimensions);
        std::vector<std::vector<double>> unit(dimensions, std::vector<double>(dimensions, 0.0));
        for (unsigned int i = 0; i < 2 + (slice ? 0u : 1u); ++i)
        {
          const std::vector<double>& direction = directions[domainAxes[i]];
          if (direction.size() != 3)
            refuse("Its space direction of axis " + std::to_string(domainAxes[i]) +
                   " does not hold the 3 numbers of its space.");
          const double length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
          if (!(length > 0.0))
            refuse("Its space direction of axis " + std::to_string(domainAxes[i]) + " has no length.");
          for (unsigned int r = 0; r < 3; ++r)
            unit[i][r] = sign[r] * direction[r] / length;
          imageIO.SetDimensions(i, static_cast<itk::SizeValueType>(std::stoull(sizes[domainAxes[i]])));
          imageIO.SetSpacing(i, length);
        }
        if (slice)
        {
          // The slice's normal, a third axis of one voxel.
          const std::vector<double>& a = unit[0];
          const std::vector<double>& b = unit[1];
          std::vector<double> normal = { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
          const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
          if (!(length > 0.0))
            refuse("Its two space directions are parallel: they span no slice.");
          for (unsigned int r = 0; r < 3; ++r)
            unit[2][r] = normal[r] / length;
          imageIO.SetDimensions(2, 1);
          imageIO.SetSpacing(2, 1.0);
        }
        else
        {
          // The time axis: its spacing and its minimum where the file gives
          // them (teem's "nan" where it does not: a step of 1 from 0).
          const std::size_t axis = domainAxes[3];
          double step = 1.0, first = 0.0;
          if (axis < spacings.size() && nrrdNumber(spacings[axis], step) && std::isfinite(step) && step != 0.0)
            step = std::abs(step);
          else
            step = 1.0;
          if (!(axis < mins.size() && nrrdNumber(mins[axis], first) && std::isfinite(first)))
            first = 0.0;
          unit[3][3] = 1.0;
          imageIO.SetDimensions(3, static_cast<itk::SizeValueType>(std::stoull(sizes[axis])));
          imageIO.SetSpacing(3, step);
          imageIO.SetOrigin(3, first);
        }
        for (unsigned int i = 0; i < dimensions; ++i)
        {
          imageIO.SetDirection(i, unit[i]);
          if (i < 3)
            imageIO.SetOrigin(i, origin[i]);
        }
        imageIO.SetComponentType(type);
        imageIO.SetNumberOfComponents(components);
        imageIO.SetPixelType(components == 1           ? itk::IOPixelEnum::SCALAR
                             : rangeKind == "rgb-color"  ? itk::IOPixelEnum::RGB
                             : rangeKind == "rgba-color" ? itk::IOPixelEnum::RGBA
                                                         : itk::IOPixelEnum::VECTOR);
        imageIO.SetByteOrder(field(header, "endian") == "big" ? itk::IOByteOrderEnum::BigEndian
                                                              : itk::IOByteOrderEnum::LittleEndian);
        return true;
      }

      bool nrrdDirectData(const itk::ImageIOBase& imageIO, const std::string& filePath, DirectData& data)
      {
        NrrdHeader header;
        if (std::string(imageIO.GetNameOfClass()) != "NrrdImageIO" || !readNrrdHeader(filePath, header))
          return false;
        const auto encoding = header.fields.find("encoding");
        const std::string name = encoding == header.fields.end() ? "" : itksys::SystemTools::LowerCase(encoding->second);
        // Raw data too of the layouts ITK's reader does not read itself.
        const bool gzip = name == "gzip" || name == "gz";
        if ((!gzip && !(name == "raw" && isBeyondItkLayout(header))) ||
            (imageIO.GetNumberOfComponents() != 1 && !nrrdComponentPlanes(header, imageIO, data)))
          return false;
        const std::vector<NrrdData> pieces = nrrdDataPieces(header, filePath, gzip ? Encoding::Zlib : Encoding::Raw);
        if (pieces.size() != 1)
          return false;
        const auto endian = header.fields.find("endian");
        const bool bigEndian = endian != header.fields.end() && endian->second == "big";
        data.path = pieces.front().path;
        data.offset = pieces.front().offset;
        if (!gzip && pieces.front().atEnd)
        {
          const std::uint64_t length = fileLength(data.path);
          const auto bytes = static_cast<std::uint64_t>(imageIO.GetImageSizeInBytes());
          data.offset = length > bytes ? length - bytes : 0;
        }
        data.compressed = gzip;
        data.skip = pieces.front().decodedSkip;
        data.swapBytes = swapsBytes(bigEndian, imageIO.GetComponentSize());
        data.storedType = imageIO.GetComponentType();
        data.storedSize = imageIO.GetComponentSize();
        return true;
      }

      bool nrrdTimeUnit(const itk::ImageIOBase& imageIO, const std::string& filePath, TimeUnit& unit)
      {
        NrrdHeader header;
        if (std::string(imageIO.GetNameOfClass()) != "NrrdImageIO" || !readNrrdHeader(filePath, header))
          return false;
        if (imageIO.GetNumberOfDimensions() < 4 || imageIO.GetDimensions(3) < 2)
          return true; // no time axis to measure
        // The image's fourth axis is the file's fourth domain axis (an axis
        // of components becomes the pixels').
        const std::vector<std::string> kinds = axisWords(field(header, "kinds"));
        const std::size_t axes = axisWords(field(header, "sizes")).size();
        std::size_t timeAxis = axes;
        for (std::size_t axis = 0, domain = 0; axis < axes && timeAxis == axes; ++axis)
          if (axis >= kinds.size() || isDomainKind(kinds[axis]))
            timeAxis = domain++ == 3 ? axis : axes;
        // Its unit: the axis's "units", else the fourth of "space units" in a
        // space with time ("right-anterior-superior-time" and the like).
        std::string name;
        const std::vector<std::string> units = axisWords(field(header, "units"));
        const std::vector<std::string> spaceUnits = axisWords(field(header, "spaceunits"));
        if (timeAxis < units.size())
          name = trimmed(units[timeAxis]);
        if (name.empty() && spaceUnits.size() >= 4)
          name = trimmed(spaceUnits[3]);
        const std::string lower = itksys::SystemTools::LowerCase(name);
        if (lower.empty() || lower == "???" || lower == "none" || lower == "unknown")
          unit = { 1.0, true, "milliseconds" };
        else if (lower == "s" || lower == "sec" || lower == "secs" || lower == "second" || lower == "seconds")
          unit = { 1000.0, false, "seconds" };
        else if (lower == "ms" || lower == "msec" || lower == "msecs" || lower == "millisecond" ||
                 lower == "milliseconds")
          unit = { 1.0, false, "milliseconds" };
        else if (lower == "us" || lower == "\xc2\xb5s" || lower == "\xce\xbcs" || lower == "usec" ||
                 lower == "usecs" || lower == "microsecond" || lower == "microseconds")
          unit = { 0.001, false, "microseconds" };
        else if (lower == "min" || lower == "mins" || lower == "minute" || lower == "minutes")
          unit = { 60000.0, false, "minutes" };
        else if (lower == "h" || lower == "hr" || lower == "hour" || lower == "hours")
          unit = { 3600000.0, false, "hours" };
        else
          refuse("Its time axis (axis " + std::to_string(timeAxis) + ") is measured in \"" + name +
                 "\" (units), which is no unit of time this reader knows (s, ms, us, min, h).");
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
        if (static_cast<std::uint64_t>(imageIO.GetImageSizeInComponents()) % pieces.size() != 0)
          refuse("The NRRD image data cannot be split evenly over its " + std::to_string(pieces.size()) +
                 " data files.");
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
              // With byte skip -1 the data are the file's last bytes, behind
              // the header and the lines skipped.
              checkRawBytesPresent(filePath, piece.path, piece.offset, bytes);
              break;
            case Encoding::Zlib:
              if (!decodedByCaller)
                checkCompressedStream(filePath, piece.path, piece.offset, bytes + piece.decodedSkip);
              break;
            case Encoding::Text:
              checkTextValues(filePath, piece.path, piece.offset, values, imageIO.GetComponentType(),
                              TextNumbers::DecimalOrNonFinite);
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
