// VTK legacy structured points (".vtk"), binary and ascii: the data after the
// header against the file. ITK's reader allocates the header's size and reads
// a short file without a word.

#include "crgImageFileCheckRules.h"

#include "itksys/SystemTools.hxx"

#include <fstream>

namespace crg
{
  namespace imagefile
  {
    namespace rules
    {
      namespace
      {
        // A VTK header is short; reading stops here at the latest.
        constexpr std::uint64_t maximumHeaderBytes = 1u << 20;

        bool startsWith(const std::string& line, const char* word)
        {
          return line.rfind(word, 0) == 0;
        }
      } // namespace

      bool checkVTKData(const itk::ImageIOBase& imageIO, const std::string& filePath)
      {
        if (std::string(imageIO.GetNameOfClass()) != "VTKImageIO")
          return false;
        // The header ends, as ITK's reader reads it, after the line that
        // names the data (SCALARS with its LOOKUP_TABLE, COLOR_SCALARS,
        // VECTORS or TENSORS).
        std::ifstream file(filePath, std::ios::in | std::ios::binary);
        std::string line;
        bool binary = false;
        std::uint64_t headerBytes = 0;
        bool found = false;
        for (int number = 0; !found && headerBytes < maximumHeaderBytes && std::getline(file, line); ++number)
        {
          headerBytes = static_cast<std::uint64_t>(file.tellg());
          const std::string lower = itksys::SystemTools::LowerCase(trimmed(line));
          if (number == 2)
            binary = startsWith(lower, "binary");
          if (startsWith(lower, "scalars"))
          {
            const std::streampos afterScalars = file.tellg();
            if (std::getline(file, line) && startsWith(itksys::SystemTools::LowerCase(trimmed(line)), "lookup_table"))
              headerBytes = static_cast<std::uint64_t>(file.tellg());
            else
              file.seekg(afterScalars);
            found = true;
          }
          found = found || startsWith(lower, "color_scalars") || startsWith(lower, "vectors") ||
                  startsWith(lower, "tensors");
        }
        if (!found || !file)
          return true; // the reader refuses a header without its data
        if (binary)
          checkRawBytesPresent(filePath, filePath, headerBytes, static_cast<std::uint64_t>(imageIO.GetImageSizeInBytes()));
        else
          checkTextValuesPresent(filePath, filePath, headerBytes,
                                 static_cast<std::uint64_t>(imageIO.GetImageSizeInComponents()));
        return true;
      }
    } // namespace rules
  }   // namespace imagefile
} // namespace crg
