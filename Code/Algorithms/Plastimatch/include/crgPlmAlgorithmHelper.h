#ifndef CRG_PLM_ALGORITHM_HELPER_H
#define CRG_PLM_ALGORITHM_HELPER_H

#include "crgPlmParamGenerator.h"

#include <map>
#include <string>
#include <vector>

namespace crg
{
  namespace algorithm
  {
    namespace plastimatch
    {
      /** Values of one parameter, in order. */
      using ParamType = ParamGenerator::ParamType;
      /** One section: parameter name to values, ordered by plain character comparison. */
      using ParameterMapType = std::map<std::string, ParamType>;
      /** Element 0 is the global section, every further element one stage in stage order. */
      using ConfigurationType = std::vector<ParameterMapType>;

      /** Writes the configuration as a Plastimatch parameter file ("[GLOBAL]", then one "[STAGE]"
       * per further table; "name=v1 v2" lines), truncating an existing file. Throws
       * crg::core::ExceptionObject when the configuration has fewer than two tables, holds a name
       * or value that would not read back unchanged, or when the file cannot be opened, written
       * or closed. */
      void saveConfigurationToFile(const ConfigurationType& configuration, const std::string& filePath);

      /** Reads a Plastimatch parameter file. Throws crg::core::ExceptionObject when the file
       * cannot be opened or read, or a line holds more than one "=". */
      ConfigurationType loadConfigurationFromFile(const std::string& filePath);
    } // namespace plastimatch
  }   // namespace algorithm
} // namespace crg

#endif
