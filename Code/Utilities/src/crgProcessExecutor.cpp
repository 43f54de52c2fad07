#include "crgProcessExecutor.h"

#include "crgFileDispatch.h"
#include "crgLogbook.h"

#include <itksys/Process.h>

#include <memory>

namespace crg
{
  namespace utilities
  {
    namespace
    {
      struct ProcessDeleter
      {
        void operator()(itksysProcess* process) const { itksysProcess_Delete(process); }
      };
      using ProcessHandle = std::unique_ptr<itksysProcess, ProcessDeleter>;
    } // namespace

    ProcessExecutor::ProcessExecutor() = default;

    ProcessExecutor::~ProcessExecutor() = default;

    void ProcessExecutor::setSharedOutputPipes(const bool& shared)
    {
      if (this->GetDebug())
      {
        crgLogbookDebugObjMacro(<< "setting SharedOutputPipes to " << (shared ? 1 : 0));
      }
      if (_SharedOutputPipes != shared)
      {
        _SharedOutputPipes = shared;
        this->Modified();
      }
    }

    bool ProcessExecutor::getSharedOutputPipes() const
    {
      if (this->GetDebug())
      {
        crgLogbookDebugObjMacro(<< "returning " << "SharedOutputPipes of " << (_SharedOutputPipes ? 1 : 0));
      }
      return _SharedOutputPipes;
    }

    std::string ProcessExecutor::getOSDependendExecutableName(const std::string& name)
    {
      if (!::crg::core::FileDispatch::getPath(name).empty())
      {
        return name;
      }
      return "./" + name;
    }

    int ProcessExecutor::getExitValue() const
    {
      return _exitValue;
    }

    bool ProcessExecutor::execute(const std::string& executionPath, const std::string& executableName,
                                  ArgumentListType argumentList)
    {
      argumentList.insert(argumentList.begin(), getOSDependendExecutableName(executableName));
      return execute(executionPath, argumentList);
    }

    bool ProcessExecutor::execute(const std::string& executionPath, const ArgumentListType& commandLine)
    {
      std::vector<const char*> arguments;
      arguments.reserve(commandLine.size() + 1);
      for (const auto& argument : commandLine)
      {
        arguments.push_back(argument.c_str());
      }
      arguments.push_back(nullptr);

      ProcessHandle process(itksysProcess_New());
      if (!process)
      {
        return false;
      }
      itksysProcess_SetCommand(process.get(), arguments.data());
      itksysProcess_SetWorkingDirectory(process.get(), executionPath.c_str());
      if (_SharedOutputPipes)
      {
        itksysProcess_SetPipeShared(process.get(), itksysProcess_Pipe_STDOUT, 1);
        itksysProcess_SetPipeShared(process.get(), itksysProcess_Pipe_STDERR, 1);
      }

      itksysProcess_Execute(process.get());

      try
      {
        char* data = nullptr;
        int length = 0;
        int pipe = itksysProcess_Pipe_None;
        while ((pipe = itksysProcess_WaitForData(process.get(), &data, &length, nullptr)) != itksysProcess_Pipe_None)
        {
          if (pipe == itksysProcess_Pipe_STDOUT)
          {
            this->InvokeEvent(::crg::events::ExternalProcessStdOutEvent(nullptr, std::string(data, length)));
          }
          else if (pipe == itksysProcess_Pipe_STDERR)
          {
            this->InvokeEvent(::crg::events::ExternalProcessStdErrEvent(nullptr, std::string(data, length)));
          }
        }
      }
      catch (...)
      {
        // An observer gave up on the run: do not leave the child running or
        // unreaped.
        itksysProcess_Kill(process.get());
        itksysProcess_WaitForExit(process.get(), nullptr);
        throw;
      }

      itksysProcess_WaitForExit(process.get(), nullptr);
      const int state = itksysProcess_GetState(process.get());
      _exitValue = itksysProcess_GetExitValue(process.get());
      return state == itksysProcess_State_Exited;
    }

    void ProcessExecutor::PrintSelf(std::ostream& os, itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "Exit value: " << _exitValue << std::endl;
      os << indent << "SharedOutputPipes: " << _SharedOutputPipes << std::endl;
    }

  } // namespace utilities
} // namespace crg
