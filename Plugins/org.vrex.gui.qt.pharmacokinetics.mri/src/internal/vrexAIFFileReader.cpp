/*
 * Reads an arterial input function from comma-separated text and judges whether its samples can
 * serve a fit of a given time series. Reading is strict: the first line that does not give two
 * numbers ends it with an exception naming that line. The two checks don't throw for an unsuitable
 * curve but return the reason as text, and an empty text means no objection. They also return
 * empty text when there are no samples or no series times, so a caller has to detect a missing AIF
 * itself. Neither check needs its times sorted.
 */
#include "vrexAIFFileReader.h"

#include <boost/tokenizer.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>
#include <utility>

namespace vrex::perfusion
{
  // what() carries the line number in front of the reason, while the bare reason and the number
  // are also kept apart.
  AIFFileError::AIFFileError(unsigned int line, const std::string& text)
    : std::runtime_error("line " + std::to_string(line) + ": " + text), m_Line(line), m_Text(text)
  {
  }

  namespace
  {
    // Leading blanks are skipped by the extraction, so " 1.5" passes, while "1.5 ", "1.5s" and an
    // empty field throw. A number too large for a double sets the fail bit and throws as well.
    double ToDouble(const std::string& field)
    {
      std::istringstream stream(field);
      // A new stream takes the global locale, under which the decimal sign could be a comma; the
      // classic one always reads "1.5" with a dot.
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
    // Binary mode leaves the bytes unchanged on each platform, so a carriage return before the
    // newline stays in the line's last field.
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
        // Built inside the try block because the tokenizer itself throws on an invalid escape
        // sequence, which then gets its line number too.
        const Tokenizer tokens(line, separator);
        auto field = tokens.begin();
        // An empty line yields no field at all, so a blank line between samples is an error, as is
        // a header line of text.
        if (field == tokens.end())
          throw std::runtime_error("Cannot convert string to double. String: ");
        const double time = ToDouble(*field);
        // Fields after the second are never looked at.
        if (++field == tokens.end())
          throw std::runtime_error("The line has fewer than two fields.");
        const double value = ToDouble(*field);
        // Both fields are converted before either is stored, which keeps the two lists equally
        // long.
        samples.times.push_back(time);
        samples.values.push_back(value);
      }
      catch (const std::exception& e)
      {
        throw AIFFileError(number, e.what());
      }
    }
    // An empty file gets here without an error and gives empty lists. Samples keep the file's
    // order, duplicates included.
    return samples;
  }

  namespace
  {
    struct TimeRange
    {
      double first = 0.0;
      double last = 0.0;
    };

    // The list must not be empty, since the iterators are dereferenced unchecked; the callers test
    // for that first.
    TimeRange RangeOf(const std::vector<double>& times)
    {
      const auto [first, last] = std::minmax_element(times.begin(), times.end());
      return { *first, *last };
    }

    // The scale turns AIF times into the series' unit. With a series from 0 to 300 and a tolerance
    // of 0.05, an AIF from 0.04 to 299.96 still covers it.
    bool Covers(const std::vector<double>& aifTimes, double scale, const TimeRange& series, double tolerance)
    {
      const TimeRange aif = RangeOf(aifTimes);
      if (aif.first * scale > series.first + tolerance || aif.last * scale < series.last - tolerance)
        return false;
      // Spanning the range is not enough. Millisecond times 0, 5000, ..., 300000 span a series of
      // 0 to 300 s, but only the sample at 0 lies inside, so they fail at scale 1 and pass at
      // 0.001.
      const auto inside = std::count_if(aifTimes.begin(), aifTimes.end(),
                                        [&](double t)
                                        {
                                          return t * scale >= series.first - tolerance &&
                                                 t * scale <= series.last + tolerance;
                                        });
      return inside >= 2;
    }

    // Six significant digits, for messages only: 1234567 becomes 1.23457e+06.
    std::string Number(double value)
    {
      std::ostringstream stream;
      stream.imbue(std::locale::classic());
      stream.precision(6);
      stream << value;
      return stream.str();
    }
  } // namespace

  std::string CheckAIFCoverage(const std::vector<double>& aifTimes,
                               const std::vector<double>& seriesTimes,
                               const std::string& file,
                               const std::string& seriesName)
  {
    if (aifTimes.empty() || seriesTimes.empty())
      return {};
    const TimeRange series = RangeOf(seriesTimes);
    // Gaps need ordered times, and equal neighbours are skipped so that the tolerance can't become
    // zero: 0, 5, 5, 12 has the gaps 5 and 7, hence a tolerance of 0.05.
    std::vector<double> sorted = seriesTimes;
    std::sort(sorted.begin(), sorted.end());
    double shortestFrame = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < sorted.size(); ++i)
      if (sorted[i] > sorted[i - 1])
        shortestFrame = std::min(shortestFrame, sorted[i] - sorted[i - 1]);
    // A series of one time point (or of equal ones) is met within a micro second.
    const double tolerance = std::isfinite(shortestFrame) ? 0.01 * shortestFrame : 1e-6;
    if (Covers(aifTimes, 1.0, series, tolerance))
      return {};
    const TimeRange aif = RangeOf(aifTimes);
    std::string text = "The AIF file \"" + file + "\" is refused: its times run from " + Number(aif.first) +
                       " to " + Number(aif.last) + ", the series \"" + seriesName + "\" runs from " +
                       Number(series.first) + " s to " + Number(series.last) +
                       " s. The AIF must cover the series' time range, in seconds.";
    // This only extends the message; the samples are not rescaled and the file stays refused.
    if (Covers(aifTimes, 0.001, series, tolerance))
      text += " The file's times look like milliseconds: give them in seconds (divided by 1000).";
    return text;
  }

  namespace
  {
    // The AIF at time t as the models read it: 0 before its first sample, linear between samples, held after
    // the last one.
    double AIFAt(const std::vector<std::pair<double, double>>& samples, double t)
    {
      // Samples must be non-empty and sorted by time. This test and the next also guarantee that
      // the search below finds a sample after t and one before it.
      if (t < samples.front().first)
        return 0.0;
      if (t >= samples.back().first)
        return samples.back().second;
      // Among samples of equal time, the last one becomes the left neighbour.
      const auto after = std::upper_bound(samples.begin(), samples.end(), t,
                                          [](double time, const std::pair<double, double>& s) { return time < s.first; });
      const auto before = after - 1;
      const double span = after->first - before->first;
      if (span <= 0.0)
        return after->second;
      // For samples (0, 0) and (10, 4), t = 2.5 gives w = 0.25 and the value 1.
      const double w = (t - before->first) / span;
      return before->second + w * (after->second - before->second);
    }
  } // namespace

  std::string CheckAIFSignal(const std::vector<double>& aifTimes,
                             const std::vector<double>& aifValues,
                             const std::vector<double>& seriesTimes,
                             double reference,
                             const std::string& source,
                             const std::string& seriesName)
  {
    if (aifTimes.empty() || aifTimes.size() != aifValues.size() || seriesTimes.empty())
      return {};
    std::vector<std::pair<double, double>> samples;
    for (std::size_t i = 0; i < aifTimes.size(); ++i)
      samples.emplace_back(aifTimes[i], aifValues[i]);
    // Stable, so samples of equal time keep their given order, on which the interpolation's choice
    // among them depends.
    std::stable_sort(samples.begin(), samples.end(),
                     [](const std::pair<double, double>& a, const std::pair<double, double>& b) { return a.first < b.first; });
    // The last time decides which samples count; the first one only appears in the message.
    const TimeRange series = RangeOf(seriesTimes);

    // The models convolve the AIF from its first sample on, so everything up to the series' last time point
    // counts (also a bolus before the series starts): the largest magnitude of the samples until then and of
    // the AIF at that time point.
    double inside = std::abs(AIFAt(samples, series.last));
    std::size_t samplesInside = 0;
    std::size_t nonFinite = 0;
    for (const auto& [time, value] : samples)
      if (time <= series.last)
      {
        // std::max keeps its first argument when the second is NaN, so a NaN sample would vanish
        // here; that is why non-finite samples are counted separately. The finite test on the
        // maximum also catches a bad sample just after the end that interpolation draws in.
        inside = std::max(inside, std::abs(value));
        ++samplesInside;
        nonFinite += std::isfinite(value) ? 0 : 1;
      }
    // A NaN or infinite AIF makes every model curve NaN: no voxel could be fitted.
    if (nonFinite > 0 || !std::isfinite(inside))
      return source + " is refused: it holds NaN or infinite values up to the end of the series \"" + seriesName +
             "\" (" + std::to_string(nonFinite) + " of its " + std::to_string(samplesInside) +
             " samples until then). Every voxel's model curve would be NaN. The AIF must be finite within the "
             "series' time range.";
    // Zero is meant relative to the reference: 500 gives a threshold of 5e-7, and a reference of 0
    // falls back to 1e-12.
    const double threshold = std::max(1e-12, 1e-9 * std::abs(reference));
    // Samples (0, 0) and (100, 5) pass for a series ending at 50, because the interpolated 2.5
    // counts although the only sample until then is zero.
    if (inside > threshold)
      return {};

    std::string text = source + " is refused: it is zero up to the end of the series \"" + seriesName + "\" (" +
                       Number(series.first) + " s to " + Number(series.last) + " s; largest magnitude until then " +
                       Number(inside) + ")";
    // Searches all samples, also those after the series, to tell a late bolus from a curve that is
    // zero throughout. An infinite peak leaves the extra clause out.
    const auto peak = std::max_element(samples.begin(), samples.end(),
                                       [](const std::pair<double, double>& a, const std::pair<double, double>& b)
                                       { return std::abs(a.second) < std::abs(b.second); });
    // Only samples after the series' end can be larger than the threshold here.
    if (std::isfinite(peak->second) && std::abs(peak->second) > threshold)
      text += ", it reaches " + Number(peak->second) + " only at " + Number(peak->first) + " s, after the series ends";
    text += ". Every voxel would keep its start values. The AIF must rise within the series' time range.";
    return text;
  }
} // namespace vrex::perfusion
