/*
 * Takes a command-line program from its raw tokens to a guarded run. ParseCommandLine lets the
 * parser work, then looks for a cause of refusal through CheckOptionTakenAsValue and, when the map
 * came back empty, DescribeRefusedParse; an empty map tells the caller not to go on. The typed
 * getters read a filled map and throw CommandLineError, which ConfigureSettings turns into a
 * message and false. The image and path checks throw vrex exceptions instead, which RunGuarded can
 * turn into a text to log. Refusals go to standard error, the usage to standard output.
 */
#include "vrexCommandLineProgram.h"

#include <vrexException.h>
#include <vrexIOUtil.h>
#include <vrexProportionalTimeGeometry.h>

#include <itkImage.h>
#include <itkMacro.h>
#include <pxAny.h>

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace vrex::cmdapps
{
  const char* const ProgramContributor = "CRG MFT";
  const char* const PreferredReaderName = "VREX DICOM Reader v2 (autoselect)";

  CommandLineError::CommandLineError(const std::string& message)
    : std::runtime_error(message)
  {
  }

  // Defaulted in this source and not in the class, so that the class has an out-of-line virtual
  // member; under the Itanium C++ ABI this keeps its vtable and type information in one object
  // file.
  CommandLineError::~CommandLineError() noexcept = default;

  void SetUpProgramHeader(vrexCommandLineParser& parser, const std::string& category, const std::string& title,
                          const std::string& description)
  {
    parser.setCategory(category);
    parser.setTitle(title);
    parser.setDescription(description);
    parser.setContributor(ProgramContributor);
    parser.setArgumentPrefix("--", "-");
  }

  namespace
  {
    // Keeps two failures apart: no entry under the name, and an entry that holds another type than
    // T. The type has to match exactly, nothing is converted. The value is returned as a copy, so
    // it outlives the map.
    template <class T>
    T GetTyped(const ArgumentMapType& arguments, const std::string& name, const char* expected)
    {
      const auto found = arguments.find(name);
      if (found == arguments.end())
      {
        throw CommandLineError("The option \"--" + name + "\" is missing.");
      }
      // The pointer form of the cast reports a wrong type as null, which leaves room for a message
      // that names the option.
      const T* value = px::any_cast<T>(&found->second);
      if (!value)
      {
        throw CommandLineError("The option \"--" + name + "\" needs " + expected + ".");
      }
      return *value;
    }
  }

  std::string GetString(const ArgumentMapType& arguments, const std::string& name)
  {
    return GetTyped<std::string>(arguments, name, "a value");
  }

  std::vector<std::string> GetStringList(const ArgumentMapType& arguments, const std::string& name)
  {
    return GetTyped<std::vector<std::string>>(arguments, name, "at least one value");
  }

  bool GetBool(const ArgumentMapType& arguments, const std::string& name)
  {
    // The last text completes the sentence "The option "--verbose" needs no value.", the refusal
    // of a flag whose entry is not a bool.
    return GetTyped<bool>(arguments, name, "no value");
  }

  bool IsHelpRequested(const ArgumentMapType& arguments)
  {
    // Only the presence of a key counts, its value is not read. Both spellings are looked up, so
    // it does not matter under which of them the request was stored.
    return arguments.count("help") > 0 || arguments.count("h") > 0;
  }

  // Reads what the last parse left in the parser, so it has to follow a parse with the same
  // object. Repeats are looked at first, then the first leftover token other than "--version"
  // decides the message.
  std::string CheckUnknownArguments(const vrexCommandLineParser& parser)
  {
    // A repeated option leaves its values without an option: the repeat is
    // the cause to name ("-i a.nrrd -i b.nrrd" for "-i a.nrrd b.nrrd").
    if (!parser.repeatedArguments().empty())
    {
      return "The option \"" + parser.repeatedArguments().front() +
             "\" is given more than once: give it once (an option of several values takes them all after it).";
    }
    for (const std::string& token : parser.unparsedArguments())
    {
      if (token == "--version")
      {
        continue;
      }
      if (!token.empty() && token.front() == '-')
      {
        // "-i=FILE": the value belongs after the option, apart from it.
        const std::size_t equals = token.find('=');
        const std::size_t dashes = token.find_first_not_of('-');
        // For "--input=a.nrrd" the dashes end at 2 and the equals sign is at 7, so "input" is
        // looked up. The test dashes < equals keeps out a token such as "--=x", which has no name
        // before the sign.
        if (equals != std::string::npos && dashes != std::string::npos && dashes < equals &&
            parser.argumentAdded(token.substr(dashes, equals - dashes)))
        {
          return "Unknown option \"" + token + "\": give the value after the option and a blank (\"" +
                 token.substr(0, equals) + " " + token.substr(equals + 1) + "\").";
        }
        return "Unknown option \"" + token + "\".";
      }
      if (parser.argumentAdded(token))
      {
        // The parser ends a list at a value that is an option's name.
        return "The argument \"" + token + "\" belongs to no option: a list ends before a value that is the name "
               "of an option.";
      }
      return "The argument \"" + token + "\" belongs to no option.";
    }
    return {};
  }

  namespace
  {
    bool StartsWith(const std::string& text, const std::string& prefix)
    {
      // A text shorter than the prefix compares as unequal; compare does not throw here, since
      // position 0 is valid even in an empty text.
      return text.compare(0, prefix.size(), prefix) == 0;
    }

    /** The parser's error in the programs' words. */
    std::string RewordParserError(const std::string& error)
    {
      // These beginnings have to match the parser's wording to the letter, the final blank
      // included. An error that matches none of them is returned unchanged at the end.
      const std::string missingRequired = "Missing required argument(s): ";
      const std::string missingValue = "Missing value for argument ";
      const std::string invalidValue = "Invalid value for argument ";
      if (StartsWith(error, missingRequired))
      {
        std::vector<std::string> names;
        std::string list = error.substr(missingRequired.size());
        // Splits "--input, --output" (17 characters): the first name ends at 7, the next starts at
        // 9 and ends at 17 because min replaces npos by the size; start becomes 19 and the loop
        // ends. With <= an empty list still yields one (empty) name, so names.front() below has an
        // element.
        for (std::size_t start = 0; start <= list.size();)
        {
          const std::size_t end = std::min(list.find(", ", start), list.size());
          names.push_back("\"" + list.substr(start, end - start) + "\"");
          start = end + 2;
        }
        if (names.size() == 1)
        {
          return "The option " + names.front() + " is missing.";
        }
        std::string joined;
        for (std::size_t k = 0; k < names.size(); ++k)
        {
          // Three names come out as "a", "b" and "c": nothing before the first, " and " before the
          // last, a comma before those between.
          joined += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
        }
        return "The options " + joined + " are missing.";
      }
      if (StartsWith(error, missingValue))
      {
        const std::string rest = error.substr(missingValue.size());
        const std::size_t blank = rest.find(" (");
        const std::string option = rest.substr(0, blank);
        if (blank == std::string::npos)
        {
          return "The option \"" + option + "\" needs a value.";
        }
        // In "--input (--output is" the blank is at 7, the value starts at 9 and the next blank is
        // at 17, which gives 17 - 7 - 2 = 8 characters. If no further blank follows, the count is
        // far too large and substr stops at the end of the text.
        const std::string value = rest.substr(blank + 2, rest.find(' ', blank + 2) - blank - 2);
        return "The option \"" + option + "\" needs a value (\"" + value + "\" is the name of an option).";
      }
      if (StartsWith(error, invalidValue))
      {
        const std::string rest = error.substr(invalidValue.size());
        // The first ": " separates option and value, so a value that contains ": " itself stays
        // whole. Without a separator the error falls through unchanged.
        const std::size_t colon = rest.find(": ");
        if (colon != std::string::npos)
        {
          return "The value \"" + rest.substr(colon + 2) + "\" of the option \"" + rest.substr(0, colon) +
                 "\" is not valid.";
        }
      }
      return error;
    }
  }

  std::string CheckOptionTakenAsValue(const vrexCommandLineParser& parser, const std::vector<std::string>& arguments)
  {
    // The parser takes the token after an option of one value as that value
    // whatever it is: "-i -o x.nrrd" would read a file "-o", and the refusal
    // would name "--output" as missing. A value that names an option of the
    // program means that the option's own value was left out.
    for (std::size_t k = 1; k + 1 < arguments.size(); ++k)
    {
      const std::string option = parser.argumentNamedBy(arguments[k]);
      // Tokens that name no option, flags and list options are passed over: just an option of one
      // value can have swallowed the name behind it.
      if (option.empty() || !parser.argumentTakesOneValue(option))
      {
        continue;
      }
      if (!parser.argumentNamedBy(arguments[k + 1]).empty())
      {
        return "The option \"" + arguments[k] + "\" needs a value (\"" + arguments[k + 1] +
               "\" is the name of an option).";
      }
      // The next token was just found to be a plain value, so it is stepped over: in "prog -o
      // a.csv -i b.nrrd" k goes from 1 to 3.
      ++k;
    }
    return {};
  }

  std::string DescribeRefusedParse(const vrexCommandLineParser& parser, const std::vector<std::string>& arguments)
  {
    // A request for help commonly comes without the required options, so the error the parser sets
    // for them is not reported.
    if (parser.errorString().empty() || parser.argumentParsed("help") || parser.argumentParsed("h"))
    {
      return {};
    }
    for (std::size_t k = 1; k < arguments.size(); ++k)
    {
      if (arguments[k] == "--version")
      {
        return {};
      }
    }
    const std::string unknown = CheckUnknownArguments(parser);
    const std::string error = RewordParserError(parser.errorString());
    // The unknown token comes first because it often explains the error: "--ouput x.csv" leaves
    // "--ouput" unknown and "--output" missing.
    return unknown.empty() ? error : unknown + " " + error;
  }

  ArgumentMapType ParseCommandLine(vrexCommandLineParser& parser, int argc, char** argv)
  {
    // The parser prints the usage itself for some refusals: it is held
    // back, so that the line naming the cause comes first.
    std::ostringstream held;
    // From here on std::cout writes into a local buffer. The console's buffer has to be put back
    // on every way out, else std::cout would keep pointing at a destroyed object.
    std::streambuf* const console = std::cout.rdbuf(held.rdbuf());
    ArgumentMapType parsed;
    try
    {
      parsed = parser.parseArguments(argc, argv, nullptr);
    }
    catch (...)
    {
      // The buffer is restored before printing, otherwise the held text would go back into itself.
      std::cout.rdbuf(console);
      std::cout << held.str() << std::flush;
      throw;
    }
    std::cout.rdbuf(console);
    const std::vector<std::string> arguments(argv, argv + argc);
    // Checked even after a parse that succeeded, because the parser may have accepted an option's
    // name as a value. Clearing the map then makes this case look like any other refusal to the
    // caller.
    std::string refusal = CheckOptionTakenAsValue(parser, arguments);
    if (!refusal.empty())
    {
      parsed.clear();
    }
    else if (parsed.empty())
    {
      refusal = DescribeRefusedParse(parser, arguments);
    }
    if (!refusal.empty())
    {
      ReportRefusal("Invalid command line: " + refusal);
    }
    std::string text = held.str();
    // A refusal without the usage (a value missing) gets it, as the others.
    if (!refusal.empty() && text.find(parser.helpText()) == std::string::npos)
    {
      text += parser.helpText();
    }
    // Printed for accepted command lines too, so that help and version output held back above
    // still reaches the user.
    std::cout << text << std::flush;
    return parsed;
  }

  void ReportRefusal(const std::string& message)
  {
    std::cerr << message << std::endl;
  }

  void ReportCommandLineError(const vrexCommandLineParser& parser, const std::string& message)
  {
    ReportRefusal("Invalid command line: " + message);
    std::cout << parser.helpText();
  }

  std::string EmptyMaskMessage(const std::string& maskPath, const std::string& consequence)
  {
    return "The mask \"" + maskPath + "\" selects no voxel: " + consequence;
  }

  bool ConfigureSettings(const std::function<bool(ArgumentMapType)>& configure, const ArgumentMapType& arguments)
  {
    try
    {
      // The program's own result is passed on, so false can also come without a message from here.
      // Something thrown that is no std::exception leaves this function.
      return configure(arguments);
    }
    catch (const std::exception& e)
    {
      ReportRefusal(std::string("Invalid command line: ") + e.what());
    }
    return false;
  }

  PreferenceListReaderOptionsFunctor CreateReaderOptions()
  {
    return PreferenceListReaderOptionsFunctor({ PreferredReaderName }, { "" });
  }

  void CheckThreeDimensional(const Image& image, const std::string& path, const std::string& role,
                             const std::string& program, const std::string& what)
  {
    if (image.GetSpatialDimension() != 3)
    {
      vrexThrow() << "The " << role << " \"" << path << "\" is a " << image.GetSpatialDimension() << "D image; "
                  << program << " takes " << what << ".";
    }
  }

  Image::Pointer LoadImage(const std::string& path, const ReaderOptionsFunctorBase& options, const std::string& role)
  {
    const std::vector<BaseData::Pointer> data = IOUtil::Load(path, options);
    // The null test has to precede the cast and the type name below, which both use the first
    // object. Further objects in the file are not looked at.
    if (data.empty() || data.front().IsNull())
    {
      vrexThrow() << "The " << role << " file \"" << path << "\" holds no data.";
    }
    // The cast gives null for data that is no image. The smart pointer holds its own reference, so
    // the image survives the end of the local list.
    Image::Pointer image = dynamic_cast<Image*>(data.front().GetPointer());
    if (image.IsNull())
    {
      vrexThrow() << "The " << role << " file \"" << path << "\" holds no image but data of type "
                  << data.front()->GetNameOfClass() << ".";
    }
    return image;
  }

  void CheckOutputLocation(const std::string& path)
  {
    namespace fs = std::filesystem;
    if (path.empty())
    {
      vrexThrow() << "No output file is given.";
    }
    // With an error code the file system queries return false on failure instead of throwing, so
    // each failure ends in one of the messages below or in the next check.
    std::error_code error;
    if (fs::is_directory(path, error))
    {
      vrexThrow() << "Cannot write the output \"" << path << "\": it is a directory.";
    }
    // A bare name such as "out.csv" has an empty parent path, which stands for the current
    // directory.
    fs::path directory = fs::path(path).parent_path();
    if (directory.empty())
    {
      directory = ".";
    }
    if (!fs::is_directory(directory, error))
    {
      vrexThrow() << "Cannot write the output \"" << path << "\": the directory \"" << directory.string()
                  << "\" does not exist.";
    }
    // Creating a file needs write permission on the directory and search permission to reach into
    // it. The answer holds for the moment of the call; the write itself can still fail later.
    if (::access(directory.c_str(), W_OK | X_OK) != 0)
    {
      vrexThrow() << "Cannot write the output \"" << path << "\": the directory \"" << directory.string()
                  << "\" is not writable.";
    }
  }

  void CheckImageOutputPath(const std::string& path, const Image& sample)
  {
    CheckOutputLocation(path);
    // Path and sample decide together: an extension that has a writer for a 3D image may have none
    // for one with several time steps, which the message then says.
    if (IOUtil::GetWriterCandidates(&sample, path).empty())
    {
      vrexThrow() << "Cannot write the output \"" << path << "\": no image writer supports this file type"
                  << (sample.GetTimeSteps() > 1 ? " for 3D+t images." : ".");
    }
  }

  Image::Pointer CreateSampleImage(unsigned int timeSteps)
  {
    const unsigned int dimensions[4] = { 1, 1, 1, timeSteps };
    Image::Pointer image = Image::New();
    // One voxel per time step is enough, as the sample is needed for its type and shape. A count
    // of 0 or 1 gives a 3D image, a larger one a 4D image.
    image->Initialize(MakeScalarPixelType<itk::Image<float, 3>>(), timeSteps > 1 ? 4 : 3, dimensions);
    return image;
  }

  std::optional<std::string> RunGuarded(const std::function<void()>& work)
  {
    try
    {
      work();
      // No value means success; a text means failure even if it is empty, so callers have to test
      // for presence and not for length.
      return std::nullopt;
    }
    catch (const itk::ExceptionObject& e)
    {
      // The ITK type derives from std::exception, so its handler has to stand before the general
      // one to be reached.
      return std::string(e.what());
    }
    catch (const std::exception& e)
    {
      return std::string(e.what());
    }
    catch (...)
    {
      return std::string("Unexpected error encountered.");
    }
  }
}
