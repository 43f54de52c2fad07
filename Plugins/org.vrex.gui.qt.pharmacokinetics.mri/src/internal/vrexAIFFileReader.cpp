#include "vrexAIFFileReader.h"

#include <boost/tokenizer.hpp>

#include <fstream>
#include <locale>
#include <sstream>

namespace vrex::perfusion
{
  AIFFileError::AIFFileError(unsigned int line, const std::string& text)
    : std::runtime_error("line " + std::to_string(line) + ": " + text), m_Line(line), m_Text(text)
  {
  }

  namespace
  {
    double ToDouble(const std::string& field)
    {
      std::istringstream stream(field);
      stream.imbue(std::locale::classic());
      double value = 0.0;
      stream >> value;
      // The whole field must be the number: a blank or a carriage return after it fails.
      if (stream.fail() || stream.get() != std::char_traits<char>::eof())
        throw std::runtime_error("Cannot convert string to double. String: " + field);
      return value;
    }
  } // namespace

  AIFSamples ReadAIFFile(const std::string& path)
  {
    std::ifstream file(path, std::ios::binary);
    if (!file)
      throw std::runtime_error("Could not open AIF File!");
    using Tokenizer = boost::tokenizer<boost::escaped_list_separator<char>>;
    const boost::escaped_list_separator<char> separator('\\', ',', '"');
    AIFSamples samples;
    std::string line;
    unsigned int number = 0;
    while (std::getline(file, line))
    {
      ++number;
      try
      {
        const Tokenizer tokens(line, separator);
        auto field = tokens.begin();
        if (field == tokens.end())
          throw std::runtime_error("Cannot convert string to double. String: ");
        const double time = ToDouble(*field);
        if (++field == tokens.end())
          throw std::runtime_error("The line has fewer than two fields.");
        const double value = ToDouble(*field);
        samples.times.push_back(time);
        samples.values.push_back(value);
      }
      catch (const std::exception& e)
      {
        throw AIFFileError(number, e.what());
      }
    }
    return samples;
  }
} // namespace vrex::perfusion
