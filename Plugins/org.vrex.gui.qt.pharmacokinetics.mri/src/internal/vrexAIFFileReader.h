#ifndef VREXAIFFILEREADER_H
#define VREXAIFFILEREADER_H

#include <stdexcept>
#include <string>
#include <vector>

namespace vrex::perfusion
{
  /** The samples of an arterial input function file, in file order. */
  struct AIFSamples
  {
    std::vector<double> times;
    std::vector<double> values;
  };

  /** A line of an AIF file that cannot be read; what() is "line <n>: <text>". */
  class AIFFileError : public std::runtime_error
  {
  public:
    AIFFileError(unsigned int line, const std::string& text);
    unsigned int Line() const { return m_Line; }
    const std::string& Text() const { return m_Text; }

  private:
    unsigned int m_Line;
    std::string m_Text;
  };

  /**
   * Reads an AIF file: one sample a line (lines end at a line feed; one after
   * the last line adds no sample), fields split at commas by Boost's escaped
   * list separator (escape "\", separator ",", quote "\""), field 1 the time,
   * field 2 the value, further fields ignored. A field is one number in the
   * "C" locale, leading blanks allowed, nothing after it. The whole file is
   * read before anything is answered: a line that fails (an escape error of
   * the separator, "Cannot convert string to double. String: <field>", fewer
   * than two fields) throws AIFFileError naming the line (counted from 1). A
   * file that cannot be opened throws std::runtime_error "Could not open AIF
   * File!".
   */
  AIFSamples ReadAIFFile(const std::string& path);

  /**
   * Whether the AIF times of a file serve a series of that time grid (both
   * in seconds, the series' unit): empty when they do, else the reason,
   * naming the file, the series and both time ranges. They serve when they
   * reach from the series' first to its last time point (give or take 1 %
   * of its shortest frame) with at least two samples in that range. Times
   * that would serve once divided by 1000 are said to look like
   * milliseconds. No AIF times or no series grid: empty (nothing to check).
   */
  std::string CheckAIFCoverage(const std::vector<double>& aifTimes,
                               const std::vector<double>& seriesTimes,
                               const std::string& file,
                               const std::string& seriesName);
  /**
   * Whether an AIF can move a fit of a series of that time grid (times in
   * seconds): empty when it can, else the reason, naming the AIF's source
   * (as "The AIF file \"...\"" or "The AIF of the mask \"...\" in \"...\""),
   * the series and its time range. The AIF is read as the models read it
   * (0 before its first sample, linear between samples, held after the last
   * one) and convolved from its first sample on; it is refused when its
   * largest magnitude up to the series' last time point is at most
   * max(1e-12, 1e-9 * reference), reference being a magnitude of the data
   * the AIF belongs to (the largest AIF value of the whole file, or of the
   * image the AIF is taken from). With such an AIF every model of the AIF
   * family is zero over the series whatever its parameters, and every voxel
   * would keep its start values. When the AIF rises after the series ends,
   * the reason says where. An AIF that holds a NaN or an infinite value up
   * to the series' last time point is refused too (every model curve would
   * be NaN), with the number of such samples. Times and values of different lengths, no
   * samples or no series grid: empty (nothing to check).
   */
  std::string CheckAIFSignal(const std::vector<double>& aifTimes,
                             const std::vector<double>& aifValues,
                             const std::vector<double>& seriesTimes,
                             double reference,
                             const std::string& source,
                             const std::string& seriesName);
} // namespace vrex::perfusion

#endif
