/*
 * Converts a configuration to and from a line-based text file. Saving checks the number of tables
 * and then the names and values before it opens the file, so a refused configuration leaves an
 * existing file as it was. Loading fills a current table and moves it to the result at each stage
 * marker and once more at the end. The checks on saving mirror how loading splits lines: text that
 * the reader would take as structure is refused.
 */
#include "crgPlmAlgorithmHelper.h"

#include "crgExceptionObject.h"

#include <itksys/SystemTools.hxx>

#include <fstream>

namespace crg
{
  namespace algorithm
  {
    namespace plastimatch
    {
      namespace
      {
        const char* const StageMarker = "[STAGE]";

        bool containsLineBreak(const std::string& text)
        {
          return text.find_first_of("\r\n") != std::string::npos;
        }

        bool containsStageMarker(const std::string& text)
        {
          // The reader starts a new section wherever the marker occurs in a line, so an entry
          // named "x[STAGE]" would be lost. Testing name and value apart is enough, because the
          // marker has no "=" and cannot span the two.
          return text.find(StageMarker) != std::string::npos;
        }

        /** A name reads back unchanged unless it holds "=", a line break or the stage marker. */
        bool isWritableName(const std::string& name)
        {
          return name.find('=') == std::string::npos && !containsLineBreak(name) && !containsStageMarker(name);
        }

        /** Values are separated by single spaces, so a value must be non-empty and free of spaces,
         * "=", line breaks and the stage marker to read back as the same list. */
        bool isWritableValue(const std::string& value)
        {
          // A single empty value would be written as "a=", the same text as an empty list. A value
          // "1 2" would come back as two values.
          return !value.empty() && value.find_first_of(" =") == std::string::npos && !containsLineBreak(value) &&
                 !containsStageMarker(value);
        }

        void checkConfiguration(const ConfigurationType& configuration, const std::string& filePath)
        {
          for (const auto& table : configuration)
          {
            for (const auto& entry : table)
            {
              if (!isWritableName(entry.first))
              {
                crgGenericDefaultExceptionMacro(
                  << "Cannot save configuration. Parameter name must not contain '=', line breaks or \"[STAGE]\". "
                     "Parameter name: "
                  << entry.first << "; file path: " << filePath);
              }
              for (const auto& value : entry.second)
              {
                if (!isWritableValue(value))
                {
                  crgGenericDefaultExceptionMacro(
                    << "Cannot save configuration. Parameter value must not be empty and must not contain spaces, "
                       "'=', line breaks or \"[STAGE]\". Parameter name: "
                    << entry.first << "; value: '" << value << "'; file path: " << filePath);
                }
              }
            }
          }
        }

        void writeTable(std::ostream& stream, const ParameterMapType& table)
        {
          for (const auto& entry : table)
          {
            stream << entry.first << "=";
            bool first = true;
            for (const auto& value : entry.second)
            {
              // The separator goes before each value but the first, since a trailing space would
              // read back as an extra empty value.
              if (!first)
              {
                stream << " ";
              }
              stream << value;
              first = false;
            }
            stream << std::endl;
          }
        }
      } // namespace

      void saveConfigurationToFile(const ConfigurationType& configuration, const std::string& filePath)
      {
        // Loading a file without a stage marker gives one table, and such a result is refused
        // here.
        if (configuration.size() < 2)
        {
          crgGenericDefaultExceptionMacro(<< "Cannot save configuration. Config seems to be invalid, containing less "
                                             "then two parts (GLOBAL and one STAGE is mandatory). File path: "
                                          << filePath);
        }
        checkConfiguration(configuration, filePath);

        std::ofstream file(filePath.c_str(), std::ios::out | std::ios::trunc);
        if (!file.is_open())
        {
          crgGenericDefaultExceptionMacro(<< "Cannot open or create parameter map file to save. File path: "
                                          << filePath);
        }

        bool isGlobal = true;
        for (const auto& table : configuration)
        {
          // The reader needs no global marker: it skips that line because it has no "=".
          file << (isGlobal ? "[GLOBAL]" : StageMarker) << std::endl;
          writeTable(file, table);
          isGlobal = false;
        }
        file.flush();

        // Error flags stay set, so one test here covers a failure in any earlier write.
        if (!file.good())
        {
          crgGenericDefaultExceptionMacro(<< "Cannot write parameter map file. File path: " << filePath);
        }

        // Closing explicitly lets a late failure be reported; the destructor would hide it.
        file.close();
        if (file.fail())
        {
          crgGenericDefaultExceptionMacro(<< "Cannot close parameter map file after writing. File path: "
                                          << filePath);
        }
      }

      ConfigurationType loadConfigurationFromFile(const std::string& filePath)
      {
        std::ifstream file(filePath.c_str());
        if (!file.is_open())
        {
          crgGenericDefaultExceptionMacro(<< "ERROR: could not open " << filePath << " for reading.");
        }

        ConfigurationType result;
        ParameterMapType currentTable;
        std::string line;

        while (itksys::SystemTools::GetLineFromStream(file, line))
        {
          if (line.find(StageMarker) != std::string::npos)
          {
            // The first marker closes the global section, even an empty one. Two markers in a row
            // give an empty stage.
            result.push_back(currentTable);
            currentTable.clear();
            continue;
          }

          // An empty right side still counts as a part: "b=" gives "b" and "", and splitting "" at
          // spaces then gives an empty list.
          const std::vector<std::string> parts = itksys::SystemTools::SplitString(line, '=', false);
          if (parts.size() < 2)
          {
            continue;
          }
          if (parts.size() > 2)
          {
            crgGenericDefaultExceptionMacro(
              << "ERROR: invalid configuration file. Seems to be more then one '=' per line. Invalid line" << line);
          }

          // The first occurrence of a name within a section wins.
          currentTable.insert(std::make_pair(parts[0], itksys::SystemTools::SplitString(parts[1], ' ', false)));
        }

        // The loop also ends on a read error; a normal end of file does not set the bad bit.
        if (file.bad())
        {
          crgGenericDefaultExceptionMacro(<< "ERROR: could not read " << filePath << " completely.");
        }

        // The last section has no marker after it. A file with n marker lines thus gives n + 1
        // tables, and an empty file gives one empty table.
        result.push_back(currentTable);
        return result;
      }
    } // namespace plastimatch
  }   // namespace algorithm
} // namespace crg
