#include "crgProcessExecutor.h"

#include "crgFileDispatch.h"
#include "crgLogbook.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace crg
{
  namespace utilities
  {
    namespace
    {
      // The read ends of a run's output pipes; closed with the object.
      struct OutputPipes
      {
        int out[2] = { -1, -1 };
        int err[2] = { -1, -1 };
        ~OutputPipes()
        {
          for (int fd : { out[0], out[1], err[0], err[1] })
          {
            if (fd >= 0)
            {
              ::close(fd);
            }
          }
        }
      };

      // A descriptor above the standard streams (close-on-exec), so that
      // moving one into place in the child never overwrites another.
      bool moveAboveStandardStreams(int& fd)
      {
        if (fd > 2)
        {
          return true;
        }
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        fd = moved;
        return moved >= 0;
      }

      bool openPipe(int fds[2])
      {
        return ::pipe2(fds, O_CLOEXEC) == 0 && moveAboveStandardStreams(fds[0]) && moveAboveStandardStreams(fds[1]);
      }

      int waitFor(pid_t pid)
      {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0)
        {
          if (errno != EINTR)
          {
            return 0;
          }
        }
        return status;
      }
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

      // posix_spawn, not fork: a fork runs the program's fork handlers (ITK's
      // thread pool joins its threads in them, which waits for as long as
      // other threads keep the pool busy). The child keeps the standard
      // input and, shared or as pipes to this thread, its standard output
      // and error; no other descriptor of the program.
      OutputPipes pipes;
      if (!_SharedOutputPipes && (!openPipe(pipes.out) || !openPipe(pipes.err)))
      {
        return false;
      }
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      if (!_SharedOutputPipes)
      {
        posix_spawn_file_actions_adddup2(&actions, pipes.out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipes.err[1], STDERR_FILENO);
      }
      posix_spawn_file_actions_addchdir_np(&actions, executionPath.c_str());
      posix_spawn_file_actions_addclosefrom_np(&actions, 3);
      posix_spawnattr_t attributes;
      posix_spawnattr_init(&attributes);
      sigset_t none;
      sigset_t all;
      sigemptyset(&none);
      sigfillset(&all);
      posix_spawnattr_setsigmask(&attributes, &none);
      posix_spawnattr_setsigdefault(&attributes, &all);
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
      pid_t pid = -1;
      // The program is found as execv finds it (relative to the working
      // directory, never on the search path).
      const int error = arguments.front() == nullptr
                          ? EINVAL
                          : ::posix_spawn(&pid, arguments.front(), &actions, &attributes,
                                          const_cast<char* const*>(arguments.data()), environ);
      posix_spawnattr_destroy(&attributes);
      posix_spawn_file_actions_destroy(&actions);
      for (int* writeEnd : { &pipes.out[1], &pipes.err[1] })
      {
        if (*writeEnd >= 0)
        {
          ::close(*writeEnd);
          *writeEnd = -1;
        }
      }
      if (error != 0)
      {
        return false;
      }

      try
      {
        pollfd readEnds[2] = { { pipes.out[0], POLLIN, 0 }, { pipes.err[0], POLLIN, 0 } };
        int open = _SharedOutputPipes ? 0 : 2;
        while (open > 0)
        {
          if (::poll(readEnds, 2, -1) < 0)
          {
            if (errno == EINTR)
            {
              continue;
            }
            break;
          }
          for (int k = 0; k < 2; ++k)
          {
            if (readEnds[k].fd < 0 || readEnds[k].revents == 0)
            {
              continue;
            }
            char chunk[65536];
            const ssize_t got = ::read(readEnds[k].fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
            {
              continue;
            }
            if (got <= 0)
            {
              // A negative descriptor is left out of poll from now on.
              readEnds[k].fd = -1;
              --open;
              continue;
            }
            const std::string text(chunk, static_cast<std::size_t>(got));
            if (k == 0)
            {
              this->InvokeEvent(::crg::events::ExternalProcessStdOutEvent(nullptr, text));
            }
            else
            {
              this->InvokeEvent(::crg::events::ExternalProcessStdErrEvent(nullptr, text));
            }
          }
        }
      }
      catch (...)
      {
        // An observer gave up on the run: do not leave the child running or
        // unreaped.
        ::kill(pid, SIGKILL);
        waitFor(pid);
        throw;
      }

      const int status = waitFor(pid);
      if (!WIFEXITED(status))
      {
        return false;
      }
      _exitValue = WEXITSTATUS(status);
      return true;
    }

    void ProcessExecutor::PrintSelf(std::ostream& os, itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "Exit value: " << _exitValue << std::endl;
      os << indent << "SharedOutputPipes: " << _SharedOutputPipes << std::endl;
    }

  } // namespace utilities
} // namespace crg
