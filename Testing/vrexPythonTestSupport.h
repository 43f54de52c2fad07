#ifndef VREXPYTHONTESTSUPPORT_H
#define VREXPYTHONTESTSUPPORT_H

// Child processes for the tests (target VrexPythonTestSupport, no Qt):
// programs of the build and Debian's system python3 (/usr/bin/python3, with
// Debian's numpy, scipy, nibabel and pydicom; never whichever python3 comes
// first on the path), for checks against an independent implementation.

#include <string>
#include <vector>

namespace vrex::testing
{
  /** What a program run left behind. */
  struct ProgramRun
  {
    int exitCode = -1;
    std::string out;
    std::string err;
  };

  /** The system's python3. */
  inline const char* const SystemPython = "/usr/bin/python3";

  /** Runs the executable with the arguments as a child process in the current
   *  directory and collects standard output, standard error and the exit code
   *  (-1 when it did not exit normally, 127 when it could not be started). */
  ProgramRun RunProgram(const std::string& executable, const std::vector<std::string>& arguments);

  /** Runs the script with the system's python3 ("python3 -c script
   *  arguments..."; sys.argv[1:] are the arguments). */
  ProgramRun RunPython(const std::string& script, const std::vector<std::string>& arguments = {});

  /** Runs calls of the outside-encoder corpus's writers (the module at
   *  script, Testing/corpus/vrexOutsideEncoders.py, imported as "corpus")
   *  with the system's python3; folder is sys.argv[1], os and sys are
   *  imported ("corpus.cine(os.path.join(sys.argv[1], 'cine.dcm'))"). */
  ProgramRun RunOutsideEncoders(const std::string& script, const std::string& folder, const std::string& calls);

  /** The records of a CSV file as Python's csv module reads them with that
   *  delimiter; throws std::runtime_error when python3 cannot read the file. */
  std::vector<std::vector<std::string>> ReadCsvWithPython(const std::string& path, char delimiter = ',');
}

#endif
