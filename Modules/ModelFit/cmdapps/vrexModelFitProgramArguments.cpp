/*
 * Declares the options of three programs (a dump of pixel values to csv, the fusion of 3D images
 * into a 3D+t image and a pixel-based fit over time) and turns their parsed maps into settings.
 * Each set-up function registers long option names that the matching read function uses as keys,
 * so both have to change together. The read functions return false for an empty map and let
 * CommandLineError through for a missing or malformed value. The checks run on settings already
 * read and return a message, empty when there is nothing to refuse.
 */
#include "vrexModelFitProgramArguments.h"

#include <pxAny.h>

#include <cctype>
#include <cmath>
#include <locale>
#include <sstream>

namespace vrex::cmdapps
{
  void SetUpPixelDumpParser(vrexCommandLineParser& parser)
  {
    SetUpProgramHeader(
      parser, "Generic Analysis Tools", "Pixel Dumper",
      "MiniApp that allows to dump the pixel values of all passed files into a csv. The region of dumping can defined "
      "by a mask. All images (and mask) must have the same geometrie.");

    parser.beginGroup("Required I/O parameters");
    // The first flag after the default value tells the groups apart: false for the required inputs
    // and output, true for the optional mask.
    parser.addArgument("inputs", "i", vrexCommandLineParser::StringList, "Input files",
                       "list of the images that should be dumped.", px::Any(), false);
    parser.addArgument("output", "o", vrexCommandLineParser::File, "Output file", "where to save the csv.", px::Any(),
                       false, false, false, vrexCommandLineParser::Output);
    parser.endGroup();

    parser.beginGroup("Optional parameters");
    parser.addArgument("mask", "m", vrexCommandLineParser::File, "Mask file",
                       "Mask that defines the spatial image region that should be dumped. Must have the same geometry "
                       "as the input images!",
                       px::Any(), true, false, false, vrexCommandLineParser::Input);
    parser.addArgument("captions", "c", vrexCommandLineParser::StringList, "Captions of image columns",
                       "If provided the pixel columns of the csv will be named according to the passed values instead "
                       "of using the image pathes. Number of images and names must be equal.");
    parser.addArgument("help", "h", vrexCommandLineParser::Bool, "Help:", "Show this help text");
    parser.endGroup();
  }

  bool ReadPixelDumpSettings(const ArgumentMapType& arguments, PixelDumpSettings& settings)
  {
    // ParseCommandLine returns an empty map for a refused command line. Nothing is read then and
    // the settings stay as they were.
    if (arguments.empty())
    {
      return false;
    }
    settings.inputs = GetStringList(arguments, "inputs");
    settings.output = GetString(arguments, "output");
    // Optional entries are tested first because GetString throws for a name that is not in the
    // map. Without a mask the field keeps what it held, so the settings passed in should be fresh.
    if (arguments.count("mask"))
    {
      settings.mask = GetString(arguments, "mask");
    }
    // The input paths are the default column names; given captions replace them as a whole. With
    // the default both lists have the same length, so CheckPixelDumpCaptions accepts it.
    settings.captions = settings.inputs;
    if (arguments.count("captions"))
    {
      settings.captions = GetStringList(arguments, "captions");
    }
    return true;
  }

  std::string CheckPixelDumpCaptions(const PixelDumpSettings& settings)
  {
    // Captions are matched to images by count alone: three inputs with two captions are refused,
    // while an empty caption list passes.
    if (!settings.captions.empty() && settings.captions.size() != settings.inputs.size())
    {
      return "Cannot dump images. Number of given captions does not equal number of given images.";
    }
    return {};
  }

  void SetUpFuseParser(vrexCommandLineParser& parser)
  {
    SetUpProgramHeader(
      parser, "Dynamic Data Analysis Tools", "Fuse 3D to 4D Image",
      "MiniApp that allows to fuse several 3D images (with same geometry) into a 3D+t (4D) image that can be "
      "processed as dynamic data.");

    parser.beginGroup("Required I/O parameters");
    parser.addArgument("inputs", "i", vrexCommandLineParser::StringList, "Input files",
                       "Pathes to the input images that should be fused", px::Any(), false, false, false,
                       vrexCommandLineParser::Input);
    parser.addArgument("output", "o", vrexCommandLineParser::File, "Output file path",
                       "Path to the fused 3D+t image.", px::Any(), false, false, false,
                       vrexCommandLineParser::Output);
    parser.endGroup();

    parser.beginGroup("Optional parameters");
    // The bounds are registered as strings; ReadFuseSettings converts them one by one, so that a
    // refusal can quote the very text that is not a number.
    parser.addArgument(
      "time", "t", vrexCommandLineParser::StringList, "Time bounds",
      "Defines the time geometry of the resulting dynamic image in [ms]. The first number is the start time point of "
      "the first time step. All other numbers are the max bound of a time step. So the structure is [minBound0 "
      "maxBound1 [maxBound2 [... maxBoundN]]]; e.g. \"2 3.5 10\" encodes a time geometry with two time steps and that "
      "starts at 2 ms and the second time step starts at 3.5 ms and ends at 10 ms. If not set e propertional time "
      "geometry with 1 ms duration will be generated!",
      px::Any(), true, false, false, vrexCommandLineParser::Input);
    parser.addArgument("help", "h", vrexCommandLineParser::Bool, "Help:", "Show this help text");
    parser.endGroup();
  }

