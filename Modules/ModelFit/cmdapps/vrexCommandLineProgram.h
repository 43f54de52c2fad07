#ifndef VREX_COMMAND_LINE_PROGRAM_H
#define VREX_COMMAND_LINE_PROGRAM_H

#include <vrexCommandLineParser.h>
#include <vrexImage.h>
#include <vrexPreferenceListReaderOptionsFunctor.h>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The frame shared by the model-fit command-line programs: the program header
// of the parser, typed reads of the parsed arguments, loading of images,
// checks of output paths and the error guard around the work of a run. All
// of it runs in the program's main thread.
namespace vrex::cmdapps
{
  using ArgumentMapType = vrexCommandLineParser::ArgumentMapType;

  /** The contributor text of every program header. */
  extern const char* const ProgramContributor;

  /** The reader every program prefers ("VREX DICOM Reader v2 (autoselect)"). */
  extern const char* const PreferredReaderName;

  /** A command line that cannot be used: an option without its value, a value
   *  of the wrong form. main writes the text to standard error and ends with
   *  exit code 1 before anything is loaded. */
  class CommandLineError : public std::runtime_error
  {
  public:
    explicit CommandLineError(const std::string& message);
    ~CommandLineError() noexcept override;
  };

  /** Sets category, title, description, the contributor and the prefixes "--"
   *  and "-" (in this order). */
  void SetUpProgramHeader(vrexCommandLineParser& parser, const std::string& category, const std::string& title,
                          const std::string& description);

  /** The value of the argument as its declared type. An argument given without
   *  its value (a list option without any value holds no list) throws
   *  CommandLineError naming the option. */
  std::string GetString(const ArgumentMapType& arguments, const std::string& name);
  std::vector<std::string> GetStringList(const ArgumentMapType& arguments, const std::string& name);
  bool GetBool(const ArgumentMapType& arguments, const std::string& name);

  /** Whether the parsed map asks for the help text ("help" or "h"). */
  bool IsHelpRequested(const ArgumentMapType& arguments);

  /** Empty when the last parse took every token of the command line as an
   *  argument or its value ("--version" apart, which the parser answers
   *  itself), else the message naming the first other token: an unknown
   *  option, or a value that belongs to no option. The parser sets such
   *  tokens aside without a word; a program that went on would ignore what
   *  the user asked for. */
  std::string CheckUnknownArguments(const vrexCommandLineParser& parser);

  /** Parses the command line with the parser's banner. A command line the
   *  parser refuses (a required option missing, an option without its value
   *  or with an invalid one) is named in one line on standard error
   *  ("Invalid command line: The option "--output" is missing.", with an
   *  unknown option named first), before the usage on standard output; the
   *  result is then empty. The help, the version lines and the XML
   *  description are no refusal. */
  ArgumentMapType ParseCommandLine(vrexCommandLineParser& parser, int argc, char** argv);

  /** The refusal of an option of one value whose value is the name of an
   *  option ("-i -o x.nrrd"), naming both; empty when there is none. */
  std::string CheckOptionTakenAsValue(const vrexCommandLineParser& parser, const std::vector<std::string>& arguments);

  /** The one-line cause of a parse the parser refused (errorString set),
   *  without the "Invalid command line: " prefix; empty when there is none
   *  or the user asked for the help or the version. */
  std::string DescribeRefusedParse(const vrexCommandLineParser& parser, const std::vector<std::string>& arguments);

  /** Writes the message of a refused command line to standard error, then
   *  the usage (the help text) to standard output. */
  void ReportCommandLineError(const vrexCommandLineParser& parser, const std::string& message);

  /** Writes the message of a refusal before the run to standard error with a
   *  line end, so that the log lines that may follow start on their own line. */
  void ReportRefusal(const std::string& message);

  /** The refusal of a mask without any voxel above 0: "The mask "<path>"
   *  selects no voxel: " and the consequence. */
  std::string EmptyMaskMessage(const std::string& maskPath, const std::string& consequence);

  /** Runs configureApplicationSettings of a program on a copy of the map.
   *  A CommandLineError (or another failure of a typed read) is written to
   *  standard error with a line end; the result is then false. */
  bool ConfigureSettings(const std::function<bool(ArgumentMapType)>& configure, const ArgumentMapType& arguments);

  /** The reader options of every load: the preferred list names the DICOM
   *  reader, the ignored list holds one empty name (which ignores nothing). */
  PreferenceListReaderOptionsFunctor CreateReaderOptions();

  /** Loads the file with IOUtil::Load and returns its first data object as an
   *  image. Throws vrex::Exception naming the file (and what it is used as, for
   *  instance "mask") when the file yields no data or its first data object is
   *  no image; errors of the IO utility pass through. */
  Image::Pointer LoadImage(const std::string& path, const ReaderOptionsFunctorBase& options,
                           const std::string& role);

  /** Throws vrex::Exception naming the file unless the image is 3D (3D+t
   *  too): "The input "a.tif" is a 2D image; <program> takes <what>." */
  void CheckThreeDimensional(const Image& image, const std::string& path, const std::string& role,
                             const std::string& program, const std::string& what);

  /** Throws vrex::Exception unless a file can be created at path: the path is
   *  not empty, does not name a directory, and its directory exists and is
   *  writable. */
  void CheckOutputLocation(const std::string& path);

  /** CheckOutputLocation, then throws vrex::Exception unless an image writer
   *  accepts path for an image like the sample (its dimension and time steps
   *  decide, for example, whether a format can hold 3D+t). */
  void CheckImageOutputPath(const std::string& path, const Image& sample);

  /** A small image of float pixels with the given number of time steps, as
   *  the sample of CheckImageOutputPath. */
  Image::Pointer CreateSampleImage(unsigned int timeSteps);

  /** Runs the work of a program. Returns nothing after a complete run, else
   *  the text to log at error level: the message (what()) of an ITK or
   *  toolkit exception or of any other standard exception, "Unexpected error
   *  encountered." for anything else. */
  std::optional<std::string> RunGuarded(const std::function<void()>& work);
}

#endif
