/*
 * Starts child programs with fork and exec, gathers what they print, and builds the python3
 * helpers of the tests on that. RunProgram does the process work; RunPython only puts "-c" and the
 * script in front of the arguments, and the corpus and CSV helpers compose scripts for it. A pipe
 * or fork that fails throws, while a child that fails shows in exitCode and err, which
 * ReadCsvWithPython turns into an exception and the others hand on to their caller.
 */
#include "vrexPythonTestSupport.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace vrex::testing
{
  ProgramRun RunProgram(const std::string& executable, const std::vector<std::string>& arguments)
  {
    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0)
      throw std::runtime_error("cannot create pipes");
    if (::pipe(errPipe) != 0)
    {
      ::close(outPipe[0]);
      ::close(outPipe[1]);
      throw std::runtime_error("cannot create pipes");
    }
    std::vector<std::string> texts;
    texts.push_back(executable);
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers reach into the strings of texts, so texts must be complete before this loop: a
    // later push_back could move the strings.
    for (auto& text : texts)
      argv.push_back(text.data());
    // execv finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0)
    {
      for (int fd : { outPipe[0], outPipe[1], errPipe[0], errPipe[1] })
        ::close(fd);
      throw std::runtime_error("cannot fork");
    }
    if (child == 0)
    {
      ::dup2(outPipe[1], STDOUT_FILENO);
      ::dup2(errPipe[1], STDERR_FILENO);
      ::close(outPipe[0]);
      ::close(outPipe[1]);
      ::close(errPipe[0]);
      ::close(errPipe[1]);
      ::execv(executable.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    // Both pipes are read as they fill, so that a child writing much to one
    // never blocks while the other is waited for.
    ProgramRun run;
    pollfd fds[2] = { { outPipe[0], POLLIN, 0 }, { errPipe[0], POLLIN, 0 } };
    std::string* targets[2] = { &run.out, &run.err };
    int open = 2;
    char buffer[4096];
    while (open > 0)
    {
      if (::poll(fds, 2, -1) < 0)
      {
        if (errno == EINTR)
          continue;
        break;
      }
      for (int i = 0; i < 2; ++i)
      {
        // A child that closes its end without writing more may raise POLLHUP alone; the read then
        // gives 0 and the pipe is closed below.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
          continue;
        const ssize_t count = ::read(fds[i].fd, buffer, sizeof(buffer));
        if (count > 0)
          targets[i]->append(buffer, static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
        {
          ::close(fds[i].fd);
          // poll skips negative descriptors, so a finished pipe can keep its place in the array
          // and i still matches targets.
          fds[i].fd = -1;
          --open;
        }
      }
    }
    for (const pollfd& fd : fds)
    {
      if (fd.fd >= 0)
        ::close(fd.fd);
    }
    int status = 0;
    // The child is waited for only after its pipes have been drained: waiting first could hang on
    // a child that is blocked on a full pipe.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    // WEXITSTATUS means something only after a normal exit; a child ended by a signal gives -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  ProgramRun RunPython(const std::string& script, const std::vector<std::string>& arguments)
  {
    std::vector<std::string> all = { "-c", script };
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunProgram(SystemPython, all);
  }

  ProgramRun RunOutsideEncoders(const std::string& script, const std::string& folder, const std::string& calls)
  {
    return RunPython("import os, sys\n"
                     "sys.path.insert(0, os.path.dirname(sys.argv[2]))\n"
                     "import vrexOutsideEncoders as corpus\n"
                     "os.makedirs(sys.argv[1], exist_ok=True)\n" +
                       calls,
                     { folder, script });
  }

  std::vector<std::vector<std::string>> ReadCsvWithPython(const std::string& path, char delimiter)
  {
    // Each field starts with US (0x1f) and each record ends with RS (0x1e),
    // which no field of the tests holds; so an empty record (a blank line)
    // and a record of one empty field stay apart.
    const std::string script = "import csv, sys\n"
                               "with open(sys.argv[1], newline='') as f:\n"
                               "    for row in csv.reader(f, delimiter=sys.argv[2]):\n"
                               "        sys.stdout.write(''.join('\\x1f' + field for field in row) + '\\x1e')\n";
    const ProgramRun run = RunPython(script, { path, std::string(1, delimiter) });
    if (run.exitCode != 0)
      throw std::runtime_error("python3 could not read " + path + ": " + run.err);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at < run.out.size())
    {
      const char mark = run.out[at];
      if (mark == '\x1e')
      {
        rows.push_back(fields);
        fields.clear();
        ++at;
        continue;
      }
      if (mark != '\x1f')
        throw std::runtime_error("unexpected output of python3 reading " + path);
      // A field runs up to the next mark of either kind. For US a US RS the first search stops at
      // index 2 and gives "a", the second stops at index 3 and gives an empty field, and the RS
      // then closes the record.
      const std::size_t end = run.out.find_first_of("\x1e\x1f", at + 1);
      fields.push_back(run.out.substr(at + 1, end - at - 1));
      at = end == std::string::npos ? run.out.size() : end;
    }
    return rows;
  }
}