  namespace
  {
    // Accepts a text only if all of it is one finite number: "3.5" gives 3.5, while "3.5ms" and
    // "3,5" leave characters behind and are refused. An empty text fails at the extraction.
    double ConvertTimeBound(const std::string& text)
    {
      std::istringstream stream(text);
      // The classic locale fixes the point as decimal sign, whatever locale the program has set.
      stream.imbue(std::locale::classic());
      double value = 0.0;
      // The extraction skips leading blanks silently, so they need a test of their own. The cast
      // is required because isspace is undefined for negative char values.
      const bool leadingBlank = !text.empty() && std::isspace(static_cast<unsigned char>(text.front()));
      if (leadingBlank || !(stream >> value) || stream.peek() != std::char_traits<char>::eof() ||
          !std::isfinite(value))
      {
        throw CommandLineError("The time bound \"" + text + "\" is not a number.");
      }
      return value;
    }
  }

  bool ReadFuseSettings(const ArgumentMapType& arguments, FuseSettings& settings)
  {
    if (arguments.empty())
    {
      return false;
    }
    settings.inputs = GetStringList(arguments, "inputs");
    settings.output = GetString(arguments, "output");
    // Cleared first, so that reading into used settings does not append to old bounds. An empty
    // list afterwards means that no bounds were given, which CompleteFuseTimeBounds relies on.
    settings.timeBounds.clear();
    if (arguments.count("time"))
    {
      for (const std::string& text : GetStringList(arguments, "time"))
      {
        // A bad bound throws in the middle of the list and leaves the earlier ones stored, so the
        // settings must not be used after an exception.
        settings.timeBounds.push_back(ConvertTimeBound(text));
      }
    }
    return true;
  }

  std::string CheckFuseTimeBoundCount(const FuseSettings& settings)
  {
    // N images need N + 1 bounds, one start and then one end per time step: two images take three,
    // as in "2 3.5 10". No bounds at all pass, since defaults can be filled in.
    if (!settings.timeBounds.empty() && settings.timeBounds.size() != settings.inputs.size() + 1)
    {
      return "Cannot fuse images. Explicitly specified time bounds do not match. Use --help for more information "
             "on how to specify time bounds correctly.";
    }
    return {};
  }

  void CompleteFuseTimeBounds(FuseSettings& settings)
  {
    if (settings.timeBounds.empty())
    {
      // Counting up to and including the number of inputs gives the one bound more that is needed:
      // three inputs get 0, 1, 2 and 3, that is three steps of 1 ms. Bounds given by the user are
      // left alone.
      for (std::size_t k = 0; k <= settings.inputs.size(); ++k)
      {
        settings.timeBounds.push_back(static_cast<double>(k));
      }
    }
  }

  std::string CheckIncreasingTimeBounds(const std::vector<double>& bounds)
  {
    for (std::size_t k = 1; k < bounds.size(); ++k)
    {
      // Written as a negated "greater" so that equal bounds, which would make a time step of no
      // length, are refused and a NaN would be too. For 2, 3.5, 3.5 the loop stops at k = 2. Lists
      // of fewer than two bounds pass.
      if (!(bounds[k] > bounds[k - 1]))
      {
        std::ostringstream message;
        // Numbers are printed with a decimal point, the form in which ConvertTimeBound accepts
        // them.
        message.imbue(std::locale::classic());
        message << "Cannot fuse images. The time bounds must increase, but " << bounds[k] << " follows "
                << bounds[k - 1] << ".";
        return message.str();
      }
    }
    return {};
  }

