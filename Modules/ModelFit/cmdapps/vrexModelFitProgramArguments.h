#ifndef VREX_MODEL_FIT_PROGRAM_ARGUMENTS_H
#define VREX_MODEL_FIT_PROGRAM_ARGUMENTS_H

#include "vrexCommandLineProgram.h"

#include <string>
#include <vector>

// The command lines of the model-fit programs: each program's argument
// declarations, the typed reads of a parsed line into its settings and the
// checks made before anything is loaded. The programs' main functions and the
// command-line fuzz entry point use the same code. Every read throws
// CommandLineError for an option without its value or of the wrong form.
namespace vrex::cmdapps
{
  struct PixelDumpSettings
  {
    std::vector<std::string> inputs;
    std::string output;
    std::string mask;
    /** The column names; the input paths unless given. */
    std::vector<std::string> captions;
  };

  void SetUpPixelDumpParser(vrexCommandLineParser& parser);
  /** False for an empty map (the parser refused the line and said why). */
  bool ReadPixelDumpSettings(const ArgumentMapType& arguments, PixelDumpSettings& settings);
  /** Empty when the captions name every input, else the message. */
  std::string CheckPixelDumpCaptions(const PixelDumpSettings& settings);

  struct FuseSettings
  {
    std::vector<std::string> inputs;
    std::string output;
    /** The first step's start, then the end of every step (ms). */
    std::vector<double> timeBounds;
  };

  void SetUpFuseParser(vrexCommandLineParser& parser);
  /** False for an empty map. A time bound must be one finite number in the
   *  "C" locale, so "3,5", "2.5ms" and words are refused. */
  bool ReadFuseSettings(const ArgumentMapType& arguments, FuseSettings& settings);
  /** Empty when no bounds are given or one more than inputs, else the message. */
  std::string CheckFuseTimeBoundCount(const FuseSettings& settings);
  /** Without explicit bounds, steps of 1 ms from 0. */
  void CompleteFuseTimeBounds(FuseSettings& settings);
  /** Empty when the bounds increase, else the message naming the first bound
   *  that does not. */
  std::string CheckIncreasingTimeBounds(const std::vector<double>& bounds);

  struct GenericFitSettings
  {
    std::string function = "Linear";
    std::string formula;
    std::string input;
    std::string output;
    std::string mask;
    bool verbose = false;
    bool roiBased = false;
  };

  /** The formula models take 1 to 10 parameters (a ... j). */
  constexpr unsigned int MaximumFormulaParameters = 10;

  void SetUpGenericFitParser(vrexCommandLineParser& parser);
  /** False for an empty map. */
  bool ReadGenericFitSettings(const ArgumentMapType& arguments, GenericFitSettings& settings);
  /** The model choice: "Linear" (exactly, parameters 0), which takes no
   *  formula, or a whole number of formula parameters from 1 to 10, which
   *  needs a formula. Empty when the
   *  choice is valid (parameters then holds the number), else the message. */
  std::string SelectGenericFitModel(const GenericFitSettings& settings, unsigned int& parameters);
}

#endif
