#ifndef CRG_PLM_PARAM_GENERATOR_H
#define CRG_PLM_PARAM_GENERATOR_H

#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace crg
{
  namespace algorithm
  {
    namespace plastimatch
    {
      /** Builds the value list of one Plastimatch parameter, e.g.
       * ParamGenerator().add(4).add(4).add(2) for "res=4 4 2". Plain value class. */
      class ParamGenerator
      {
      public:
        using ParamType = std::vector<std::string>;

        ParamGenerator() = default;

        /** Appends a value unchanged. */
        ParamGenerator& add(const std::string& value)
        {
          _values.push_back(value);
          return *this;
        }

        ParamGenerator& add(const char* value)
        {
          return add(std::string(value ? value : ""));
        }

        /** Appends a number in its shortest decimal text (15 significant digits for floating
         * point values). */
        template <typename TValue, typename = std::enable_if_t<std::is_arithmetic<TValue>::value>>
        ParamGenerator& add(TValue value)
        {
          std::ostringstream stream;
          if (std::is_floating_point<TValue>::value)
          {
            stream << std::setprecision(std::numeric_limits<double>::digits10) << value;
          }
          else if (std::is_same<TValue, bool>::value)
          {
            stream << (value ? 1 : 0);
          }
          else
          {
            stream << +value;
          }
          return add(stream.str());
        }

        operator ParamType() const
        {
          return _values;
        }

      private:
        ParamType _values;
      };
    } // namespace plastimatch
  }   // namespace algorithm
} // namespace crg

#endif
