#ifndef CRG_PROCESS_EXECUTOR_H
#define CRG_PROCESS_EXECUTOR_H

#include "crgExternalProcessEvents.h"

#include "itkObject.h"
#include "itkObjectFactory.h"

#include <string>
#include <vector>

namespace crg
{
  namespace utilities
  {
    /** Runs an external program to completion in a working directory and
     * reports its standard output and standard error as
     * ExternalProcessStdOutEvent / ExternalProcessStdErrEvent while it runs.
     * Thread rule: execute blocks the calling thread; events are sent from
     * it. One run per executor at a time. */
    class ProcessExecutor : public itk::Object
    {
    public:
      using Self = ProcessExecutor;
      using Superclass = itk::Object;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      /** Object-factory override first; CreateAnother gives a fresh executor. */
      itkNewMacro(Self);
      itkTypeMacro(ProcessExecutor, itk::Object);

      using ArgumentListType = std::vector<std::string>;

      virtual void setSharedOutputPipes(const bool& shared);
      virtual bool getSharedOutputPipes() const;

      /** Runs the command line (program first) in the working directory.
       * True when the program ended normally, whatever its exit value; false
       * when it could not be started, was killed by a signal or ended
       * abnormally. An exception of an output observer stops the run: the
       * child is killed and reaped, then the exception propagates. */
      bool execute(const std::string& executionPath, const ArgumentListType& commandLine);

      /** Runs getOSDependendExecutableName(executableName) with the arguments. */
      bool execute(const std::string& executionPath, const std::string& executableName, ArgumentListType argumentList);

      /** A name with a directory part unchanged, a bare name as "./" + name,
       * so a bare name is taken from the working directory, not the search
       * path. */
      static std::string getOSDependendExecutableName(const std::string& name);

      /** Exit value of the last run; 0 until a run ends. */
      int getExitValue() const;

    protected:
      ProcessExecutor();
      ~ProcessExecutor() override;

      void PrintSelf(std::ostream& os, itk::Indent indent) const override;

    private:
      int _exitValue = 0;
      bool _SharedOutputPipes = false;

      ProcessExecutor(const Self&) = delete;
      void operator=(const Self&) = delete;
    };

  } // namespace utilities
} // namespace crg

#endif
