// VTK legacy structured points (".vtk"), binary and ascii: the header read in
// full, every line a keyword of the format in its place, and the data after
// it against the file. ITK's reader looks for its keywords anywhere in a line
// (a damaged header still yields sizes), allocates the header's size and
// reads a short file without a word.

#include "crgImageFileCheckRules.h"

#include "itksys/SystemTools.hxx"

#include <cmath>
#include <fstream>
#include <limits>
#include <locale>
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
        // A VTK header is short; reading stops here at the latest.
        constexpr std::uint64_t vtkMaximumHeaderBytes = 1u << 20;
        constexpr std::size_t vtkMaximumHeaderLines = 64;

        std::vector<std::string> wordsOf(const std::string& line)
        {
          std::istringstream stream(line);
          std::vector<std::string> words;
          for (std::string word; stream >> word;)
            words.push_back(word);
          return words;
        }

        bool isWholeNumber(const std::string& word, double& value)
        {
          if (word.empty() || word.size() > 10 || word.find_first_not_of("0123456789") != std::string::npos)
            return false;
          value = std::stod(word);
          return value <= std::numeric_limits<int>::max();
        }

        bool isFiniteNumber(const std::string& word)
        {
          std::istringstream stream(word);
          double value = 0.0;
          return (stream >> value) && (stream >> std::ws).eof() && std::isfinite(value);
        }

        // What the header says, as far as the data check needs it.
        struct VTKHeader
        {
          bool binary = false;
          double voxels = 1.0;
          unsigned components = 1;
          // COLOR_SCALARS: unsigned char, written as numbers from 0 to 1 in
          // ASCII files.
          bool colourScalars = false;
          // Bytes up to the data.
          std::uint64_t bytes = 0;
        };

        // Reads the header line by line; refuses a line that is not the
        // keyword the format has in its place.
        VTKHeader readVTKHeader(const std::string& filePath)
        {
          std::ifstream file(filePath, std::ios::in | std::ios::binary);
          VTKHeader header;
          std::string line;
          std::size_t number = 0;
          const auto refuseLine = [&](const std::string& why) {
            std::string shown = line.substr(0, 64);
            for (char& c : shown)
              if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
                c = '?';
            refuse("The VTK header line " + std::to_string(number) + " (\"" + shown + "\") " + why + ".");
          };
          const auto nextLine = [&]() {
            while (number < vtkMaximumHeaderLines && std::getline(file, line))
            {
              ++number;
              if (!line.empty() && line.back() == '\r')
                line.pop_back();
              header.bytes = static_cast<std::uint64_t>(file.tellg());
              if (header.bytes > vtkMaximumHeaderBytes)
                break;
              // Blank lines between the header's lines are skipped, as ITK does.
              if (number <= 2 || !line.empty())
                return true;
            }
            refuse("The VTK header ends before it names its data.");
          };
          nextLine();
          if (itksys::SystemTools::LowerCase(line).rfind("# vtk datafile version", 0) != 0)
            refuseLine("is not \"# vtk DataFile Version\"");
          nextLine(); // the title
          nextLine();
          const std::string form = itksys::SystemTools::LowerCase(trimmed(line));
          if (form != "ascii" && form != "binary")
            refuseLine("is neither ASCII nor BINARY");
          header.binary = form == "binary";
          nextLine();
          std::vector<std::string> words = wordsOf(itksys::SystemTools::LowerCase(line));
          if (words.size() != 2 || words[0] != "dataset" || words[1] != "structured_points")
            refuseLine("is not \"DATASET STRUCTURED_POINTS\"");

          // Geometry, each at most once, then POINT_DATA.
          std::set<std::string> seen;
          bool dimensions = false;
          for (;;)
          {
            nextLine();
            words = wordsOf(itksys::SystemTools::LowerCase(line));
            const std::string keyword = words.empty() ? "" : words[0];
            if (keyword == "point_data")
              break;
            if (keyword != "dimensions" && keyword != "spacing" && keyword != "aspect_ratio" && keyword != "origin")
              refuseLine("is not one of DIMENSIONS, SPACING, ORIGIN and POINT_DATA");
            if (!seen.insert(keyword == "aspect_ratio" ? "spacing" : keyword).second)
              refuseLine("repeats its keyword");
            if (words.size() != 4)
              refuseLine("does not hold three numbers");
            for (std::size_t i = 1; i < 4; ++i)
            {
              double size = 0.0;
              if (keyword == "dimensions" ? !isWholeNumber(words[i], size) || size < 1.0 : !isFiniteNumber(words[i]))
                refuseLine(keyword == "dimensions" ? "does not hold three sizes" : "does not hold three numbers");
              if (keyword == "dimensions")
                header.voxels *= size;
            }
            dimensions = dimensions || keyword == "dimensions";
          }
          double points = 0.0;
          if (!dimensions)
            refuseLine("comes before DIMENSIONS");
          if (words.size() != 2 || !isWholeNumber(words[1], points) || points != header.voxels)
            refuseLine("does not give the number of points of DIMENSIONS");

          nextLine();
          words = wordsOf(itksys::SystemTools::LowerCase(line));
          static const std::set<std::string> types = { "unsigned_char", "char",  "unsigned_short", "short",
                                                       "unsigned_int",  "int",   "unsigned_long",  "long",
                                                       "float",         "double" };
          const std::string keyword = words.empty() ? "" : words[0];
          if (keyword == "scalars")
          {
            double count = 1.0;
            if (words.size() < 3 || words.size() > 4 || types.count(words[2]) == 0 ||
                (words.size() == 4 && (!isWholeNumber(words[3], count) || count < 1.0 || count > 4.0)))
              refuseLine("is not \"SCALARS name type [1-4 components]\" of a known type");
            header.components = static_cast<unsigned>(count);
            nextLine();
            words = wordsOf(itksys::SystemTools::LowerCase(line));
            if (words.size() != 2 || words[0] != "lookup_table")
              refuseLine("is not \"LOOKUP_TABLE name\"");
          }
          else if (keyword == "vectors")
          {
            if (words.size() != 3 || types.count(words[2]) == 0)
              refuseLine("is not \"VECTORS name type\" of a known type");
            header.components = 3;
          }
          else if (keyword == "color_scalars")
          {
            double count = 0.0;
            if (words.size() != 3 || !isWholeNumber(words[2], count) || count < 1.0 || count > 4.0)
              refuseLine("is not \"COLOR_SCALARS name components\"");
            header.components = static_cast<unsigned>(count);
            header.colourScalars = true;
          }
          else
          {
            refuseLine("is not SCALARS, VECTORS or COLOR_SCALARS");
          }
          return header;
        }
      } // namespace

      bool checkVTKData(const itk::ImageIOBase& imageIO, const std::string& filePath)
      {
        if (std::string(imageIO.GetNameOfClass()) != "VTKImageIO")
          return false;
        const VTKHeader header = readVTKHeader(filePath);
        // ITK's reader finds its sizes by looking for keywords in the lines;
        // what it found must be what the header says.
        if (static_cast<double>(imageIO.GetImageSizeInPixels()) != header.voxels ||
            imageIO.GetNumberOfComponents() != header.components)
          refuse("The VTK header is not read as it is written (its sizes or components differ).");
        if (header.binary)
          checkRawBytesPresent(filePath, filePath, header.bytes, static_cast<std::uint64_t>(imageIO.GetImageSizeInBytes()));
        else
          checkTextValues(filePath, filePath, header.bytes, static_cast<std::uint64_t>(imageIO.GetImageSizeInComponents()),
                          header.colourScalars ? itk::IOComponentEnum::FLOAT : imageIO.GetComponentType());
        return true;
      }

      namespace
      {
        bool isAsciiColourScalars(const itk::ImageIOBase& imageIO, const std::string& filePath, VTKHeader& header)
        {
          if (std::string(imageIO.GetNameOfClass()) != "VTKImageIO")
            return false;
          header = readVTKHeader(filePath);
          return header.colourScalars && !header.binary;
        }
      } // namespace

      void vtkReadInformation(itk::ImageIOBase& imageIO, const std::string& filePath)
      {
        // ITK's reader gives ASCII colour scalars as the float numbers of
        // the file; VTK's reader, as the format means, as unsigned char.
        VTKHeader header;
        if (isAsciiColourScalars(imageIO, filePath, header))
          imageIO.SetComponentType(itk::IOComponentEnum::UCHAR);
      }

      bool vtkDecodesColourScalars(const itk::ImageIOBase& imageIO, const std::string& filePath)
      {
        VTKHeader header;
        return isAsciiColourScalars(imageIO, filePath, header) &&
               imageIO.GetComponentType() == itk::IOComponentEnum::UCHAR;
      }

      void vtkDecodeColourScalars(const itk::ImageIOBase& imageIO, const std::string& filePath, unsigned char* buffer,
                                  std::uint64_t bytes)
      {
        VTKHeader header;
        if (!isAsciiColourScalars(imageIO, filePath, header))
          refuse("Its data are no ASCII colour scalars.");
        std::ifstream file(filePath, std::ios::in | std::ios::binary);
        file.imbue(std::locale::classic());
        file.seekg(static_cast<std::streamoff>(header.bytes));
        for (std::uint64_t i = 0; i < bytes; ++i)
        {
          float value = 0.0f;
          if (!(file >> value))
            refuse("Its colour scalars end after " + std::to_string(i) + " of their " + std::to_string(bytes) +
                   " numbers.");
          if (!(value >= 0.0f && value <= 1.0f))
            refuse("Its colour scalar " + std::to_string(i) + " is " + numberText(value) +
                   ", outside the 0 to 1 of colour scalars.");
          // As VTK's reader turns them into unsigned char: to the nearest.
          buffer[i] = static_cast<unsigned char>(static_cast<double>(value) * 255.0 + 0.5);
        }
      }
    } // namespace rules
  }   // namespace imagefile
} // namespace crg