  void SetUpGenericFitParser(vrexCommandLineParser& parser)
  {
    SetUpProgramHeader(parser, "Dynamic Data Analysis Tools", "Generic Fitting",
                       "MiniApp that allows to make a pixel based fitting on the intensity signal over "
                       "time for a given model function.");

    parser.beginGroup("Model parameters");
    // The default "Linear" is set a second time in ReadGenericFitSettings and compared in
    // SelectGenericFitModel; the three texts have to stay equal.
    parser.addArgument("function", "f", vrexCommandLineParser::String, "Model function",
                       "Function that should be used to fit the intensity signals. Options are: \"Linear\" or "
                       "\"<Parameter Number>\" (for generic formulas). Time is in seconds (the image's time bounds, "
                       "kept in ms, divided by 1000): the linear slope is per second.",
                       px::Any(std::string("Linear")));
    // The long name is spelled "formular" also as the key in ReadGenericFitSettings and in a
    // message of SelectGenericFitModel, although the settings field is called formula. A change of
    // the spelling has to reach all of them.
    parser.addArgument("formular", "y", vrexCommandLineParser::String, "Generic model function formular",
                       "Formular of a generic model (if selected) that will be parsed and fitted. Its time variable "
                       "x is in seconds (the image's time bounds, kept in ms, divided by 1000), so its rates come out "
                       "per second: b of \"a*exp(-b*x)\" in 1/s.");
    parser.endGroup();

    parser.beginGroup("Required I/O parameters");
    parser.addArgument("input", "i", vrexCommandLineParser::File, "Input file", "input 3D+t image file", px::Any(),
                       false, false, false, vrexCommandLineParser::Input);
    parser.addArgument("output", "o", vrexCommandLineParser::File, "Output file template",
                       "where to save the output parameter images. The specified path will be used as template to "
                       "determine the format (via extension) and the name \"root\". For each parameter a suffix will "
                       "be added to the name.",
                       px::Any(), false, false, false, vrexCommandLineParser::Output);
    parser.endGroup();

    parser.beginGroup("Optional parameters");
    parser.addArgument("mask", "m", vrexCommandLineParser::File, "Mask file",
                       "Mask that defines the spatial image region that should be fitted. Must have the same geometry "
                       "as the input image!",
                       px::Any(), true, false, false, vrexCommandLineParser::Input);
    parser.addArgument("verbose", "v", vrexCommandLineParser::Bool, "Verbose Output",
                       "Also writes the fit's progress (a line of percentages) and the solver's lines: its set-up "
                       "with the start values before the fit, its counts of fitted curves after it.");
    parser.addArgument("roibased", "r", vrexCommandLineParser::Bool, "Roi based fitting",
                       "Will compute a mean intesity signal over the ROI before fitting it. If this mode is used a "
                       "mask must be specified.");
    parser.addArgument("help", "h", vrexCommandLineParser::Bool, "Help:", "Show this help text");
    parser.endGroup();
  }

  bool ReadGenericFitSettings(const ArgumentMapType& arguments, GenericFitSettings& settings)
  {
    if (arguments.empty())
    {
      return false;
    }
    // Set before the lookup, so that a map without this entry still selects a model.
    settings.function = "Linear";
    if (arguments.count("function"))
    {
      settings.function = GetString(arguments, "function");
    }
    // The formula is written only when given. SelectGenericFitModel takes a formula that is not
    // empty as one from the user, so a leftover from earlier settings would be refused along with
    // "Linear".
    if (arguments.count("formular"))
    {
      settings.formula = GetString(arguments, "formular");
    }
    settings.input = GetString(arguments, "input");
    settings.output = GetString(arguments, "output");
    // The stored value decides, not the mere presence of the entry; a missing entry counts as
    // false, and one that is no bool throws.
    settings.verbose = arguments.count("verbose") ? GetBool(arguments, "verbose") : false;
    settings.roiBased = arguments.count("roibased") ? GetBool(arguments, "roibased") : false;
    if (arguments.count("mask"))
    {
      settings.mask = GetString(arguments, "mask");
    }
    return true;
  }

  // On success parameters is 0 for the linear model, else the number of formula parameters. On a
  // refusal it is not written, so callers have to look at the returned message before using it.
  std::string SelectGenericFitModel(const GenericFitSettings& settings, unsigned int& parameters)
  {
    const std::string& function = settings.function;
    // The comparison is exact: "linear" goes on to the number test and is refused there.
    if (function == "Linear")
    {
      // The linear model takes no formula: a formula given without its model would be ignored.
      if (!settings.formula.empty())
      {
        return "Cannot fit. The formula \"" + settings.formula +
               "\" (option \"-y\") needs a formula model: give its number of parameters with option \"-f\" "
               "(\"--function\"), for example \"-f 2\".";
      }
      parameters = 0;
      return {};
    }
    std::istringstream stream(function);
    stream.imbue(std::locale::classic());
    unsigned int count = 0;
    // The first character has to be a digit because the extraction alone would also take blanks
    // and signs, and could turn "-1" into a huge unsigned number. "3" passes; "2.5" leaves ".5"
    // behind, and a number too large for the type makes the extraction fail.
    const bool whole = !function.empty() && std::isdigit(static_cast<unsigned char>(function.front())) &&
                       (stream >> count) && stream.peek() == std::char_traits<char>::eof();
    if (!whole || count < 1 || count > MaximumFormulaParameters)
    {
      // The limit of 10 in this message is fixed text, so a change of MaximumFormulaParameters has
      // to be repeated here.
      return "Cannot fit. The function \"" + function +
             "\" is neither \"Linear\" nor a number of formula parameters from 1 to 10.";
    }
    // Tested after the number, so that the message quotes a count already known to be valid.
    if (settings.formula.empty())
    {
      return "Cannot fit. A formula model with " + function + " parameters needs its formula (option \"--formular\").";
    }
    parameters = count;
    return {};
  }
}
